/*
 * Pins down the random generator by exact numbers: its state sequence, the scaling of draws to a
 * range, its error path and reseeding from the clock. The tests share the global state GlobalSeed,
 * which outlives each test, so they set it before drawing. Most then check both the value returned
 * and the state left behind, since a draw steps the state exactly once.
 */
#include "random/Generator.h"

#include "Seeds.h"
#include "persistence/Exceptions.h"
#include "random/Distributions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Read during static initialisation, before any test has drawn.
const std::uint32_t seedAtProgramStart = GlobalSeed;

TEST(Generator, StartsAtZeroAndStepsThroughTheKnownSequence)
{
    EXPECT_EQ(seedAtProgramStart, 0u);
    SetGlobalSeed(0);
    const std::uint32_t expected[] = {1u, 134775814u, 3698175007u};
    for (std::uint32_t state : expected) {
        NextUniform();
        EXPECT_EQ(GlobalSeed, state);
    }
    // Restart from 0, because the loop above has already moved the state on three steps.
    SetGlobalSeed(0);
    for (int i = 0; i < 1000; ++i)
        NextUniform();
    EXPECT_EQ(GlobalSeed, 1995684248u);
}

TEST(Generator, RandomBelowFromAFreshStateGivesZeroThenTheScaledSecondState)
{
    // A draw is state * N / 2^32, rounded down. State 1 gives 0 for every N here; state 134775814
    // is about 0.03138 of 2^32, so N = 1234567 gives 38740.
    const struct {
        std::int32_t N;
        std::int32_t second;
    } cases[] = {
        {1, 0},
        {2, 0},
        {1234567, 38740},
        {7654321, 240192},
        {std::numeric_limits<std::int32_t>::max(), 67387906},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        SetGlobalSeed(0);
        EXPECT_EQ(RandomBelow(c.N), 0);
        EXPECT_EQ(GlobalSeed, 1u);
        EXPECT_EQ(RandomBelow(c.N), c.second);
        EXPECT_EQ(GlobalSeed, 134775814u);
    }
}

TEST(Generator, RandomBelowStaysBelowItsBoundFromTheLargestState)
{
    // stateBefore yields the state whose next step lands on its argument, so this draw uses
    // 0xFFFFFFFF: 1000 * (1 - 2^-32) rounds down to 999.
    SetGlobalSeed(stateBefore(0xFFFFFFFFu));
    EXPECT_EQ(RandomBelow(1000), 999);
    SetGlobalSeed(stateBefore(0xFFFFFFFFu));
    EXPECT_EQ(RandomBelow(std::numeric_limits<std::int32_t>::max()),
              std::numeric_limits<std::int32_t>::max() - 1);
}

TEST(Generator, RandomBelowRefusesAnEmptyRangeWithoutStepping)
{
    for (std::int32_t n : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SetGlobalSeed(77);
        try {
            (void)RandomBelow(n);
            ADD_FAILURE() << "no error for " << n;
        } catch (const EKarvel& e) {
            EXPECT_STREQ(e.what(), "RandomBelow : N <= 0");
        }
        // An unchanged state shows that a refused call uses up no draw.
        EXPECT_EQ(GlobalSeed, 77u);
    }
}

TEST(Generator, NextUniformCoversZeroToJustBelowOne)
{
    SetGlobalSeed(0);
    // Exact comparison works because a double holds any 32-bit state divided by 2^32 without
    // rounding.
    EXPECT_EQ(NextUniform(), 0x1p-32);
    SetGlobalSeed(stateBefore(0));
    EXPECT_EQ(NextUniform(), 0.0);
    EXPECT_EQ(GlobalSeed, 0u);
    SetGlobalSeed(stateBefore(0xFFFFFFFFu));
    EXPECT_EQ(NextUniform(), 1.0 - 0x1p-32);
}

TEST(Generator, ReseedFromClockFeedsARandomizedGenerator)
{
    SetGlobalSeed(0);
    tRndm r(true);
    EXPECT_EQ(std::uint32_t(r.Seed), GlobalSeed);
    EXPECT_EQ(r.StartSeed, r.Seed);
    // The low bits of a nanosecond clock: two readings a loop apart differ.
    ReseedFromClock();
    const std::uint32_t first = GlobalSeed;
    std::uint32_t second = first;
    // The cap makes a clock that never advances fail the test instead of hanging it.
    for (int i = 0; i < 1000000 && second == first; ++i) {
        ReseedFromClock();
        second = GlobalSeed;
    }
    EXPECT_NE(first, second);
}

} // namespace
