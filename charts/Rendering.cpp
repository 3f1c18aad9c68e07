#include "charts/Rendering.h"

#include "charts/ChartStyle.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& Path, const std::string& Cause)
{
    throw std::runtime_error("cannot write '" + Path.string() + "': " + Cause);
}

// Bytes into the new file Part; errno's text when a step fails, "" when all succeeded.
std::string writeNew(const std::filesystem::path& Part, std::string_view Bytes)
{
    const int fd = ::open(Part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    std::string cause;
    for (std::size_t done = 0; done < Bytes.size() && cause.empty();) {
        const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            cause = std::strerror(errno);
        else if (n == 0)
            cause = std::strerror(EIO);
    }
    if (::close(fd) != 0 && cause.empty())
        cause = std::strerror(errno);
    return cause;
}

} // namespace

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

void WriteWhole(const std::filesystem::path& Path, std::string_view Bytes)
{
    std::filesystem::path part = Path;
    part += ".part";
    std::string cause = writeNew(part, Bytes);
    if (cause.empty()) {
        std::error_code ec;
        std::filesystem::rename(part, Path, ec);
        if (ec)
            cause = ec.message();
    }
    if (!cause.empty()) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        cannotWrite(Path, cause);
    }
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

    void Write(const std::filesystem::path& Path, ChartFormat Format)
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
        std::string written(bytes.data().constData(), static_cast<std::size_t>(bytes.data().size()));
        WriteWhole(Path, Format == ChartFormat::Svg ? BrowserFonts(std::move(written)) : written);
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

void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem)
{
    ChartScene scene(std::move(Chart));
    std::filesystem::path svg = Stem;
    svg += ".svg";
    scene.Write(svg, ChartFormat::Svg);
    std::filesystem::path png = Stem;
    png += ".png";
    scene.Write(png, ChartFormat::Png);
}

void SaveChartFile(std::unique_ptr<QChart> Chart, const std::filesystem::path& Path,
                   ChartFormat Format)
{
    ChartScene(std::move(Chart)).Write(Path, Format);
}
