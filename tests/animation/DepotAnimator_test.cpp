/*
 * Feeds animation records to a depot's AnimBuffer, lets TAnimatorOpravovne play them, and compares
 * the shapes, pauses and event rounds that a fake host has recorded. Animate takes an interval in
 * time units, 10000 to a second of a record's duration, and plays it in frames of at most Step
 * units. Shape positions are whole pixels, while the model's X and Y keep fractions. The Pacing
 * tests check the step, pause and rounding functions without an animator.
 */
#include "animation/DepotAnimator.h"

#include "Fakes.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"
#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Bar position 8 of 20 gives frames of 4000 units with a pause of 6, which the frame counts below
// rely on.
constexpr float StartSpeed = 8.0f / 20.0f; // the speed bar's start position

class DepotAnimation : public ::testing::Test {
protected:
    // The meaning of value and data depends on the kind: a locomotive move has pixels and the
    // locomotive, a table move has positions and no data, and a departure has the shape to remove.
    void record(std::uint16_t kind, double seconds, double value, void* data)
    {
        depot.AnimBuffer.LastIn(new TAnimRecord(kind, seconds, value, data));
    }
    // Puts the locomotive into the picture (its shape is made at the next Animate).
    void arrive(TLoko& l) { record(RecordLokoArrives, 0.0, 0.0, &l); }
    // The animator's constructor makes the table's shape, so it has index 0. Index 1 exists only
    // after an Animate call has handled the first arrival.
    ShapeState& tableShape() { return *host.shapes.at(0); }
    ShapeState& lokoShape() { return *host.shapes.at(1); }
    TPresuvna& table() { return *depot.AgentPresuvne->Presuvna; }

    // Runs every frame's check through the host's event round.
    template <class F>
    void eachFrame(F f)
    {
        // The callback runs after the frame's shapes have moved, so it sees the new positions.
        // Locals it captures by reference must outlive the Animate calls.
        host.onEvents = f;
    }

    // The animator uses the depot and the host and removes its shapes from the host when
    // destroyed. Both are therefore declared before it, so that they are destroyed after it.
    TSimulaciaOpravovne depot;
    FakeHost host;
    std::unique_ptr<TAnimatorOpravovne> animator =
        std::make_unique<TAnimatorOpravovne>(&depot, StartSpeed, host);
    TLoko loko{1};
};

// A top of 340 and a height of 20 centre the table on y = 350. Each further position lies 50
// pixels lower.
TEST_F(DepotAnimation, StartsWithTheYellowTableAtPositionZero)
{
    EXPECT_EQ(animator->Step, 4000);
    ASSERT_EQ(host.shapes.size(), 1u);
    EXPECT_EQ(tableShape().Bounds, (ShapeBounds{240, 340, 40, 20}));
    EXPECT_EQ(tableShape().Fill, Colours::Yellow);
    EXPECT_EQ(animator->TableShape->Top(), 340);
}

TEST_F(DepotAnimation, ArrivalGivesTheLocomotiveARedShapeAboveTheTable)
{
    arrive(loko);
    animator->Animate(1);
    ASSERT_EQ(host.shapes.size(), 2u);
    // A height of 10 from 345 is centred on y = 350 too, which gives the offset of 5 from the
    // table's top used in later tests.
    EXPECT_EQ(lokoShape().Bounds, (ShapeBounds{46, 345, 28, 10}));
    EXPECT_EQ(lokoShape().Fill, Colours::Red);
    EXPECT_GT(lokoShape().Order, tableShape().Order);
    EXPECT_EQ(loko.X, 46.0f);
    EXPECT_EQ(loko.Y, 345.0f);
    ASSERT_EQ(animator->Shapes.size(), 1u);
    EXPECT_EQ(loko.Tvar, animator->Shapes[0].get());
    EXPECT_EQ(host.eventRounds, 0); // no act, no frame
}

TEST_F(DepotAnimation, DepartureDestroysOnlyAShapeOfOurs)
{
    TLoko second{2};
    arrive(loko);
    arrive(second);
    animator->Animate(1);
    // The table and two locomotives.
    ASSERT_EQ(host.alive(), 3);

    int stranger = 0;
    record(RecordLokoLeaves, 0.0, 0.0, &stranger); // not a shape of ours: ignored
    record(RecordLokoLeaves, 0.0, 0.0, nullptr);
    record(99, 0.0, 0.0, &loko); // unknown kind: ignored
    // A departure names the shape stored in Tvar, not the locomotive that the arrival record
    // named.
    record(RecordLokoLeaves, 0.0, 0.0, loko.Tvar);
    animator->Animate(1);
    EXPECT_FALSE(host.shapes[1]->Alive);
    EXPECT_TRUE(host.shapes[2]->Alive);
    EXPECT_EQ(animator->Shapes.size(), 1u);
    EXPECT_TRUE(depot.AnimBuffer.IsEmpty());
}

TEST_F(DepotAnimation, ArrivalAndDepartureInOneCallAreNeverShown)
{
    arrive(loko);
    // The shape does not exist yet when the departure is recorded, so the host tells in advance
    // which pointer the next shape will get.
    record(RecordLokoLeaves, 0.0, 0.0, host.NextShape());
    animator->Animate(400000);
    ASSERT_EQ(host.shapes.size(), 2u);
    EXPECT_FALSE(lokoShape().Alive);
    EXPECT_EQ(host.eventRounds, 0);
}

TEST_F(DepotAnimation, ARecordOfAnotherClassIsAnError)
{
    // The kind is a known one; it is the record's class that makes Animate throw.
    depot.AnimBuffer.LastIn(new tBufferRecord(RecordLokoMove, 1000));
    EXPECT_THROW(animator->Animate(1000), EKarvel);
}

// 200 pixels in 40 s, or 400000 units, make 2 pixels per frame of 4000. The 100 frames therefore
// show 48, 50 and so on up to 246.
TEST_F(DepotAnimation, LocomotiveMovePlaysInFramesOfTwoPixels)
{
    arrive(loko);
    record(RecordLokoMove, 40.0, 200.0, &loko);
    std::vector<std::int32_t> lefts;
    eachFrame([&] { lefts.push_back(lokoShape().Bounds.Left); });
    animator->Animate(400000);

    ASSERT_EQ(lefts.size(), 100u);
    for (std::size_t i = 0; i < lefts.size(); ++i)
        ASSERT_EQ(lefts[i], 48 + 2 * static_cast<std::int32_t>(i)) << "frame " << i;
    EXPECT_EQ(host.sleeps, std::vector<std::int32_t>(100, 6));
    EXPECT_EQ(loko.X, 246.0f);
    EXPECT_EQ(loko.Y, 345.0f);
    EXPECT_EQ(lokoShape().Bounds.Top, 345);
    EXPECT_TRUE(animator->Acts.IsEmpty());
}

TEST_F(DepotAnimation, AnEventInsideTheMoveSplitsAFrame)
{
    arrive(loko);
    record(RecordLokoMove, 40.0, -200.0, &loko);
    std::vector<std::int32_t> lefts;
    eachFrame([&] { lefts.push_back(lokoShape().Bounds.Left); });
    animator->Animate(6000); // frames of 4000 and 2000
    // The frame of 4000 moves 2 pixels, from 46 to 44, and the shortened one of 2000 moves 1 more,
    // to 43.
    EXPECT_EQ(lefts, (std::vector<std::int32_t>{44, 43}));
    animator->Animate(1000000); // the remaining 394000: 98 frames of 4000 and one of 2000
    EXPECT_EQ(lefts.size(), 2u + 99u);
    // The second call starts with a full frame again, 43 - 2 = 41, and the move ends at 46 - 200 =
    // -154.
    EXPECT_EQ(lefts[2], 41);
    EXPECT_EQ(loko.X, -154.0f);
    EXPECT_EQ(lefts.back(), -154);
    EXPECT_TRUE(animator->Acts.IsEmpty());
}

TEST_F(DepotAnimation, ShapeLeftRoundsHalvesToEven)
{
    arrive(loko);
    record(RecordLokoMove, 40.0, 200.0, &loko); // 1000 units = half a pixel
    std::vector<std::int32_t> lefts;
    eachFrame([&] { lefts.push_back(lokoShape().Bounds.Left); });
    // Each call is shorter than a frame, so it plays a single frame of 1000 units.
    for (int i = 0; i < 4; ++i)
        animator->Animate(1000);
    // X: 46.5, 47, 47.5, 48
    EXPECT_EQ(lefts, (std::vector<std::int32_t>{46, 47, 48, 48}));
    EXPECT_EQ(loko.X, 48.0f);
}

// A value of -1 moves the table one position down, 50 pixels. Ten seconds are 100000 units, which
// is 25 frames.
TEST_F(DepotAnimation, OnePositionTableMoveIsTwentyFiveFramesOfTwoPixels)
{
    record(RecordTableMove, 10.0, -1.0, nullptr);
    std::vector<std::int32_t> tops;
    eachFrame([&] { tops.push_back(tableShape().Bounds.Top); });
    animator->Animate(100000);
    ASSERT_EQ(tops.size(), 25u);
    EXPECT_EQ(tops.front(), 342);
    EXPECT_EQ(tops.back(), 390);
    EXPECT_EQ(table().Y, 390.0f);
}

TEST_F(DepotAnimation, CarriedLocomotiveFollowsTheTable)
{
    arrive(loko);
    animator->Animate(1);
    table().Loko = &loko;
    record(RecordTableMove, 20.0, -2.0, nullptr); // position 0 to 2
    bool followed = true;
    eachFrame(
        [&] { followed = followed && lokoShape().Bounds.Top == tableShape().Bounds.Top + 5; });
    // Neither call matches the act's 200000 units: the first ends with a part frame of 2000, and
    // the second finishes the move.
    animator->Animate(150000); // split across two calls
    animator->Animate(50000);
    EXPECT_TRUE(followed);
    EXPECT_EQ(tableShape().Bounds.Top, 440);
    EXPECT_EQ(lokoShape().Bounds.Top, 445);
    EXPECT_EQ(table().Y, 440.0f);
    EXPECT_EQ(loko.Y, 345.0f); // only the shape follows
    EXPECT_EQ(lokoShape().Bounds.Left, 46);

    table().Loko = nullptr;                      // an empty table leaves the locomotive where it is
    record(RecordTableMove, 30.0, 3.0, nullptr); // position 2 back past 0
    // Three positions up from 440 are 150 pixels, giving 290, one position above the start.
    animator->Animate(300000);
    EXPECT_EQ(tableShape().Bounds.Top, 290);
    EXPECT_EQ(lokoShape().Bounds.Top, 445);
}

TEST_F(DepotAnimation, ALowerPictureShiftsEveryShape)
{
    // The old animator must go first: it removes its shapes from the host, and the cleared list
    // lets the new table take index 0 again.
    animator.reset();
    host.shapes.clear();
    animator = std::make_unique<TAnimatorOpravovne>(&depot, StartSpeed, host, 80);
    EXPECT_EQ(tableShape().Bounds, (ShapeBounds{240, 420, 40, 20}));
    arrive(loko);
    animator->Animate(1);
    EXPECT_EQ(lokoShape().Bounds, (ShapeBounds{46, 425, 28, 10}));
    EXPECT_EQ(loko.Y, 345.0f); // the model's picture position is not shifted
    table().Loko = &loko;
    record(RecordTableMove, 10.0, -1.0, nullptr);
    animator->Animate(100000);
    EXPECT_EQ(tableShape().Bounds.Top, 470);
    EXPECT_EQ(lokoShape().Bounds.Top, 475);
    EXPECT_EQ(table().Y, 390.0f);
    table().Loko = nullptr;
}

// Both moves are complete after 1000 units because their duration is 0. The carried locomotive's
// shape jumps with the table, to 440 + 5.
TEST_F(DepotAnimation, MovesWithoutDurationJumpAtOnce)
{
    arrive(loko);
    animator->Animate(1);
    table().Loko = &loko;
    record(RecordLokoMove, 0.0, 200.0, &loko);
    record(RecordTableMove, 0.0, -2.0, nullptr);
    animator->Animate(1000);
    EXPECT_EQ(lokoShape().Bounds.Left, 246);
    EXPECT_EQ(tableShape().Bounds.Top, 440);
    EXPECT_EQ(lokoShape().Bounds.Top, 445);
    EXPECT_TRUE(animator->Acts.IsEmpty());
    EXPECT_EQ(host.eventRounds, 0); // nothing left to play in frames
}

// The table's act fills 25 of the locomotive's 100 frames. Playing the acts one after the other
// would give 125 pauses.
TEST_F(DepotAnimation, LocomotiveAndTableMoveInTheSameFrames)
{
    arrive(loko);
    record(RecordLokoMove, 40.0, 200.0, &loko);
    record(RecordTableMove, 10.0, -1.0, nullptr);
    animator->Animate(400000);
    EXPECT_EQ(host.sleeps.size(), 100u); // the shorter act ends inside the longer one
    EXPECT_EQ(lokoShape().Bounds.Left, 246);
    EXPECT_EQ(tableShape().Bounds.Top, 390);
}

struct PacingCase {
    int position;
    tSimTime step;
    std::int32_t pause;
};

// The step is 10000 times the speed, and the pause is 10 less the whole thousands in the step:
// 9500 has 9, leaving 1. It stops at 0.
TEST(Pacing, StepAndPauseFollowTheSpeedBar)
{
    const PacingCase cases[] = {{1, 500, 10}, {8, 4000, 6}, {19, 9500, 1}, {20, 10000, 0}};
    for (const PacingCase& c : cases) {
        const float speed = static_cast<float>(c.position) / 20.0f;
        EXPECT_EQ(StepForSpeed(speed), c.step) << "position " << c.position;
        EXPECT_EQ(PauseAfterFrame(c.step), c.pause) << "position " << c.position;
    }
    // Most of these fractions have no exact float value, so the loop shows that rounding still
    // gives the exact multiple of 500.
    for (int p = 1; p <= 20; ++p)
        EXPECT_EQ(StepForSpeed(static_cast<float>(p) / 20.0f), 500 * p) << "position " << p;
    EXPECT_EQ(PauseAfterFrame(999), 10);
    EXPECT_EQ(PauseAfterFrame(1999), 9);
    EXPECT_EQ(PauseAfterFrame(10999), 0); // beyond the bar: no wait, never negative
    EXPECT_EQ(PauseAfterFrame(INT64_MAX), 0);
    // 1/32 and 3/32 are exact in binary, so these products are true halves and test the tie rule
    // itself.
    EXPECT_EQ(StepForSpeed(1.0f / 32.0f), 312); // 312.5: halves go to even
    EXPECT_EQ(StepForSpeed(3.0f / 32.0f), 938); // 937.5
}

TEST(Pacing, RoundToPixelHalvesToEven)
{
    const std::pair<double, std::int32_t> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {246.49, 246}, {246.51, 247}};
    for (auto [value, pixel] : cases)
        EXPECT_EQ(RoundToPixel(value), pixel) << value;
}

TEST_F(DepotAnimation, SpeedChangeAltersThePauseAtOnceAndTheFrameSizeNextCall)
{
    arrive(loko);
    record(RecordLokoMove, 40.0, 200.0, &loko);
    // The first frame already raises Step, so even its pause is that of 10000 units, which is 0.
    // The frame size was fixed when the call began.
    eachFrame([&] { animator->Step = 10000; });
    animator->Animate(12000); // still frames of 4000
    EXPECT_EQ(host.sleeps, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(loko.X, 52.0f);
    animator->Animate(20000); // now frames of 10000
    // Three pauses from before and two frames of 10000. These move 5 pixels each, from 52 to 62.
    EXPECT_EQ(host.sleeps.size(), 5u);
    EXPECT_EQ(loko.X, 62.0f);
}

// The third frame has already moved the locomotive when its event round stops the depot, so X is
// 46 + 3 x 2 = 52. TimeDone stays at 0 because the interval was not finished.
TEST_F(DepotAnimation, StopEndsTheIntervalAfterTheCurrentFrame)
{
    arrive(loko);
    record(RecordLokoMove, 40.0, 200.0, &loko);
    eachFrame([&] {
        if (host.eventRounds == 3)
            depot.Stop();
    });
    animator->Animate(400000);
    EXPECT_EQ(host.eventRounds, 3);
    EXPECT_EQ(host.sleeps.size(), 2u); // no pause after the stop
    EXPECT_EQ(loko.X, 52.0f);
    EXPECT_EQ(animator->TimeDone, 0);
}

TEST_F(DepotAnimation, DestroyingTheAnimatorRemovesEveryShape)
{
    TLoko second{2};
    arrive(loko);
    arrive(second);
    record(RecordLokoMove, 40.0, 200.0, &loko);
    // Only two frames of a 100-frame move are played, so the animator is destroyed with an act
    // still pending.
    animator->Animate(8000);
    ASSERT_EQ(host.alive(), 3);
    animator.reset();
    EXPECT_EQ(host.alive(), 0);
}

} // namespace
