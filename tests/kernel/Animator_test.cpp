/*
 * Plays records from sim.AnimBuffer through an animator that notes what it is told. Animate hands
 * the buffered records to HandleRecord, which may add an act, then cuts the interval into frames
 * of at most Step units and advances the acts in each frame. The tests compare the slices an act
 * received and the number of frames.
 */
#include "kernel/Animator.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Records of kind k > 0 start an act of Duration units named k; kind 0 makes no act.
struct RecordingAnimator : tAnimator {
    using tAnimator::tAnimator;

    struct Act : tAnimAct {
        using tAnimAct::tAnimAct;
        void Advance(tSimTime slice) override
        {
            // The cast holds because HandleRecord below makes these acts and passes its own
            // animator. Slices are kept by kind, so two acts of one kind would share a list.
            static_cast<RecordingAnimator*>(Animator)->slices[Kind].push_back(slice);
        }
    };

    void HandleRecord(tBufferRecord& r) override
    {
        handled.push_back(r.Kind);
        if (r.Kind > 0)
            Acts.LastIn(new Act(this, r.Kind, r.Duration));
    }
    void BeforeFrame() override { ++before; }
    void AfterFrame() override
    {
        ++after;
        if (onFrame)
            onFrame();
    }

    std::vector<int> handled;
    std::map<int, std::vector<tSimTime>> slices;
    int before = 0;
    int after = 0;
    std::function<void()> onFrame;
};

class Animate : public ::testing::Test {
protected:
    void record(int kind, tSimTime duration)
    {
        sim.AnimBuffer.LastIn(new tBufferRecord(kind, duration));
    }
    tSimulation sim;
    RecordingAnimator animator{&sim, 4000};
};

TEST_F(Animate, NothingToPlayMakesNoFrame)
{
    animator.Animate(100000);
    record(0, 0); // a record that makes no act
    animator.Animate(100000);
    EXPECT_EQ(animator.handled, (std::vector<int>{0}));
    EXPECT_EQ(animator.before, 0);
    EXPECT_EQ(animator.after, 0);
    EXPECT_TRUE(sim.AnimBuffer.IsEmpty()); // read records are destroyed
}

TEST_F(Animate, AShortIntervalIsOneFrameOfExactlyThatLength)
{
    record(1, 100000);
    animator.Animate(1500);
    EXPECT_EQ(animator.slices[1], (std::vector<tSimTime>{1500}));
    EXPECT_EQ(animator.before, 1);
    EXPECT_EQ(animator.after, 1);
}

TEST_F(Animate, ActsCarryOverBetweenCallsAndStopFramingWhenDone)
{
    record(1, 100000);
    // 10000 is cut into 4000, 4000 and the 2000 left over, so 100000 - 10000 = 90000 of the act
    // remains for the next call.
    animator.Animate(10000);
    EXPECT_EQ(animator.slices[1], (std::vector<tSimTime>{4000, 4000, 2000}));
    ASSERT_FALSE(animator.Acts.IsEmpty());
    EXPECT_EQ(static_cast<tAnimAct*>(animator.Acts.First())->Remaining, 90000);

    animator.slices.clear();
    animator.Animate(1000000); // far longer than the act: frames stop when it is done
    EXPECT_EQ(animator.slices[1].size(), 23u); // 22 x 4000 + 2000
    EXPECT_EQ(animator.slices[1].back(), 2000);
    EXPECT_TRUE(animator.Acts.IsEmpty());
    EXPECT_EQ(animator.after, 3 + 23);
}

TEST_F(Animate, AFinishingActGetsItsRemainderWhileOthersGetTheFullSlice)
{
    record(1, 6000);
    record(2, 100000);
    animator.Animate(100000);
    // In the second frame the first act has only 2000 left, yet the frame is not shortened: the
    // second act still gets 4000.
    EXPECT_EQ(animator.slices[1], (std::vector<tSimTime>{4000, 2000}));
    EXPECT_EQ(animator.slices[2].size(), 25u);
    tSimTime total = 0;
    for (tSimTime s : animator.slices[2]) {
        EXPECT_EQ(s, 4000);
        total += s;
    }
    EXPECT_EQ(total, 100000);
}

TEST_F(Animate, AStepChangedDuringACallCountsFromTheNextCall)
{
    record(1, 100000);
    // Step drops to 1000 after the first frame, but this call keeps its 4000. The next call splits
    // 2000 into 1000 and 1000, which makes five slices.
    animator.onFrame = [&] { animator.Step = 1000; };
    animator.Animate(12000);
    EXPECT_EQ(animator.slices[1], (std::vector<tSimTime>{4000, 4000, 4000}));
    animator.Animate(2000);
    EXPECT_EQ(animator.slices[1].back(), 1000);
    EXPECT_EQ(animator.slices[1].size(), 5u);
}

TEST_F(Animate, ANonPositiveStepIsRefusedInsteadOfLoopingForever)
{
    record(1, 100000);
    // A frame of length 0 would never use up the interval.
    animator.Step = 0;
    EXPECT_THROW(animator.Animate(1000), EKarvel);
}

} // namespace
