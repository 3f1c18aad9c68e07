#pragma once

#include "animation/Toolkit.h"
#include "window/Window.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class TSimulaciaOpravovne;

// The depot's own picture in the window every model gets: the static depot drawn as the
// depot window draws it, and the depot's animator, unchanged, moving the locomotives and the
// transfer table over it, on this widget as its shape host.  The animator paces the run
// itself (after each frame it lets the window handle its events and waits, as in the depot
// window), at the speed of the window's bar.
class DepotPicture final : public QWidget, public ShapeHost, public ModelPicture {
public:
    DepotPicture();
    ~DepotPicture() override;

    QWidget* Widget() override { return this; }
    void Started(LiveReplication& Run) override;
    void Ended(LiveReplication& Run) override;
    [[nodiscard]] bool Paces() const override { return true; }
    void SetSpeed(int Position, int Maximum) override;

    std::unique_ptr<RectShape> CreateShape(ShapeBounds Bounds, Colour Fill) override;
    void ProcessPendingEvents() override;
    void Sleep(std::int32_t Milliseconds) override;

    // How far the depot's layout is drawn above its place in the depot window: the part
    // above the tracks' labels is left out.
    static constexpr std::int32_t Shift = -280;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void fit();

    TSimulaciaOpravovne* depot = nullptr; // the running one; not owned
    std::int32_t pits = 4;
    int position = 8;
    int maximum = 20;
};
