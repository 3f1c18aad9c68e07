#include "charts/Rendering.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void cannotWrite(const std::filesystem::path& Path, const std::string& Cause)
{
    throw std::runtime_error("cannot write '" + Path.string() + "': " + Cause);
}

// Bytes into Path, a file of Files.
void writeTo(OutputSet& Files, const std::filesystem::path& Path, const QByteArray& Bytes)
{
    try {
        Files.Open(Path.string(), "").write(Bytes.constData(), Bytes.size());
    } catch (const OutputError& e) {
        throw std::runtime_error(e.what());
    }
}

} // namespace

void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem, OutputSet& Files)
{
    QGraphicsScene scene;
    QChart* chart = Chart.release();
    scene.addItem(chart); // the scene owns it from here
    const QRectF area(0, 0, ChartFileWidth, ChartFileHeight);
    chart->setGeometry(area);
    scene.setSceneRect(area);

    auto draw = [&](QPaintDevice& Device) {
        QPainter painter(&Device);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(area, Qt::white);
        scene.render(&painter, area, area);
        return painter.end();
    };

    std::filesystem::path svg = Stem;
    svg += ".svg";
    QBuffer svgBytes;
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&svgBytes);
        generator.setSize(QSize(ChartFileWidth, ChartFileHeight));
        generator.setViewBox(area);
        generator.setTitle(chart->title());
        if (!draw(generator))
            cannotWrite(svg, "the picture could not be drawn");
    }
    writeTo(Files, svg, svgBytes.data());

    std::filesystem::path png = Stem;
    png += ".png";
    QImage image(ChartFileWidth, ChartFileHeight, QImage::Format_RGB32);
    QBuffer pngBytes;
    if (!draw(image) || !pngBytes.open(QIODevice::WriteOnly) || !image.save(&pngBytes, "PNG"))
        cannotWrite(png, "the picture could not be drawn");
    writeTo(Files, png, pngBytes.data());
}
