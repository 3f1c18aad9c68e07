#include "charts/Rendering.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <stdexcept>
#include <system_error>

void WriteWhole(const std::filesystem::path& Path,
                const std::function<bool(const std::filesystem::path& Part)>& Write)
{
    std::filesystem::path part = Path;
    part += ".part";
    std::error_code ec;
    if (!Write(part))
        ec = std::make_error_code(std::errc::io_error);
    else
        std::filesystem::rename(part, Path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw std::runtime_error("cannot write '" + Path.string() + "': " + ec.message());
    }
}

void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem)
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
    WriteWhole(svg, [&](const std::filesystem::path& Part) {
        QSvgGenerator generator;
        generator.setFileName(QString::fromStdString(Part.string()));
        generator.setSize(QSize(ChartFileWidth, ChartFileHeight));
        generator.setViewBox(area);
        generator.setTitle(chart->title());
        return draw(generator);
    });

    std::filesystem::path png = Stem;
    png += ".png";
    WriteWhole(png, [&](const std::filesystem::path& Part) {
        QImage image(ChartFileWidth, ChartFileHeight, QImage::Format_RGB32);
        return draw(image) && image.save(QString::fromStdString(Part.string()), "PNG");
    });
}
