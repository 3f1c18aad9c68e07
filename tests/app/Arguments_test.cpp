#include "app/Arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowArguments, AScenarioFromTheSameOptionsAsTheBatchTool)
{
    const WindowArguments none = ParseWindowArguments({});
    EXPECT_FALSE(none.Exit);
    EXPECT_EQ(none.Scenario, DepotScenario{});

    const WindowArguments six =
        ParseWindowArguments({"--set", "pits.count=6", "--set=moves.leg_s=30"});
    EXPECT_FALSE(six.Exit);
    EXPECT_EQ(six.Scenario.PitCount, 6);
    EXPECT_EQ(six.Scenario.LegS, 30.0);

    const WindowArguments bad = ParseWindowArguments({"--set", "pits.count=9"});
    EXPECT_EQ(bad.Exit, 2);
    EXPECT_EQ(bad.Message, "--set pits.count=9: pits.count must be an integer from 1 to 8, got 9");
    const WindowArguments missing = ParseWindowArguments({"--scenario", "/nonexistent/x.toml"});
    EXPECT_EQ(missing.Exit, 2);
    EXPECT_EQ(missing.Message,
              "/nonexistent/x.toml: cannot read the scenario: No such file or directory");
    EXPECT_EQ(ParseWindowArguments({"--days", "3"}).Exit, 2);
    const WindowArguments streams = ParseWindowArguments({"--set", "random.streams=mrg32k3a"});
    EXPECT_EQ(streams.Exit, 2);
    EXPECT_EQ(streams.Message, "random.streams: the window draws from the standard generator; "
                               "the streams of a run are chosen for rendova-batch");

    const WindowArguments help = ParseWindowArguments({"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Message.find("--set KEY=VALUE"), std::string::npos);
    EXPECT_NE(help.Message.find("--model-window"), std::string::npos);

    EXPECT_FALSE(none.ModelWindow);
    const WindowArguments model = ParseWindowArguments({"--model-window", "--set", "pits.count=5"});
    EXPECT_FALSE(model.Exit);
    EXPECT_TRUE(model.ModelWindow);
    EXPECT_EQ(model.Scenario.PitCount, 5);

    // The question beside the scenario, for the experiments.
    const WindowArguments asked =
        ParseWindowArguments({"--set", "objective.minimise=pit_wait_mean_s"});
    ASSERT_FALSE(asked.Exit) << asked.Message;
    ASSERT_TRUE(asked.Asked.Objective);
    EXPECT_EQ(asked.Asked.Objective->Expression, "pit_wait_mean_s");
    EXPECT_FALSE(none.Asked.Objective);
}

} // namespace
