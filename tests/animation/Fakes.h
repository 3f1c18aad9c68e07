#pragma once

// A canvas that writes down every call and a shape host that keeps its shapes in memory,
// for testing the depot picture without a display.

#include "animation/Toolkit.h"

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

inline std::ostream& operator<<(std::ostream& out, Colour c)
{
    return out << int{c.R} << ',' << int{c.G} << ',' << int{c.B};
}

inline std::ostream& operator<<(std::ostream& out, PixelPoint p)
{
    return out << '(' << p.X << ',' << p.Y << ')';
}

class RecordingCanvas : public Canvas {
public:
    void SetPenColour(Colour Pen) override { write("pen ", Pen); }
    void SetSolidBrush(Colour Fill) override { write("brush ", Fill); }
    void SetClearBrush() override { write("brush clear"); }
    void Polygon(std::span<const PixelPoint> Corners) override
    {
        std::ostringstream call;
        call << "polygon";
        for (PixelPoint p : Corners)
            call << ' ' << p;
        calls.push_back(call.str());
    }
    void Line(PixelPoint From, PixelPoint To) override { write("line ", From, '-', To); }
    void Text(PixelPoint TopLeft, const std::string& Text) override
    {
        write("text ", TopLeft, ' ', Text);
    }

    std::vector<std::string> calls;

private:
    template <class... Parts>
    void write(const Parts&... parts)
    {
        std::ostringstream call;
        (call << ... << parts);
        calls.push_back(call.str());
    }
};

// What the host knows of a shape, kept after the shape is destroyed.
struct ShapeState {
    ShapeBounds Bounds;
    Colour Fill;
    bool Alive = true;
    int Order = 0; // creation order: later shapes lie above earlier ones
};

class FakeShape : public RectShape {
public:
    explicit FakeShape(std::shared_ptr<ShapeState> State) : State(std::move(State)) {}
    ~FakeShape() override { State->Alive = false; }

    std::int32_t Left() const override { return State->Bounds.Left; }
    std::int32_t Top() const override { return State->Bounds.Top; }
    void SetLeft(std::int32_t Left) override { State->Bounds.Left = Left; }
    void SetTop(std::int32_t Top) override { State->Bounds.Top = Top; }

    std::shared_ptr<ShapeState> State;
};

class FakeHost : public ShapeHost {
public:
    std::unique_ptr<RectShape> CreateShape(ShapeBounds Bounds, Colour Fill) override
    {
        RectShape* shape = NextShape();
        auto& state = static_cast<FakeShape*>(shape)->State;
        state->Bounds = Bounds;
        state->Fill = Fill;
        state->Order = static_cast<int>(shapes.size());
        shapes.push_back(state);
        return std::move(next);
    }
    void ProcessPendingEvents() override
    {
        ++eventRounds;
        if (onEvents)
            onEvents();
    }
    void Sleep(std::int32_t Milliseconds) override { sleeps.push_back(Milliseconds); }

    // The shape the next CreateShape will hand out (to name it in a record in advance).
    RectShape* NextShape()
    {
        if (!next)
            next = std::make_unique<FakeShape>(std::make_shared<ShapeState>());
        return next.get();
    }

    int alive() const
    {
        int n = 0;
        for (const auto& s : shapes)
            n += s->Alive ? 1 : 0;
        return n;
    }

    std::vector<std::shared_ptr<ShapeState>> shapes; // every shape made, in order
    std::vector<std::int32_t> sleeps;
    int eventRounds = 0;
    std::function<void()> onEvents; // runs inside each ProcessPendingEvents

private:
    std::unique_ptr<FakeShape> next;
};
