// The engine against a model of its own (CounterModel.h): parameters of every type, figures
// of every kind, sweeps, shards and merge, checkpoints, as its tool runs them in process.

#include "CounterModel.h"

#include "experiment/shards/Merge.h"
#include "experiment/tool/Tool.h"
#include "random/Generator.h"

#include "TextFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

// What one in-process run leaves behind: the exit status and the text of both streams.
struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run(const std::vector<std::string>& Args)
{
    // The global seed is state of the process, and an earlier run or test may have moved it.
    // Resetting it makes equal arguments give equal results, and puts "global seed 0" in the
    // summary.
    SetGlobalSeed(0);
    std::ostringstream out, err;
    const int status = RunExperiment(counter::Description(), Args, out, err, false);
    return {status, out.str(), err.str()};
}

std::vector<std::string> plus(std::vector<std::string> Args, const std::vector<std::string>& More)
{
    // Args is a copy, so a caller can extend the same base list several times.
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

std::string temp(const std::string& Name)
{
    // A prefix for file names; callers append more to it, as in "engine-merge-1-" followed by
    // "one.json".
    return ::testing::TempDir() + "engine-" + Name;
}

TEST(Engine, ParametersOfEveryTypeArePrintedSetAndReadBack)
{
    const Result standard = run({"--print-scenario"});
    ASSERT_EQ(standard.status, 0) << standard.err;
    EXPECT_EQ(standard.out, "# Counter scenario: every key with the value in effect; times in "
                            "model time units.\n"
                            "# Distributions: exponential, erlang, gamma, normal, uniform, "
                            "beta, linear.\n"
                            "\n[arrivals]\ndistribution = \"exponential\"\nmean = 5\n"
                            "\n[service]\ntime = 3\nservers = 2\norder = \"fifo\"\nextra = [0]\n"
                            "\n[random]\nstreams = \"standard\"\n");
    // One change for each type: a choice, real numbers, an integer and an array. The choice of
    // distribution also decides which keys exist: uniform prints low and high, and the mean of the
    // exponential goes.
    const std::vector<std::string> sets = {"--set", "arrivals.distribution=uniform",
                                           "--set", "arrivals.low=1",
                                           "--set", "arrivals.high=2.5",
                                           "--set", "service.time=0.5",
                                           "--set", "service.servers=4",
                                           "--set", "service.order=lifo",
                                           "--set", "service.extra=[1, 0.25]"};
    const Result set = run(plus(sets, {"--print-scenario"}));
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("[arrivals]\ndistribution = \"uniform\"\nlow = 1\nhigh = 2.5\n"),
              std::string::npos);
    EXPECT_NE(set.out.find("[service]\ntime = 0.5\nservers = 4\norder = \"lifo\"\n"
                           "extra = [1, 0.25]\n"),
              std::string::npos);
    // The printed scenario reads back to itself.
    const std::string file = temp("scenario.toml");
    std::ofstream(file) << set.out;
    // Comparing the whole text catches any key that is printed in a form the reader takes
    // differently, as well as any that is lost.
    EXPECT_EQ(run({"--scenario", file, "--print-scenario"}).out, set.out);
    // And so does a question, whatever its texts hold.
    const Result asked = run({"--set", "objective.maximise=\"served\"", "--set",
                              R"(objective.caption="a \"b\"\tc\nd\u007F\\")", "--set",
                              "service_levels.wait.above=[1, 2.5]", "--print-scenario"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    // The raw string above hands the escapes to the TOML reader untouched. On printing, quotes,
    // the backslash, the newline and U+007F must be escaped again, since a basic TOML string
    // cannot hold them bare; a tab may stand as it is, and does.
    EXPECT_NE(asked.out.find("\n[objective]\nmaximise = \"served\"\n"
                             "caption = \"a \\\"b\\\"\tc\\nd\\u007F\\\\\"\n"
                             "\n[service_levels]\nwait = { above = [1, 2.5] }\n"),
              std::string::npos)
        << asked.out;
    std::ofstream(temp("question.toml")) << asked.out;
    EXPECT_EQ(run({"--scenario", temp("question.toml"), "--print-scenario"}).out, asked.out);
    // Only the changes head the summary.
    const Result summary = run(plus(sets, {"--replications", "2"}));
    EXPECT_NE(summary.out.find("\nScenario: arrivals.distribution = \"uniform\", arrivals.low = 1, "
                               "arrivals.high = 2.5, service.time = 0.5, service.servers = 4, "
                               "service.order = \"lifo\", service.extra = [1, 0.25]\n"),
              std::string::npos)
        << summary.out;
}

TEST(Engine, EveryRuleOfAParameterIsOneLineNamingThePlace)
{
    // The mean of 0.001 is above 0 and still refused: an exponential draw reaches 0.005 with
    // probability exp(-5), about 0.0067, which is below 1 in 100. A bad sweep value is quoted
    // alone, as service.servers=9, but an unknown key is quoted with its whole list.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--set", "service.time=0"},
         "--set service.time=0: service.time must be a number > 0 and at most 100, got 0"},
        {{"--set", "service.servers=5"},
         "--set service.servers=5: service.servers must be an integer from 1 to 4, got 5"},
        {{"--set", "service.servers=1.5"},
         "--set service.servers=1.5: service.servers must be an integer from 1 to 4, got 1.5"},
        {{"--set", "service.order=random"},
         "--set service.order=random: service.order must be one of fifo, lifo, got random"},
        {{"--set", "service.extra=[1,11]"},
         "--set service.extra=[1,11]: service.extra must be an array of numbers from 0 to 10, "
         "got [1,11]"},
        {{"--set", "service.extra=3"},
         "--set service.extra=3: service.extra must be an array of numbers from 0 to 10, got 3"},
        {{"--set", "arrivals.mean=0.001"},
         "--set arrivals.mean=0.001: arrivals: fewer than 1 draw in 100 reaches half a time unit "
         "(0.005), so the clock could stand still"},
        {{"--set", "arrivals.distribution=erlang"},
         "--set arrivals.distribution=erlang: the erlang distribution of arrivals needs "
         "arrivals.phases"},
        {{"--set", "arrivals.mean_s=4"}, "--set arrivals.mean_s=4: unknown key 'arrivals.mean_s'"},
        {{"--set", "random.streams=fast"},
         "--set random.streams=fast: random.streams must be one of standard, mrg32k3a, got fast"},
        {{"--sweep", "service.servers=1,9"},
         "--sweep service.servers=9: service.servers must be an integer from 1 to 4, got 9"},
        {{"--sweep", "service.weight=1,2"},
         "--sweep service.weight=1,2: unknown key 'service.weight'"},
    };
    // The match is exact, so a second line on the error stream would fail too. Status 2 and an
    // empty output stream show that nothing ran before the refusal.
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "counter: " + message + "\n");
    }
}

TEST(Engine, FiguresOfEveryKindReachTheSummaryAndTheJson)
{
    const Result table = run({"--replications", "3"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream lines(table.out);
    std::string first, blank, header;
    // The heading is followed by an empty line, which has to be read past to reach the column
    // names.
    std::getline(lines, first);
    std::getline(lines, blank);
    std::getline(lines, header);
    EXPECT_EQ(first, "Counter: 3 replications of 200 time units after a warm-up of 20, global "
                     "seed 0 at start; times in model time units");
    EXPECT_EQ(header, "replication  customers  served  wait_mean_t  wait_max_t  queue_mean  "
                      "queue_max  server1_util  server2_util");

    const Result json = run({"--replications", "3", "--json", "-"});
    const Json j = Json::parse(json.out);
    EXPECT_EQ(j["length"], 200.0);
    EXPECT_EQ(j["warm_up"], 20.0);
    const Json& record = j["per_replication"][0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    // The order of the keys can be checked because ordered_json keeps them as they came; plain
    // nlohmann::json would sort them by name. The utilisation becomes one key for each server, and
    // the standard scenario has two.
    EXPECT_EQ(keys, (std::vector<std::string>{"replication", "customers", "served", "wait_mean_t",
                                              "wait_max_t", "queue_mean", "queue_max",
                                              "server1_util", "server2_util"}));
    EXPECT_TRUE(record["customers"].is_number_integer());
    // These bounds hold whatever numbers are drawn: a mean over time cannot exceed the maximum.
    EXPECT_GE(record["queue_max"].get<double>(), record["queue_mean"].get<double>());
    EXPECT_LE(record["server2_util"].get<double>(), record["server1_util"].get<double>());

    // A distribution that draws negative gaps: their count is shown where it can be.
    const Result normal =
        run({"--replications", "2", "--set", "arrivals.distribution=normal", "--set",
             "arrivals.mean=2", "--set", "arrivals.sigma=3", "--json", "-"});
    ASSERT_EQ(normal.status, 0) << normal.err;
    // With mean 2 and sigma 3 about a quarter of the draws fall below 0, so even a single
    // replication is practically certain to have some.
    EXPECT_GT(Json::parse(normal.out)["per_replication"][0]["cut_gaps"].get<int>(), 0);
    const Result cuts = run({"--replications", "2", "--set", "arrivals.distribution=normal",
                             "--set", "arrivals.mean=2", "--set", "arrivals.sigma=3"});
    EXPECT_NE(cuts.out.find("\nNegative draws taken as 0: "), std::string::npos);
    // The first table used exponential gaps, which are never negative, so the line must be absent
    // there.
    EXPECT_EQ(table.out.find("Negative draws"), std::string::npos);
}

TEST(Engine, ASweepSeesTheSameArrivalsAtEveryPoint)
{
    const Result r = run({"--replications", "4", "--warm-up", "0", "--sweep", "service.servers=1,2",
                          "--sweep", "service.order=fifo,lifo", "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    // Two server counts times two orders. The first key varies slowest: points 0 and 1 have one
    // server, points 2 and 3 have two.
    ASSERT_EQ(j["points"].size(), 4u);
    // Starts at 1 because the differences are taken against point 0. A mean of 0 alone could come
    // from differences that cancel out; with the lower confidence limit at 0 as well, the number
    // of customers must agree in every single replication.
    for (std::size_t p = 1; p < 4; ++p) {
        const Json& paired = j["points"][p]["paired_difference"];
        EXPECT_EQ(paired["customers"]["mean"], 0.0) << p;
        EXPECT_EQ(paired["customers"]["ci95_low"], 0.0) << p;
    }
    // With one server there is no second one to report, so the key stays and its value is null.
    EXPECT_TRUE(j["points"][0]["per_replication"][0]["server2_util"].is_null());
    // Point 2 differs from point 0 only by its second server, so the customers must wait less on
    // average.
    EXPECT_LT(j["points"][2]["paired_difference"]["wait_mean_t"]["mean"].get<double>(), 0.0);
}

// Runs the N shards of Args into Dir; the paths, last first.
std::vector<std::string> shards(const std::vector<std::string>& Args, int N, const std::string& Dir)
{
    std::vector<std::string> paths;
    // Counting down hands the shards to merge in reverse, so the tests below also show that merge
    // does not rely on the order of its arguments. It also makes the first path that of shard N.
    for (int i = N; i >= 1; --i) {
        const std::string path = Dir + "shard-" + std::to_string(i) + ".json";
        // The CSV goes to the path ShardCsvPath derives from the JSON path, so that merge can find
        // the rows when given only the JSON file.
        const Result r = run(plus(Args, {"--shard", std::to_string(i) + "/" + std::to_string(N),
                                         "--json", path, "--csv", ShardCsvPath(path)}));
        EXPECT_EQ(r.status, 0) << r.err;
        paths.push_back(path);
    }
    return paths;
}

TEST(Engine, ShardsMergeIntoTheOneProcessOutputs)
{
    // The first experiment merges several points. The second draws negative gaps, so their count
    // has to come through the merge as well.
    const std::vector<std::vector<std::string>> experiments = {
        {"--replications", "5", "--sweep", "service.servers=1,3"},
        {"--replications", "4", "--warm-up", "0", "--set", "arrivals.distribution=normal", "--set",
         "arrivals.mean=2", "--set", "arrivals.sigma=3"},
    };
    int k = 0;
    for (const auto& args : experiments) {
        const std::string dir = temp("merge-" + std::to_string(++k) + "-");
        SCOPED_TRACE(dir);
        // Shards seed each replication separately, so the single run must be told to do the same;
        // otherwise it would draw other numbers and nothing could match.
        const Result one = run(plus(args, {"--seeding", "per-replication", "--json",
                                           dir + "one.json", "--csv", dir + "one.csv"}));
        ASSERT_EQ(one.status, 0) << one.err;
        const Result merged = run(plus(
            {"merge", "--json", dir + "all.json", "--csv", dir + "all.csv"}, shards(args, 2, dir)));
        ASSERT_EQ(merged.status, 0) << merged.err;
        // Only the wall time may differ between the two ways of running, so it is left out on both
        // sides. The CSV holds no time and is compared byte for byte.
        EXPECT_EQ(without(merged.out, "Wall time"), without(one.out, "Wall time"));
        EXPECT_EQ(without(slurp(dir + "all.json"), "wall_time_s"),
                  without(slurp(dir + "one.json"), "wall_time_s"));
        EXPECT_EQ(slurp(dir + "all.csv"), slurp(dir + "one.csv"));
    }
}

TEST(Engine, MergeRefusesRecordsAndRowsNoRunCanGive)
{
    const std::string dir = temp("refuse-");
    const std::vector<std::string> args = {"--replications", "4", "--warm-up", "0"};
    const auto paths = shards(args, 2, dir);
    // The paths come last first, so this is shard 2 of 2, which holds replications 3 and 4;
    // paths[1] is shard 1 and stays unchanged.
    const std::string& second = paths[0];
    const std::string text = slurp(second);
    // Writes a copy of shard 2 with one value replaced, and returns its path. Only the first place
    // where Key occurs is changed, which is in the first record of point 1. Key has to occur in
    // the file.
    auto edited = [&](const std::string& Name, const std::string& Key, const std::string& Value,
                      bool Table) {
        std::string t = text;
        // The 3 stands for the two quotes and the colon around the key, so at is the first
        // character of the value. For "served": that is 9 characters on from the opening quote.
        const std::size_t at = t.find("\"" + Key + "\":") + Key.size() + 3;
        // An array ends with its closing bracket, which is replaced too; any other value ends
        // before the next comma or brace. Stopping at a comma inside an array would leave half of
        // it behind.
        const std::size_t end = t[at] == '[' ? t.find(']', at) + 1 : t.find_first_of(",}", at);
        t.replace(at, end - at, Value);
        const std::string path = dir + Name + ".json";
        std::ofstream(path) << t;
        // The untouched rows go next to the edited records, so the edit is the only thing wrong
        // with the pair.
        if (Table)
            std::filesystem::copy_file(ShardCsvPath(second), ShardCsvPath(path),
                                       std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    // Each edit breaks a different check: more served than came, a share above 1, and a count of 0
    // beside a sum and maximum that are not. The fourth, 1000 customers, is possible in itself and
    // is only found out by the rows, so its message names the CSV file.
    const std::string served = edited("served", "served", "100000", true);
    const std::string busy = edited("busy", "server_util", "[1.5,0.5]", true);
    const std::string tally = edited("tally", "wait_count", "0", true);
    const std::string rows = edited("rows", "customers", "1000", true);
    // Replication 3 and record 1 are the same record: shard 2 of 4 replications starts with number
    // 3.
    const std::pair<std::string, std::string> cases[] = {
        {served, served + ": point 1, replication 3: more customers served than came"},
        {busy,
         busy + ": point 1, record 1: \"server_util\" is a share of time, from 0 to 1, got 1.5"},
        {tally, tally + ": point 1, record 1: figure \"wait\": a count, sum and maximum no "
                        "observations can have"},
        {rows, ShardCsvPath(rows) + ":"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(message);
        const Result r = run({"merge", "--csv", dir + "never.csv", paths[1], file});
        EXPECT_EQ(r.status, 2);
        // Only the start is compared, because the text after it can depend on the numbers drawn,
        // as in the row that was expected.
        EXPECT_EQ(r.err.rfind("counter merge: " + message, 0), 0u) << r.err;
        if (file == rows) {
            EXPECT_NE(r.err.find(": expected row "), std::string::npos) << r.err;
        }
        // A refused merge must leave no output, not even in the last case, where the fault only
        // shows while the rows are compared. The file never exists, so the check holds afresh for
        // each case.
        EXPECT_FALSE(std::filesystem::exists(dir + "never.csv"));
    }
}

TEST(Engine, AResumedReplicationEndsAsTheWholeRun)
{
    const std::string dir = temp("checkpoint-");
    // Joins the summary and both files into one string, so that a single comparison covers all
    // outputs. Each call overwrites the same two files and reads them before it returns.
    auto outputs = [&](std::vector<std::string> Args) {
        Args.insert(Args.end(), {"--csv", dir + "csv", "--json", dir + "json"});
        const Result r = run(Args);
        EXPECT_EQ(r.status, 0) << r.err;
        return without(r.out, "Wall time") + slurp(dir + "csv") +
               without(slurp(dir + "json"), "wall_time_s");
    };
    const std::vector<std::string> args = {"--set", "service.servers=1", "--set",
                                           "service.extra=[0,2]"};
    const std::string whole = outputs(args);
    // Before and after the end of the warm-up (20).
    for (const char* at : {"0", "7.5", "20", "150"}) {
        SCOPED_TRACE(at);
        // Saving a checkpoint must not disturb the run that saves it, so this output is compared
        // as well as the resumed one.
        EXPECT_EQ(outputs(plus(args, {"--checkpoint-at", at, "--checkpoint", dir + "saved"})),
                  whole);
        // The scenario is not given again: the resumed run has to take the server count and the
        // extra times from the checkpoint.
        EXPECT_EQ(outputs({"--resume", dir + "saved"}), whole);
    }
    // The CSV left by the last call above serves as a file that exists but is no checkpoint.
    const Result bad = run({"--resume", dir + "csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "counter: " + dir + "csv: not a Rendova checkpoint\n");
}

} // namespace
