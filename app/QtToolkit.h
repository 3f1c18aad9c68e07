#pragma once

// The toolkit interface of the depot picture implemented with Qt Widgets.

#include "animation/Toolkit.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

[[nodiscard]] QColor ToQColor(Colour C);

// Draws through a painter that is active on a widget; text uses the painter's font.
class QtCanvas final : public Canvas {
public:
    explicit QtCanvas(QPainter& Painter);

    void SetPenColour(Colour Pen) override;
    void SetSolidBrush(Colour Fill) override;
    void SetClearBrush() override;
    void Polygon(std::span<const PixelPoint> Corners) override;
    void Line(PixelPoint From, PixelPoint To) override;
    void Text(PixelPoint TopLeft, const std::string& Text) override;

private:
    QPainter& painter;
};

// A child widget that paints itself as a filled rectangle with a one-pixel black outline.
// As a child it lies above whatever its parent paints; moving it repaints both places.
// It must be destroyed before its parent.
class QtShape final : public QWidget, public RectShape {
public:
    QtShape(QWidget& Parent, ShapeBounds Bounds, Colour Fill);

    std::int32_t Left() const override { return x(); }
    std::int32_t Top() const override { return y(); }
    void SetLeft(std::int32_t Left) override { move(Left, y()); }
    void SetTop(std::int32_t Top) override { move(x(), Top); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QColor fill;
};
