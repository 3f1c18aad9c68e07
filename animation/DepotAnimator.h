#pragma once

#include "animation/Toolkit.h"
#include "kernel/Animator.h"

#include <cstdint>
#include <memory>
#include <vector>

class TSimulaciaOpravovne;
class TLoko;

// Value rounded to the nearest whole pixel, halves to even (2.5 -> 2, 3.5 -> 4).
[[nodiscard]] std::int32_t RoundToPixel(double Value) noexcept;

// Time units a frame plays at Speed (a fraction in (0, 1]): Speed x 10000, nearest
// integer, halves to even.
[[nodiscard]] tSimTime StepForSpeed(float Speed) noexcept;

// Milliseconds to wait after a frame of Step units: 10 - Step x 10 / 10000 truncated,
// never below 0 (a Step above 10000 does not wait at all).
[[nodiscard]] std::int32_t PauseAfterFrame(tSimTime Step) noexcept;

// The depot's animator.  It owns the transfer table's shape and one shape per locomotive
// in the picture; locomotive moves and table moves become acts played frame by frame.
// After every frame it lets the window handle its events and pauses for the speed set.
class TAnimatorOpravovne : public tAnimator {
public:
    // Step from Speed (StepForSpeed); creates the table's shape on Host, which must
    // outlive the animator.  Every shape stands PictureTop pixels lower than in the
    // standard picture, as DrawDepot's Top.
    TAnimatorOpravovne(TSimulaciaOpravovne* Simulation, float Speed, ShapeHost& Host,
                       std::int32_t PictureTop = 0);
    // Destroys the locomotive shapes, then the table's shape, then the running acts.
    ~TAnimatorOpravovne() override;

    TAnimatorOpravovne(const TAnimatorOpravovne&) = delete;
    TAnimatorOpravovne& operator=(const TAnimatorOpravovne&) = delete;

    // The yellow table shape at (240, 340 + PictureTop), 40 x 20, stored in TableShape.
    void CreateTableShape();

    // Locomotive move (1) and table move (2) add an act, or move the picture at once
    // when their duration is 0; arrival (3) gives the locomotive
    // a red shape on the entry track; departure (4) destroys the shape it names, if it is
    // one of ours.  Other kinds change nothing.  A record of another class than the
    // depot's raises EKarvel.
    void HandleRecord(tBufferRecord& Record) override;
    // Lets the window handle its events, then waits PauseAfterFrame(Step).  When the run
    // has been stopped meanwhile, the rest of the interval is dropped instead, so a stop
    // takes effect after the current frame.
    void AfterFrame() override;

    TSimulaciaOpravovne& Depot() const noexcept;

    // The locomotive shapes, owned; a locomotive's Tvar points at its shape here.
    std::vector<std::unique_ptr<RectShape>> Shapes;
    std::unique_ptr<RectShape> TableShape;
    ShapeHost& Host;
    const std::int32_t PictureTop;
};

// A locomotive moving Distance pixels horizontally over the act (right when positive).
class TLokoPresunAct : public tAnimAct {
public:
    using tAnimAct::tAnimAct;

    void Advance(tSimTime Slice) override;

    double Distance = 0.0;
    TLoko* Loko = nullptr;
};

// The transfer table moving Distance pixels up over the act (down when negative); the
// locomotive it carries, if any, follows it on screen.
class TPresuvnaPresunAct : public tAnimAct {
public:
    using tAnimAct::tAnimAct;

    void Advance(tSimTime Slice) override;

    double Distance = 0.0;
    RectShape* Shape = nullptr;
};
