/*
 * Checks how a thread's stream plan decides where its random generators start. UseStreams sets the
 * kind, the package seed and the replication's substream; under Mrg32k3a each generator built then
 * takes the next stream and keeps a state of its own, while under Standard it works with the
 * shared GlobalSeed. The plan and its stream count outlive a generator, so tests that compare
 * generators call UseStreams again to restart the count.
 */
#include "random/Streams.h"

#include "persistence/Exceptions.h"
#include "random/Distributions.h"
#include "random/Generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test starts and ends under the standard plan.
class Streams : public ::testing::Test {
protected:
    void SetUp() override { UseStreams(tStreamKind::Standard, 0, 0); }
    // TearDown runs even when an ASSERT has left the test early, so a plan set there does not
    // reach the next test on this thread.
    void TearDown() override { UseStreams(tStreamKind::Standard, 0, 0); }
};

// Moves R on by Count numbers, so a second call continues the sequence.
std::vector<double> draws(tRndm& R, int Count)
{
    std::vector<double> v;
    for (int i = 0; i < Count; ++i)
        v.push_back(R.Generate());
    return v;
}

TEST_F(Streams, KindsHaveTheirScenarioNames)
{
    EXPECT_EQ(StreamKindName(tStreamKind::Standard), "standard");
    EXPECT_EQ(StreamKindName(tStreamKind::Mrg32k3a), "mrg32k3a");
    EXPECT_EQ(StreamKindNamed("mrg32k3a"), tStreamKind::Mrg32k3a);
    EXPECT_EQ(StreamKindNamed("standard"), tStreamKind::Standard);
    // Names match by exact case, and an unknown or empty one gives no kind.
    EXPECT_EQ(StreamKindNamed("MRG32k3a"), std::nullopt);
    EXPECT_EQ(StreamKindNamed(""), std::nullopt);
}

TEST_F(Streams, ANewThreadStartsUnderTheStandardPlan)
{
    UseStreams(tStreamKind::Mrg32k3a, 5, 9);
    tStreamPlan seen;
    // The join comes before seen is read, so the other thread has finished writing it.
    std::thread([&] { seen = StreamPlan(); }).join();
    EXPECT_EQ(seen, tStreamPlan{});
    EXPECT_EQ(StreamPlan().Kind, tStreamKind::Mrg32k3a);
}

TEST_F(Streams, TheGlobalSeedSelectsItsBlockOfStreams)
{
    EXPECT_EQ(PackageSeedOf(0), MrgDefaultSeed);
    for (std::uint32_t g : {1u, 2u, 77u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(g);
        // Each global seed owns 2^32 streams, so seed 2 starts 2^33 streams in. Widening before
        // the shift keeps the upper bits, and even the largest seed fits in 64 bits.
        const tMrgJump block = MrgPower(MrgStreamJump, std::uint64_t(g) << 32);
        EXPECT_EQ(PackageSeedOf(g), block.Apply(MrgDefaultSeed));
        UseStreams(tStreamKind::Mrg32k3a, g, 6);
        EXPECT_EQ(StreamPlan().PackageSeed, PackageSeedOf(g));
        EXPECT_EQ(StreamPlan().Substream, 6u);
        EXPECT_EQ(StreamPlan().NextStream, 0u);
    }
}

TEST_F(Streams, GeneratorsTakeStreamsInCreationOrderAtTheReplicationsSubstream)
{
    // Global seed 0, replication 0: the first generator draws the published sequence of
    // the default seed, the second the next stream's.
    UseStreams(tStreamKind::Mrg32k3a, 0, 0);
    tRndm first(false);
    tRndm second(false);
    EXPECT_EQ(first.Generate(), 0.12701112204657714);
    EXPECT_EQ(second.Generate(), 0.7595818622487196);
    // Setting the plan again restarts the stream count, so this generator takes the first stream,
    // one substream further on.
    UseStreams(tStreamKind::Mrg32k3a, 0, 1);
    EXPECT_EQ(tRndm(false).Generate(), 0.07939898979733463);

    // Generator k of replication r starts k streams and r substreams into the package.
    const std::uint32_t g = 31;
    const std::uint64_t r = 1000003;
    UseStreams(tStreamKind::Mrg32k3a, g, r);
    for (std::uint64_t k = 0; k < 5; ++k) {
        tExponential e(false, 10.0);
        // ASSERT, because the next lines dereference OwnStream.
        ASSERT_TRUE(e.OwnStream);
        // For k = 2 the state lies 2 * 2^127 + 1000003 * 2^76 steps past the package seed.
        const tMrgJump to = MrgPower(MrgStreamJump, k).Then(MrgPower(MrgSubstreamJump, r));
        EXPECT_EQ(e.OwnStream->State(), to.Apply(PackageSeedOf(g))) << k;
    }
    EXPECT_EQ(StreamPlan().NextStream, 5u);
}

TEST_F(Streams, UnderTheStandardPlanGeneratorsSwapSeedsAsEver)
{
    SetGlobalSeed(4242);
    tRndm r(false);
    EXPECT_FALSE(r.OwnStream);
    EXPECT_EQ(r.Seed, 4242);
    (void)r.Generate();
    // After a draw the shared seed and the generator's own agree, and no stream has been counted.
    EXPECT_EQ(GlobalSeed, std::uint32_t(r.Seed));
    EXPECT_EQ(StreamPlan().NextStream, 0u);
}

// Common random numbers per source: a generator's numbers do not depend on how many numbers
// another generator, or the shared generator, drew; nor on the seed a model gives it.
TEST_F(Streams, AGeneratorsNumbersIgnoreEveryOtherSource)
{
    std::vector<double> reference;
    for (int otherDraws : {0, 1, 7, 500}) {
        SCOPED_TRACE(otherDraws);
        SetGlobalSeed(0);
        // Restarting the plan in each round gives arrivals the first stream and repairs the
        // second; building them in the other order would swap their numbers.
        UseStreams(tStreamKind::Mrg32k3a, 3, 4);
        auto arrivals = std::make_unique<tExponential>(false, 700.0);
        arrivals->SetSeed(RandomBelow(7654321));
        auto repairs = std::make_unique<tNormal>(false, 1000.0, 50.0);
        repairs->SetSeed(RandomBelow(1234567));
        std::vector<double> got;
        for (int i = 0; i < 20; ++i) {
            // With otherDraws at 500, arrivals makes 10000 draws over the 20 rounds, none of which
            // may move repairs.
            for (int k = 0; k < otherDraws; ++k)
                (void)arrivals->Generate();
            (void)RandomBelow(1 + otherDraws);
            got.push_back(repairs->Generate());
        }
        // The round without arrivals draws sets the reference, so only the later rounds are a real
        // comparison.
        if (reference.empty())
            reference = got;
        EXPECT_EQ(got, reference);
    }
}

TEST_F(Streams, SetSeedLeavesTheOwnStreamWhereItStands)
{
    UseStreams(tStreamKind::Mrg32k3a, 0, 2);
    tUniform a(false, 0.0, 1.0);
    // The same plan set again puts b on the same stream and substream as a, making the two twins.
    UseStreams(tStreamKind::Mrg32k3a, 0, 2);
    tUniform b(false, 0.0, 1.0);
    (void)a.Generate();
    (void)b.Generate();
    // Both have drawn once by now, so if SetSeed rewound or moved the stream, a would no longer
    // match b below.
    a.SetSeed(12345);
    EXPECT_EQ(a.StartSeed, 12345);
    EXPECT_EQ(a.Seed, 12345);
    EXPECT_EQ(draws(a, 10), draws(b, 10));
}

// A replication's generators are the same whichever replications a thread (a shard) built
// before it.
TEST_F(Streams, AReplicationDrawsTheSameAloneOrAfterOthers)
{
    auto replication = [](std::uint64_t R) {
        // Restarts the count, so a and b take the first two streams of substream R whatever ran
        // before.
        UseStreams(tStreamKind::Mrg32k3a, 11, R);
        tExponential a(false, 5.0);
        tGama b(false, 2.5, 3.0);
        std::vector<double> v = draws(a, 30);
        const std::vector<double> w = draws(b, 30);
        v.insert(v.end(), w.begin(), w.end());
        return v;
    };
    const std::vector<double> alone = replication(3);
    (void)replication(1);
    (void)replication(2);
    EXPECT_EQ(replication(3), alone);
    // Shows that the replication number matters; without it, numbers that ignored R would pass the
    // checks above.
    EXPECT_NE(replication(4), alone);
    std::vector<double> onOtherThread;
    std::thread([&] { onOtherThread = replication(3); }).join();
    EXPECT_EQ(onOtherThread, alone);
}

TEST_F(Streams, AScopeGivesTheEarlierPlanBack)
{
    UseStreams(tStreamKind::Mrg32k3a, 1, 2);
    tRndm taken(false);
    // One stream is already taken, so the comparisons with outer also check that the count comes
    // back.
    const tStreamPlan outer = StreamPlan();
    {
        tStreamScope scope(tStreamKind::Mrg32k3a, 8, 9);
        EXPECT_EQ(StreamPlan().Substream, 9u);
        tRndm inner(false);
        // The scope counts from 0 itself: inner makes it 1, where carrying on from the outer plan
        // would give 2.
        EXPECT_EQ(StreamPlan().NextStream, 1u);
    }
    EXPECT_EQ(StreamPlan(), outer);
    {
        tStreamScope scope(tStreamKind::Standard, 0, 0);
        EXPECT_FALSE(tRndm(false).OwnStream);
    }
    EXPECT_EQ(StreamPlan(), outer);
}

TEST_F(Streams, ImpossiblePlansAreRefusedAndChangeNothing)
{
    UseStreams(tStreamKind::Mrg32k3a, 1, 2);
    const tStreamPlan before = StreamPlan();
    // Each bad plan is a valid one with a single field spoiled, so its refusal has one cause.
    tStreamPlan zeroSeed = before;
    zeroSeed.PackageSeed = {0, 0, 0, 1, 2, 3};
    tStreamPlan bigSeed = before;
    bigSeed.PackageSeed[4] = std::uint32_t(MrgModulus2);
    tStreamPlan lastSubstream = before;
    // Substreams count from 0, so the count itself is the first number out of range.
    lastSubstream.Substream = MrgSubstreamCount;
    tStreamPlan kind = before;
    kind.Kind = static_cast<tStreamKind>(2);
    struct Case {
        const char* name;
        tStreamPlan plan;
        std::string_view text;
    };
    const Case cases[] = {
        {"zero component", zeroSeed, "MRG32k3a package seed is not a valid state"},
        {"word at the modulus", bigSeed, "MRG32k3a package seed is not a valid state"},
        {"substream 2^51", lastSubstream, "MRG32k3a streams hold substreams 0 to 2^51 - 1"},
        {"kind", kind, "unknown kind of random streams"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SetStreamPlan(c.plan);
            ADD_FAILURE() << "accepted";
        } catch (const EKarvel& e) {
            // Against a string_view this compares the characters, not two pointers.
            EXPECT_EQ(e.what(), c.text);
        }
        // A refused plan must not be applied in part.
        EXPECT_EQ(StreamPlan(), before);
    }
    EXPECT_THROW(UseStreams(tStreamKind::Mrg32k3a, 0, MrgSubstreamCount), EKarvel);
    EXPECT_NO_THROW(UseStreams(tStreamKind::Mrg32k3a, 0, MrgSubstreamCount - 1));
}

} // namespace
