// merge: the single process's outputs from shard files, and every refusal, for the engine's
// own model run by the day.

#include "CounterModel.h"

#include "experiment/shards/Merge.h"
#include "experiment/tool/Tool.h"
#include "random/Generator.h"

#include "TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result batch(const std::vector<std::string>& Args)
{
    SetGlobalSeed(0);
    std::ostringstream out, err;
    const int status = RunExperiment(counter::DailyDescription(), Args, out, err, false);
    return {status, out.str(), err.str()};
}

void spill(const std::string& Path, const std::string& Text)
{
    std::ofstream(Path, std::ios::binary) << Text;
}

std::vector<std::string> plus(std::vector<std::string> Args, const std::vector<std::string>& More)
{
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

// Runs the N shards of Args as Prefix + shard-I.json with its table shard-I.csv; returns
// the paths, last first.
std::vector<std::string> runShards(const std::vector<std::string>& Args, std::int64_t N,
                                   const std::string& Prefix)
{
    std::vector<std::string> paths;
    for (std::int64_t i = N; i >= 1; --i) {
        const std::string path = Prefix + "shard-" + std::to_string(i) + ".json";
        const Result r = batch(plus(Args, {"--shard", std::to_string(i) + "/" + std::to_string(N),
                                           "--json", path, "--csv", ShardCsvPath(path)}));
        EXPECT_EQ(r.status, 0) << r.err;
        paths.push_back(path);
    }
    return paths;
}

TEST(Merge, GivesTheSingleProcessOutputsToTheLastBit)
{
    struct Case {
        std::vector<std::string> args;
        std::int64_t shards;
        // What the single process's JSON holds.
        std::string holds = "\"format_version\"";
    };
    const Case cases[] = {
        {{"--replications", "7", "--global-seed", "42"}, 3},
        {{"--replications", "4", "--set", "arrivals.mean=6", "--sweep", "service.servers=1,2"}, 4},
        // Negative gaps taken as 0, and counted.
        {{"--replications", "3", "--days", "2", "--set", "arrivals.distribution=normal", "--set",
          "arrivals.mean=5", "--set", "arrivals.sigma=4"},
         1},
        {{"--replications", "5", "--set", "random.streams=mrg32k3a", "--sweep",
          "service.servers=1,2"},
         2},
        // The question: an objective and its confidence, service levels whose fields the
        // records carry, all pairs.
        {{"--replications", "6", "--sweep", "service.servers=1,2,3", "--objective",
          "minimise wait_mean_t + 3 * service.servers", "--set", "objective.confidence=90", "--set",
          "service_levels.wait.above=[0.5,2]", "--set", "service_levels.wait.percentiles=[50,90]"},
         3,
         "\"all_pairs\""},
        // Replications in which no customer starts: a percentile of no observations.
        {{"--replications", "4", "--set", "arrivals.mean=60000", "--set",
          "service_levels.wait.percentiles=[50]"},
         2,
         "\"wait_p50_t\": null"},
        // The chart figures too, slot profiles included, in two and in four shards.
        {{"--replications", "9", "--days", "2", "--charts", "--sweep", "service.servers=1,2"}, 2},
        {{"--replications", "9", "--days", "2", "--charts", "--sweep", "service.servers=1,2"}, 4},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string dir = ::testing::TempDir() + "merge-" + std::to_string(++k) + "-";
        SCOPED_TRACE(dir);
        const Result single = batch(plus(c.args, {"--seeding", "per-replication", "--json",
                                                  dir + "one.json", "--csv", dir + "one.csv"}));
        ASSERT_EQ(single.status, 0) << single.err;
        const Result merged =
            batch(plus({"merge", "--json", dir + "all.json", "--csv", dir + "all.csv"},
                       runShards(c.args, c.shards, dir)));
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.err, "");
        EXPECT_EQ(without(merged.out, "Wall time: "), without(single.out, "Wall time: "));
        EXPECT_NE(merged.out.find("\nWall time: "), std::string::npos);
        EXPECT_EQ(without(slurp(dir + "all.json"), "\"wall_time_s\": "),
                  without(slurp(dir + "one.json"), "\"wall_time_s\": "));
        EXPECT_EQ(slurp(dir + "all.csv"), slurp(dir + "one.csv"));
        EXPECT_NE(slurp(dir + "one.json").find(c.holds), std::string::npos);
    }
}

TEST(Merge, RefusesAllButOneCompleteExperimentInOneLine)
{
    const std::string dir = ::testing::TempDir() + "refuse-";
    const std::vector<std::string> args = {"--replications", "6"};
    const std::vector<std::string> shards = runShards(args, 3, dir);
    const std::string& s1 = shards[2];
    const std::string& s2 = shards[1];
    const std::string& s3 = shards[0];
    const std::string text = slurp(s2);

    // Shard 2 of other experiments, or edited.
    auto other = [&](const std::string& Name, const std::vector<std::string>& More,
                     std::int64_t Shards = 3) {
        return runShards(plus(args, More), Shards, dir + Name + "-")[Shards - 2];
    };
    auto edited = [&](const std::string& Name, std::string Text, bool Table = true) {
        const std::string path = dir + Name + ".json";
        spill(path, Text);
        if (Table)
            std::filesystem::copy_file(ShardCsvPath(s2), ShardCsvPath(path),
                                       std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    auto replaced = [&](const std::string& From, const std::string& To,
                        std::string t = std::string()) {
        if (t.empty())
            t = text;
        return t.replace(t.find(From), From.size(), To);
    };
    const std::string seed = other("seed", {"--global-seed", "1"});
    const std::string servers = other("servers", {"--set", "service.servers=3"});
    const std::string halves = other("halves", {}, 2);
    const std::string truncated = edited("truncated", text.substr(0, text.size() / 2));
    const std::string version =
        edited("version", replaced("\"format_version\":1,", "\"format_version\":4,"));
    const std::string reordered =
        edited("reordered", replaced("\"replication\":3,", "\"replication\":4,"));
    const std::string negative =
        edited("negative", replaced("\"replication\":3,\"customers\":",
                                    "\"replication\":3,\"customers\":-3,\"x\":"));
    const std::string serverless = edited("serverless", replaced("\"servers\":2", "\"servers\":9"));
    // What no run can produce: more customers served than came, a share of time beyond 1, a
    // nesting no shard file has.
    auto number = [&](const std::string& Key, const std::string& Value,
                      std::string t = std::string()) {
        if (t.empty())
            t = text;
        const std::size_t at = t.find("\"" + Key + "\":") + Key.size() + 3;
        return t.replace(at, t.find_first_of(",}", at) - at, Value);
    };
    const std::string served = edited("served", number("served", "900000"));
    const std::string busy = edited("busy", number("server_util", "[7.5"));
    const std::string negativeBusy = edited("negative-busy", number("server_util", "[-12.5"));
    const std::string deep =
        edited("deep", replaced("\"sweep\":[]", "\"sweep\":" + std::string(150000, '[') +
                                                    std::string(150000, ']')));
    // The experiment with a question (shard 2 of it, and edited), and a question where the
    // format has none.
    const std::vector<std::string> asked =
        runShards(plus(args, {"--objective", "minimise wait_mean_t", "--set",
                              "service_levels.wait.above=[0.5]", "--set",
                              "service_levels.wait.percentiles=[50]"}),
                  3, dir + "asked-");
    const std::string& a1 = asked[2];
    const std::string& a3 = asked[0];
    const std::string askedText = slurp(asked[1]);
    const std::string misnamed =
        edited("misnamed", replaced("\"wait_mean_t\"", "\"wiat_mean_t\"", askedText));
    const std::string untallied =
        edited("untallied", replaced("\"service_levels\":{\"wait\"",
                                     "\"service_levels\":{\"queue\"", askedText));
    const std::string unasked =
        edited("unasked", replaced("\"sweep\":[],", "\"sweep\":[],\"question\":{},"));
    const std::string over = edited("over", number("wait_over_0.5_t", "1000000", askedText));
    const std::string unranked = edited("unranked", number("wait_p50_t", "null", askedText));
    const std::string above = edited("above", number("wait_p50_t", "1e300", askedText));
    // A table whose first row of replication 3 is garbage.
    std::string garbage = slurp(ShardCsvPath(s2));
    const std::size_t rowStart = garbage.find('\n') + 1;
    garbage.replace(rowStart, garbage.find('\n', rowStart) - rowStart, "3,1,garbage,,");
    const std::string garbageTable = edited("garbage", text, false);
    spill(ShardCsvPath(garbageTable), garbage);
    const std::string summary = dir + "summary.json";
    ASSERT_EQ(batch({"--replications", "6", "--json", summary}).status, 0);
    // The table of shard 2 with three rows, and without its last line break.
    const std::string table = slurp(ShardCsvPath(s2));
    std::size_t fourLines = 0;
    for (int i = 0; i < 4; ++i)
        fourLines = table.find('\n', fourLines) + 1;
    const std::string shortTable = edited("short", text, false);
    spill(ShardCsvPath(shortTable), table.substr(0, fourLines));
    const std::string cutTable = edited("cut", text, false);
    spill(ShardCsvPath(cutTable), table.substr(0, table.size() - 1));
    const auto lastLine = std::count(table.begin(), table.end(), '\n');
    const std::string noTable = edited("bare", text, false);
    // The table of shard 2 with field Field (from 0: replication, customer, arrived, started,
    // left) of row Row (from 1) made Value: what the rows give then differs from the record.
    auto rowEdited = [&](const std::string& Name, std::size_t Row, std::size_t Field,
                         const std::function<std::string(const std::string&)>& Value) {
        std::size_t start = 0;
        for (std::size_t k = 0; k < Row; ++k)
            start = table.find('\n', start) + 1;
        for (std::size_t f = 0; f < Field; ++f)
            start = table.find(',', start) + 1;
        const std::size_t end = table.find_first_of(",\n", start);
        std::string changed = table;
        changed.replace(start, end - start, Value(table.substr(start, end - start)));
        const std::string path = edited(Name, text, false);
        spill(ShardCsvPath(path), changed);
        return path;
    };
    auto later = [](const std::string& V) { return std::to_string(std::stoll(V) + 1); };
    // The line of replication 3's last row, after which its figures are compared.
    std::int64_t endOf3 = 1;
    for (std::size_t at = table.find("\n3,"); at != std::string::npos;
         at = table.find("\n3,", at + 1))
        ++endOf3;
    const std::string laterStart = rowEdited("later-start", 3, 3, later);
    const std::string earlierArrival = rowEdited("earlier-arrival", 3, 2, [](const std::string& V) {
        return std::to_string(std::stoll(V) - 1);
    });
    const std::string noStart =
        rowEdited("no-start", 1, 3, [](const std::string&) { return std::string(); });

    struct Case {
        std::vector<std::string> files;
        std::string error;
        bool csv = false;
    };
    const Case cases[] = {
        {{s1, s3}, "shard 2/3 (replications 3 to 4) is missing"},
        {{s2}, "shards 1/3 (replications 1 to 2) and 3/3 (replications 5 to 6) are missing"},
        {{s1, s2, s3, s2}, s2 + ": shard 2/3 (replications 3 to 4) again, after " + s2},
        {{s1, seed, s3}, seed + ": not of the experiment of " + s1 + ": global seed 1, not 0"},
        {{s1, servers, s3},
         servers + ": not of the experiment of " + s1 + ": point 1 service.servers 3, not 2"},
        {{s1, halves, s3}, halves + ": not of the experiment of " + s1 + ": shards 2, not 3"},
        {{s1, truncated, s3}, truncated + ": not a complete shard file: parse error at line "},
        {{s1, version, s3},
         version + ": unknown shard format version 4 (this counter reads versions 1 to 3)"},
        {{s1, asked[1], s3},
         asked[1] + ": not of the experiment of " + s1 +
             ": question {\"objective\":{\"minimise\":\"wait_mean_t\"},\"service_levels\":{"
             "\"wait\":{\"above\":[0.5],\"percentiles\":[50.0]}}}, not {}"},
        {{a1, misnamed, a3},
         misnamed + ": \"question\" objective.minimise=\"wiat_mean_t\": unknown name "
                    "'wiat_mean_t' in the objective wiat_mean_t: it is neither a figure of the "
                    "summary nor a numeric parameter"},
        {{a1, untallied, a3},
         untallied + ": \"question\" service_levels.queue.above=[0.5]: service_levels.queue: no "
                     "tally figure of that name (the tallies: wait)"},
        {{s1, unasked, s3}, unasked + ": unknown key \"question\""},
        {{a1, over, a3},
         over + ": point 1, record 1: figure \"wait\": \"wait_over_0.5_t\" counts more "
                "observations than it has"},
        {{a1, unranked, a3},
         unranked +
             ": point 1, record 1: figure \"wait\": \"wait_p50_t\" has no value, but observations"},
        {{a1, above, a3},
         above + ": point 1, record 1: figure \"wait\": \"wait_p50_t\" lies above the maximum"},
        {{s1, reordered, s3},
         reordered + ": point 1: the records must be replications 3 to 4 of shard 2/3 in order"},
        {{s1, served, s3}, served + ": point 1, replication 3: more customers served than came"},
        {{s1, busy, s3},
         busy + ": point 1, record 1: \"server_util\" is a share of time, from 0 to 1, got 7.5"},
        {{s1, negativeBusy, s3},
         negativeBusy + ": point 1, record 1: \"server_util\" is a share of time, from 0 to 1, "
                        "got -12.5"},
        {{s1, deep, s3}, deep + ": nested deeper than 64 levels"},
        {{s1, garbageTable, s3},
         ShardCsvPath(garbageTable) + ":2: replication 3, row 1: arrived must be an integer, "
                                      "got 'garbage'",
         true},
        {{s1, negative, s3},
         negative + ": point 1, record 1: \"customers\" must be an integer "
                    "from 0 to 9223372036854775807, got -3"},
        {{s1, serverless, s3},
         serverless + ": point 1 scenario service.servers=9: service.servers must be an "
                      "integer from 1 to 4, got 9"},
        {{s1, summary, s3},
         summary + ": not a shard file of counter (no \"format\": \"counter shard\")"},
        {{s1, dir + "absent.json", s3},
         dir + "absent.json: cannot read: No such file or directory"},
        {{s1, shortTable, s3}, ShardCsvPath(shortTable) + ":5: expected row 4 of ", true},
        {{s1, cutTable, s3},
         ShardCsvPath(cutTable) + ":" + std::to_string(lastLine) +
             ": the table ends in the middle of a row",
         true},
        {{s1, noTable, s3},
         ShardCsvPath(noTable) + ": cannot read the shard's table (--csv)",
         true},
        // Rows whose values the record's figures do not give: a wait begun later, a customer
        // come earlier, a service begun with no start.
        {{s1, laterStart, s3},
         ShardCsvPath(laterStart) + ":" + std::to_string(endOf3) +
             ": replication 3: the rows give wait_sum_t",
         true},
        {{s1, earlierArrival, s3},
         ShardCsvPath(earlierArrival) + ":" + std::to_string(endOf3) +
             ": replication 3: the rows give wait_sum_t",
         true},
        {{s1, noStart, s3},
         ShardCsvPath(noStart) + ":2: replication 3, row 1: left is set, but started before it "
                                 "is empty",
         true},
    };
    std::filesystem::remove(dir + "never.json"); // left by an earlier run that failed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> call = {"merge", "--json", dir + "never.json"};
        if (c.csv)
            call = plus(call, {"--csv", dir + "never.csv"});
        const Result r = batch(plus(call, c.files));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("counter merge: " + c.error, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(OnlyFiles(::testing::TempDir(), "refuse-never.").empty());
    }
}

} // namespace
