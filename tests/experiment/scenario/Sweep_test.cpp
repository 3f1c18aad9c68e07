// Sweep arguments, the grid of points, and the seeds replications start from.

#include "experiment/model/Scenario.h"
#include "experiment/run/Seeding.h"
#include "experiment/scenario/Sweep.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A model's keys: one of each kind a sweep may name.
const std::vector<Parameter>& parameters()
{
    static const std::vector<Parameter> all = {
        IntegerParameter("pits.count", 4, {1, false, 8}, ""),
        NumberParameter("arrivals.mean_s", 700, {0, true, 1e9}, "s", ""),
        DistributionParameter("repair", Exponential(1000), "_s", ""),
    };
    return all;
}

SweepAxis parseSweep(const std::string& Argument)
{
    return ParseSweep(parameters(), Argument);
}

TEST(ParseSweep, SplitsValuesOutsideBracketsAndQuotes)
{
    struct Case {
        std::string argument;
        std::string key;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"pits.count=4,5", "pits.count", {"4", "5"}},
        {"arrivals.mean_s=600", "arrivals.mean_s", {"600"}},
        {"repair.values_s=[1, 2],[3,4,5]", "repair.values_s", {"[1, 2]", "[3,4,5]"}},
        {"repair.distribution=\"a,b\",'c,d',gamma",
         "repair.distribution",
         {"\"a,b\"", "'c,d'", "gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const SweepAxis axis = parseSweep(c.argument);
        EXPECT_EQ(axis.Key, c.key);
        EXPECT_EQ(axis.Values, c.values);
    }
    const std::pair<std::string, std::string> bad[] = {
        {"pits.count", "--sweep pits.count: expected KEY=V1,V2,..."},
        {"=4,5", "--sweep =4,5: expected KEY=V1,V2,..."},
        {"pits.count=4,,5", "--sweep pits.count=4,,5: empty value"},
        {"pits.count=", "--sweep pits.count=: empty value"},
        {"pit.count=4,5", "--sweep pit.count=4,5: unknown key 'pit.count'"},
    };
    for (const auto& [argument, message] : bad) {
        SCOPED_TRACE(argument);
        try {
            (void)parseSweep(argument);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(SweepGrid, EveryCombinationFirstAxisSlowest)
{
    const auto points = SweepGrid({{"moves.leg_s", {"30", "40"}}, {"pits.count", {"2", "3", "4"}}});
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[0].Values, (std::vector<std::string>{"30", "2"}));
    EXPECT_EQ(points[2].Values, (std::vector<std::string>{"30", "4"}));
    EXPECT_EQ(points[3].Values, (std::vector<std::string>{"40", "2"}));
    ASSERT_EQ(points[5].Overrides.size(), 2u);
    EXPECT_EQ(points[5].Overrides[0].Assignment, "moves.leg_s=40");
    EXPECT_EQ(points[5].Overrides[1].Assignment, "pits.count=4");
    EXPECT_EQ(points[5].Overrides[1].Option, "--sweep");

    const auto none = SweepGrid({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].Overrides.empty());
    EXPECT_THROW((void)SweepGrid({{"pits.count", {"2"}}, {"pits.count", {"3"}}}), ScenarioError);
}

TEST(ReplicationSeed, MixesTheGlobalSeedAndTheReplication)
{
    // SplitMix64's finaliser of 0 x 2^32 + 1 and of 1 x 2^32 + 1, upper halves.
    EXPECT_EQ(ReplicationSeed(0, 1), 0x910a2dec89025cc1u >> 32);
    EXPECT_EQ(ReplicationSeed(1, 1), 0x204391a6fd59956fu >> 32);
    // Neighbouring inputs land far apart and do not collide.
    std::set<std::uint32_t> seen;
    for (std::uint32_t global : {0u, 1u, 0xffffffffu})
        for (std::uint64_t r = 1; r <= 1000; ++r)
            seen.insert(ReplicationSeed(global, r));
    EXPECT_EQ(seen.size(), 3000u);
}

} // namespace
