/*
 * Implements the drawing surface and the moving rectangles with Qt. QtCanvas passes calls to a
 * painter it only borrows, so the painter must outlive it; QtShape is a child widget that paints
 * itself.
 */
#include "app/QtToolkit.h"

#include <QPolygon>
#include <QString>

#include <vector>

QColor ToQColor(Colour C)
{
    return QColor(C.R, C.G, C.B);
}

QtCanvas::QtCanvas(QPainter& Painter) : painter(Painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
}

void QtCanvas::SetPenColour(Colour Pen)
{
    painter.setPen(QPen(ToQColor(Pen), 0));
}

void QtCanvas::SetSolidBrush(Colour Fill)
{
    painter.setBrush(ToQColor(Fill));
    painter.setBackground(ToQColor(Fill));
    // Qt fills behind text only in opaque mode, so the background colour alone would have no
    // effect.
    painter.setBackgroundMode(Qt::OpaqueMode);
}

void QtCanvas::SetClearBrush()
{
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
}

void QtCanvas::Polygon(std::span<const PixelPoint> Corners)
{
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(Corners.size()));
    for (PixelPoint p : Corners)
        polygon << QPoint(p.X, p.Y);
    painter.drawPolygon(polygon);
}

void QtCanvas::Line(PixelPoint From, PixelPoint To)
{
    painter.drawLine(From.X, From.Y, To.X, To.Y);
}

void QtCanvas::Text(PixelPoint TopLeft, const std::string& Text)
{
    // Qt places text by its baseline, so the ascent is added to the top: with an ascent of 11, top
    // 292 becomes baseline 303.
    painter.drawText(QPoint(TopLeft.X, TopLeft.Y + painter.fontMetrics().ascent()),
                     QString::fromStdString(Text));
}

QtShape::QtShape(QWidget& Parent, ShapeBounds Bounds, Colour Fill)
    : QWidget(&Parent), fill(ToQColor(Fill))
{
    // The shape covers its whole rectangle, so nothing behind it needs painting, and
    // clicks pass through it to the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height);
    // A child added to a window already visible stays hidden until show is called.
    raise();
    show();
}

void QtShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Qt does not erase an opaque widget first, so the whole rectangle must be filled here.
    painter.fillRect(rect(), fill);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // The outline reaches one pixel beyond the given size, so 39 by 19 fits a 40 by 20 shape.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}
