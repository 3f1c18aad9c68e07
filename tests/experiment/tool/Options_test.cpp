// The command line of a model's experiment tool and of merge, for the engine's own model run by
// the day: every option, its defaults, and each bad command line refused in one line.

#include "CounterModel.h"
#include "experiment/tool/Options.h"

#include <gtest/gtest.h>

namespace {

ExperimentOptions parse(const std::vector<std::string>& Args)
{
    return ParseOptions(counter::DailyDescription(), Args);
}

MergeOptions parseMerge(const std::vector<std::string>& Args)
{
    return ParseMergeOptions(counter::DailyDescription(), Args);
}

TEST(Options, DefaultsAndEveryOption)
{
    const ExperimentOptions none = parse({});
    EXPECT_EQ(none.Length, 1.0);
    EXPECT_EQ(none.Replications, 1);
    EXPECT_FALSE(none.GlobalSeed);
    EXPECT_TRUE(none.CsvPath.empty());
    EXPECT_FALSE(none.Help);

    const ExperimentOptions all = parse({"--days",
                                         "3",
                                         "--replications=10",
                                         "--global-seed",
                                         "4294967295",
                                         "--csv",
                                         "-",
                                         "--json=out.json",
                                         "--trace",
                                         "t.log",
                                         "--days",
                                         "1000000",
                                         "--set",
                                         "service.servers=3",
                                         "--scenario",
                                         "a.toml",
                                         "--set=service.time=2",
                                         "--print-scenario",
                                         "--report",
                                         "r"});
    EXPECT_EQ(all.Length, 1000000.0); // the last of a repeated option
    EXPECT_EQ(all.Replications, 10);
    EXPECT_EQ(all.GlobalSeed, 4294967295u);
    EXPECT_EQ(all.CsvPath, "-");
    EXPECT_EQ(all.JsonPath, "out.json");
    EXPECT_EQ(all.TracePath, "t.log");
    EXPECT_EQ(all.ReportDir, "r");
    EXPECT_TRUE(none.ReportDir.empty());
    EXPECT_EQ(all.Scenario.File, "a.toml");
    EXPECT_EQ(all.Scenario.Sets, (std::vector<std::string>{"service.servers=3", "service.time=2"}));
    EXPECT_TRUE(all.PrintScenario);
    EXPECT_FALSE(none.PrintScenario);
    EXPECT_TRUE(parse({"--help"}).Help);
    EXPECT_EQ(parse({"--global-seed", "0"}).GlobalSeed, 0u);
}

TEST(Options, BadCommandLinesNameTheOptionOrValue)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--days", "0"}, "--days: invalid value '0' (expected an integer from 1 to 1000000)"},
        {{"--days", "1000001"},
         "--days: invalid value '1000001' (expected an integer from 1 to 1000000)"},
        {{"--days", "1.5"}, "--days: invalid value '1.5' (expected an integer from 1 to 1000000)"},
        {{"--days", " 2"}, "--days: invalid value ' 2' (expected an integer from 1 to 1000000)"},
        {{"--days"}, "--days: 1 required D missing"},
        {{"--replications", "-1"},
         "--replications: invalid value '-1' (expected an integer from 1 to 1000000)"},
        {{"--replications", "1000001"},
         "--replications: invalid value '1000001' (expected an integer from 1 to 1000000)"},
        {{"--global-seed", "4294967296"},
         "--global-seed: invalid value '4294967296' (expected an integer from 0 to 4294967295)"},
        {{"--global-seed", "-1"},
         "--global-seed: invalid value '-1' (expected an integer from 0 to 4294967295)"},
        {{"--trace"}, "--trace: 1 required FILE missing"},
        {{"--scenario"}, "--scenario: 1 required FILE missing"},
        {{"--frobnicate", "3"}, "unknown option '--frobnicate'"},
        {{"--frobnicate=3"}, "unknown option '--frobnicate'"},
        {{"--Days", "3"}, "unknown option '--Days'"},
        {{"3"}, "unexpected argument '3'"},
        {{"--days", "2", "x", "y"}, "unexpected argument 'x'"},
        {{"-d"}, "unknown option '-d'"},
        {{"--csv", "-", "--json", "-"},
         "only one of --csv, --json, --trace and --summary-csv may write to standard output"},
        {{"--trace", "-", "--summary-csv", "-"},
         "only one of --csv, --json, --trace and --summary-csv may write to standard output"},
        {{"--checkpoint-at", "10"}, "--checkpoint-at and --checkpoint go together"},
        {{"--checkpoint", "f"}, "--checkpoint-at and --checkpoint go together"},
        {{"--checkpoint-at", "-1", "--checkpoint", "f"},
         "--checkpoint-at: invalid value '-1' (expected a number of seconds from 0)"},
        {{"--checkpoint-at", "noon", "--checkpoint", "f"},
         "--checkpoint-at: invalid value 'noon' (expected a number of seconds from 0)"},
        {{"--checkpoint-at", "10", "--checkpoint", "f", "--replications", "2"},
         "--checkpoint-at saves one replication: give --replications 1"},
        {{"--checkpoint-at", "10", "--checkpoint", "f", "--sweep", "service.servers=1,2"},
         "--checkpoint-at saves one replication: a sweep runs several"},
        {{"--resume", "f", "--seeding", "consecutive"},
         "--seeding cannot be given with --resume: the checkpoint decides it"},
        {{"--checkpoint-at", "86399.99995", "--checkpoint", "f"},
         "--checkpoint-at must lie before the end of the run (1 day ends at second 86400)"},
        {{"--days", "2", "--checkpoint-at", "172800", "--checkpoint", "f"},
         "--checkpoint-at must lie before the end of the run (2 days end at second 172800)"},
        {{"--resume", "f", "--days", "2"},
         "--days cannot be given with --resume: the checkpoint decides it"},
        {{"--resume", "f", "--set", "service.servers=1"},
         "--set cannot be given with --resume: the checkpoint decides it"},
        {{"--resume", "f", "--global-seed", "1"},
         "--global-seed cannot be given with --resume: the checkpoint decides it"},
        {{"--resume", "f", "--checkpoint-at", "5", "--checkpoint", "g"},
         "--checkpoint-at cannot be given with --resume: the checkpoint decides it"},
        {{"--resume", "f", "--shard", "1/1", "--json", "s.json"},
         "--shard cannot be given with --resume: the checkpoint decides it"},
        {{"--shard", "3/2", "--json", "s.json"},
         "--shard: invalid value '3/2' (expected I/N, 1 <= I <= N)"},
        {{"--shard", "1/2", "--json", "s.json"},
         "--shard: 2 shards need at least as many replications, got --replications 1"},
        {{"--replications", "4", "--shard", "1/2"},
         "--shard needs --json FILE, the shard file that merge reads"},
        {{"--replications", "4", "--shard", "1/2", "--json", "s.json", "--seeding", "consecutive"},
         "--seeding consecutive cannot be used with --shard: a replication would continue from "
         "the one before it, which another shard runs"},
        {{"--resume", "f", "--report", "r"},
         "--report cannot be given with --resume: a checkpoint does not keep what the charts "
         "need"},
        {{"--replications", "4", "--shard", "1/2", "--json", "s.json", "--report", "r"},
         "--report cannot be given with --shard: a shard holds only part of the experiment "
         "(give --charts, and merge --report draws the report)"},
        {{"--jobs", "0"}, "--jobs: invalid value '0' (expected an integer from 1 to 1024)"},
        {{"--resume", "f", "--charts"},
         "--charts cannot be given with --resume: a checkpoint does not keep what the charts "
         "need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            (void)parse(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Options, MergeTakesItsOutputsAndTheShardFiles)
{
    const MergeOptions m = parseMerge({"b.json", "--json", "-", "a.json", "--csv=t.csv"});
    EXPECT_EQ(m.Files, (std::vector<std::string>{"b.json", "a.json"}));
    EXPECT_EQ(m.JsonPath, "-");
    EXPECT_EQ(m.CsvPath, "t.csv");
    EXPECT_TRUE(parseMerge({"--help"}).Help);
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{}, "no shard files to merge"},
        {{"--json", "-", "--csv", "-", "a.json"},
         "only one of --json and --csv may write to standard output"},
        {{"--shard", "1/2", "a.json"}, "unknown option '--shard'"},
    };
    for (const auto& [args, message] : bad) {
        SCOPED_TRACE(message);
        try {
            (void)parseMerge(args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}
} // namespace
