#include "charts/Rendering.h"

#include "charts/ChartStyle.h"
#include "persistence/FileOutput.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& Path, const std::string& Cause)
{
    throw std::runtime_error("cannot write '" + Path.string() + "': " + Cause);
}

} // namespace

void WriteWhole(const std::filesystem::path& Path, std::string_view Bytes)
{
    std::optional<tFileOutput> file;
    try {
        file.emplace(Path.string());
    } catch (const tFileOutputError& e) {
        cannotWrite(Path, e.Cause);
    }
    file->Buffer().sputn(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!file->Commit())
        cannotWrite(Path, file->Cause());
}

std::string BrowserFonts(std::string Svg)
{
    // Qt names the one family it drew with ("Sans Serif", its name for the default, where no
    // font was chosen); a browser without it falls back to its serif.
    const std::string generic = "font-family=\"Sans Serif\"";
    const std::string chosen = std::string("font-family=\"") + ChartFontFamily + "\"";
    for (std::size_t at = Svg.find(generic); at != std::string::npos; at = Svg.find(generic, at)) {
        Svg.replace(at, generic.size(), chosen);
        at += chosen.size();
    }
    const std::string from = "font-family=\"";
    const std::string fallbacks = ", Verdana, Arial, Helvetica, sans-serif";
    for (std::size_t at = Svg.find(from); at != std::string::npos; at = Svg.find(from, at)) {
        const std::size_t end = Svg.find('"', at + from.size());
        if (end == std::string::npos)
            break;
        Svg.insert(end, fallbacks);
        at = end + fallbacks.size();
    }
    return Svg;
}

namespace {

// A chart in a scene of the file size, drawn into SVG or PNG bytes.
class ChartScene {
public:
    explicit ChartScene(std::unique_ptr<QChart> Chart)
    {
        chart = Chart.release();
        scene.addItem(chart); // the scene owns it from here
        chart->setGeometry(area);
        scene.setSceneRect(area);
    }

    // The picture in Format, to be written to Path (which a failure names).
    std::string Bytes(const std::filesystem::path& Path, ChartFormat Format)
    {
        QBuffer bytes;
        bool drawn = false;
        if (Format == ChartFormat::Svg) {
            QSvgGenerator generator;
            generator.setOutputDevice(&bytes);
            generator.setSize(QSize(ChartFileWidth, ChartFileHeight));
            generator.setViewBox(area);
            generator.setTitle(chart->title());
            drawn = draw(generator);
        } else {
            QImage image(ChartFileWidth, ChartFileHeight, QImage::Format_RGB32);
            drawn = draw(image) && bytes.open(QIODevice::WriteOnly) && image.save(&bytes, "PNG");
        }
        if (!drawn)
            cannotWrite(Path, "the picture could not be drawn");
        std::string written(bytes.data().constData(),
                            static_cast<std::size_t>(bytes.data().size()));
        return Format == ChartFormat::Svg ? BrowserFonts(std::move(written)) : written;
    }

private:
    bool draw(QPaintDevice& Device)
    {
        QPainter painter(&Device);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(area, Qt::white);
        scene.render(&painter, area, area);
        return painter.end();
    }

    const QRectF area{0, 0, ChartFileWidth, ChartFileHeight};
    QGraphicsScene scene;
    QChart* chart = nullptr;
};

} // namespace

void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem, OutputSet& Files)
{
    ChartScene scene(std::move(Chart));
    for (const ChartFormat format : {ChartFormat::Svg, ChartFormat::Png}) {
        std::filesystem::path path = Stem;
        path += format == ChartFormat::Svg ? ".svg" : ".png";
        const std::string bytes = scene.Bytes(path, format);
        try {
            Files.Open(path.string(), "")
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        } catch (const OutputError& e) {
            throw std::runtime_error(e.what());
        }
    }
}

void SaveChartFile(std::unique_ptr<QChart> Chart, const std::filesystem::path& Path,
                   ChartFormat Format)
{
    WriteWhole(Path, ChartScene(std::move(Chart)).Bytes(Path, Format));
}
