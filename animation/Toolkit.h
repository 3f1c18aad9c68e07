#pragma once

// The window toolkit as the depot picture uses it: a canvas for the static layout, the
// rectangle shapes that move over it, the window's event pump and a pause.  The window
// implements these with its toolkit; tests implement them with recording fakes, so the
// depot animation runs without a display and without waiting.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct Colour {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    bool operator==(const Colour&) const = default;
};

namespace Colours {
constexpr Colour Black{0, 0, 0};
constexpr Colour Blue{0, 0, 255};
constexpr Colour Gray{128, 128, 128};
constexpr Colour Yellow{255, 255, 0};
constexpr Colour Red{255, 0, 0};
} // namespace Colours

// A pixel of the window's client area; y grows downwards.
struct PixelPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// A surface to draw on.  Pen and brush keep their settings until changed.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void SetPenColour(Colour Pen) = 0;
    // Polygons are filled with Fill; text gets a background of Fill.
    virtual void SetSolidBrush(Colour Fill) = 0;
    // Polygons are not filled; text has no background.
    virtual void SetClearBrush() = 0;
    // The closed polygon through Corners, filled with the brush and outlined with the pen.
    virtual void Polygon(std::span<const PixelPoint> Corners) = 0;
    virtual void Line(PixelPoint From, PixelPoint To) = 0;
    // Text in the window's font with its top-left corner at TopLeft.
    virtual void Text(PixelPoint TopLeft, const std::string& Text) = 0;
};

struct ShapeBounds {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool operator==(const ShapeBounds&) const = default;
};

// A rectangle filled with its colour and outlined one pixel black, placed on the window
// above the static layout.  It repaints itself (and what it uncovers) when moved and
// leaves the window when destroyed.
class RectShape {
public:
    virtual ~RectShape() = default;

    virtual std::int32_t Left() const = 0;
    virtual std::int32_t Top() const = 0;
    virtual void SetLeft(std::int32_t Left) = 0;
    virtual void SetTop(std::int32_t Top) = 0;
};

// The window the shapes live on, with its event pump and the pause between frames.
class ShapeHost {
public:
    virtual ~ShapeHost() = default;

    // A new shape, shown on the window at once, above the shapes made before it.
    [[nodiscard]] virtual std::unique_ptr<RectShape> CreateShape(ShapeBounds Bounds,
                                                                 Colour Fill) = 0;
    // Handles every pending window event (input, repainting) and returns.  The handlers
    // run re-entrantly inside a simulation run.
    virtual void ProcessPendingEvents() = 0;
    // Waits Milliseconds (nothing for 0).
    virtual void Sleep(std::int32_t Milliseconds) = 0;
};
