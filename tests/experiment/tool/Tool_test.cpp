// A model's experiment tool end to end, in process, for the engine's own model run by the day:
// outputs, their formats, errors and exit codes.

#include "CounterModel.h"

#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Seeding.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/tool/Options.h"
#include "experiment/tool/Tool.h"
#include "random/Generator.h"

#include "ToolRuns.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using Json = nlohmann::json;

// The counter, run by the day.
const ModelDescription& model()
{
    return counter::DailyDescription();
}

// The records' layout of the counter's standard scenario.
RecordLayout standardLayout()
{
    const Scenario values(WithEngineParameters(model().Parameters));
    return RecordLayout(model().Figures, MaxUnits(model().Figures, {&values}));
}

// Runs the tool from the shared generator's state Seed (program start's is 0).
Result batch(const std::vector<std::string>& Args, std::uint32_t Seed = 0, bool Progress = false)
{
    return RunTool(model(), Args, Seed, Progress);
}

TEST(Tool, JsonCarriesTheSameSummaryAndReadsBackExactly)
{
    const std::string csv = ::testing::TempDir() + "tool-rows.csv";
    const Result r = batch({"--replications", "3", "--json", "-", "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Counter:"), std::string::npos);
    const Json j = Json::parse(r.out);
    // Laid out as the library lays out the whole: written a piece at a time, the same text.
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);
    EXPECT_EQ(j["format_version"], 1);
    EXPECT_EQ(j["days"], 1);
    EXPECT_EQ(j["replications"], 3);
    EXPECT_EQ(j["global_seed"], 0);
    EXPECT_EQ(j["seeding"], "consecutive");
    EXPECT_EQ(j["scenario"]["service"]["servers"], 2);
    EXPECT_EQ(j["scenario"]["arrivals"]["distribution"], "exponential");
    const Json& first = j["per_replication"][0];
    EXPECT_EQ(first["replication"], 1);
    EXPECT_TRUE(first["customers"].is_number_integer());
    // Without a warm-up every customer of the replication has a row in the table.
    const std::string table = slurp(csv);
    for (int rep = 0; rep < 3; ++rep)
        EXPECT_EQ(j["per_replication"][rep]["customers"],
                  rowsOf(table, std::to_string(rep + 1)).size());
    EXPECT_NE(first["customers"], j["per_replication"][1]["customers"]);
    EXPECT_FALSE(first.contains("cut_gaps")); // no normal distribution

    // Every number is the double the summary computed, to the last bit: the figures
    // across replications are recomputed from the per-replication ones.
    for (const Metric& m : Metrics(model().Figures, standardLayout())) {
        SCOPED_TRACE(m.Key);
        std::vector<double> column;
        for (const Json& rep : j["per_replication"])
            column.push_back(rep[m.Key].get<double>());
        const MeanInterval s = Summarize(column);
        EXPECT_EQ(j["across"][m.Key]["mean"].get<double>(), s.Mean);
        EXPECT_EQ(j["across"][m.Key]["ci95_low"].get<double>(), s.Mean - s.HalfWidth);
    }

    const Json one = Json::parse(batch({"--json", "-"}).out);
    EXPECT_EQ(one["across"]["customers"]["mean"], first["customers"].get<double>());
    EXPECT_TRUE(one["across"]["customers"]["ci95_low"].is_null());
}

// The table of one replication run alone from the shared generator as it stands.
std::string rowsAlone(std::int64_t Replication)
{
    const Scenario values(WithEngineParameters(model().Parameters));
    RunPlan plan;
    plan.Model = &model();
    plan.Horizon = static_cast<tSimTime>(model().Run.UnitsPerLength);
    plan.WriteRow = &WriteCsvRow;
    return RunReplication(plan, values, standardLayout(), {1, Replication, ""}, nullptr, nullptr)
        .Rows;
}

TEST(Tool, PerReplicationSeedingStartsEachReplicationFromItsOwnSeed)
{
    // Replication r is the day that starts from ReplicationSeed(global seed, r), whatever
    // ran before it.
    const Result r = batch({"--seeding", "per-replication", "--global-seed", "77", "--replications",
                            "3", "--csv", "-"},
                           12345);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int rep = 1; rep <= 3; ++rep) {
        SCOPED_TRACE(rep);
        SetGlobalSeed(ReplicationSeed(77, rep));
        EXPECT_EQ(rowsOf(r.out, std::to_string(rep)), rowsOf(rowsAlone(rep), std::to_string(rep)));
    }
    // Without a global seed, the shared generator's state at the start is the global seed.
    EXPECT_EQ(batch({"--seeding", "per-replication", "--replications", "3", "--csv", "-"}, 77).out,
              r.out);
    EXPECT_NE(rowsOf(r.out, "1"), rowsOf(batch({"--csv", "-"}, 77).out, "1"));
}

TEST(Tool, ASweepPrintsAPointALineAndThePairedDifferences)
{
    const std::vector<std::string> sweep = {"--replications",  "4",       "--set",
                                            "arrivals.mean=6", "--sweep", "service.servers=1,2"};
    std::vector<std::string> args = sweep;
    args.insert(args.end(), {"--json", "-"});
    const Result r = batch(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);
    EXPECT_EQ(j["seeding"], "per-replication");
    EXPECT_EQ(j["sweep"], Json::array({"service.servers"}));
    ASSERT_EQ(j["points"].size(), 2u);
    const Json& p1 = j["points"][0];
    const Json& p2 = j["points"][1];
    EXPECT_EQ(p1["values"]["service.servers"], 1);
    EXPECT_EQ(p2["values"]["service.servers"], 2);
    EXPECT_EQ(p2["scenario"]["arrivals"]["mean"], 6.0);
    EXPECT_FALSE(p1.contains("paired_difference"));
    EXPECT_TRUE(p1["per_replication"][0]["server2_util"].is_null());
    // The paired difference is the mean of the differences replication by replication.
    std::vector<double> base, other;
    for (int rep = 0; rep < 4; ++rep) {
        base.push_back(p1["per_replication"][rep]["wait_mean_t"].get<double>());
        other.push_back(p2["per_replication"][rep]["wait_mean_t"].get<double>());
    }
    const MeanInterval d = PairedDifference(base, other);
    EXPECT_EQ(p2["paired_difference"]["wait_mean_t"]["mean"].get<double>(), d.Mean);
    EXPECT_EQ(p2["paired_difference"]["wait_mean_t"]["ci95_high"].get<double>(),
              d.Mean + d.HalfWidth);
    EXPECT_LT(d.Mean, 0.0); // a second server shortens the wait
    // The same arrivals at both points: no difference at all.
    EXPECT_EQ(p2["paired_difference"]["customers"]["mean"], 0.0);
    EXPECT_EQ(p2["paired_difference"]["customers"]["ci95_low"], 0.0);

    const auto all = lines(batch(sweep).out);
    EXPECT_EQ(all[0], "Counter sweep: 2 points of 4 replications of 1 day, global seed 0, seeding "
                      "per replication; times in model time units");
    EXPECT_EQ(all[1], "Scenario: arrivals.mean = 6");
    EXPECT_EQ(all[3], "At each point: mean ± half-width of the 95% confidence interval "
                      "(t distribution, 3 d.f.)");
    EXPECT_EQ(all[4].rfind("point  service.servers  ", 0), 0u);
    EXPECT_LT(all[4].find("server1_util"), all[4].find("server2_util"));
    EXPECT_EQ(all[5].rfind("    1                1  ", 0), 0u);
    EXPECT_EQ(all[6].rfind("    2                2  ", 0), 0u);
    EXPECT_EQ(all[8].rfind("Paired difference to point 1", 0), 0u);
    EXPECT_EQ(all[10].rfind("    2                2", 0), 0u);
    EXPECT_NE(all[10].find("  0.0 ± 0.0  "), std::string::npos) << all[10];
    EXPECT_EQ(all[5].substr(all[5].size() - 3), "  -"); // no second server at point 1
}

TEST(Tool, SweepsFormTheFullGridAndRefuseBadPointsBeforeRunning)
{
    const Result grid =
        batch({"--sweep", "service.time=2,3", "--sweep", "service.servers=1,2,3", "--csv", "-"});
    ASSERT_EQ(grid.status, 0) << grid.err;
    std::vector<std::string> points;
    for (const std::string& line : lines(grid.out)) {
        const auto f = field(line);
        const std::string p = f[0] + "," + f[1] + "," + f[2];
        if (points.empty() || points.back() != p)
            points.push_back(p);
    }
    EXPECT_EQ(points, (std::vector<std::string>{"point,service.time,service.servers", "1,2,1",
                                                "2,2,2", "3,2,3", "4,3,1", "5,3,2", "6,3,3"}));

    const Result bad = batch({"--sweep", "service.servers=2,9", "--csv", "-"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "counter: --sweep service.servers=9: service.servers must be an integer "
                       "from 1 to 4, got 9\n");
    const Result consecutive =
        batch({"--sweep", "service.servers=1,2", "--seeding", "consecutive"});
    EXPECT_EQ(consecutive.status, 2);
}

TEST(Tool, FilesAreWrittenAndTheSummaryStaysOnStandardOutput)
{
    const std::string dir = ::testing::TempDir();
    const Result r =
        batch({"--csv", dir + "b.csv", "--json", dir + "b.json", "--trace", dir + "b.trace"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Counter: 1 replication of 1 day", 0), 0u);
    EXPECT_EQ(slurp(dir + "b.csv"), batch({"--csv", "-"}).out);
    EXPECT_EQ(Json::parse(slurp(dir + "b.json"))["days"], 1);
    // Each file was written under NAME.part and renamed when complete.
    EXPECT_FALSE(std::ifstream(dir + "b.csv.part"));
    EXPECT_EQ(slurp(dir + "b.trace").rfind("# replication 1\n", 0), 0u);
    EXPECT_EQ(slurp(dir + "b.trace"), batch({"--trace", "-"}).out);
}

// RENDOVA_REPORT names Program (set) while it lives.
class ReportProgram {
public:
    explicit ReportProgram(const char* Program) { setenv("RENDOVA_REPORT", Program, 1); }
    ~ReportProgram() { unsetenv("RENDOVA_REPORT"); }
};

TEST(Tool, AReportGetsTheChartFiguresOfEveryPointAndChangesNoOtherOutput)
{
    const std::string top = ::testing::TempDir() + "report";
    std::filesystem::remove_all(top);
    const std::string dir = top + "/nested";
    const ReportProgram drawsNothing("/bin/true");
    const std::vector<std::string> sweep = {"--replications",      "3",     "--sweep",
                                            "service.servers=1,2", "--csv", "-"};
    std::vector<std::string> args = sweep;
    args.insert(args.end(), {"--report", dir});
    const Result r = batch(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, batch(sweep).out);
    // The report program gets the summary with the chart figures of every point.
    const Json j = Json::parse(slurp(dir + "/summary.json"));
    ASSERT_EQ(j["points"].size(), 2u);
    EXPECT_EQ(j["report"]["summary_title"], "Counter");
    // Each wait is counted once in its point's histogram: as many as the table's rows with
    // the start of a service.
    std::map<std::string, std::int64_t> started;
    for (const std::string& line : lines(r.out))
        if (const auto f = field(line); f[0] != "point" && !f[5].empty())
            ++started[f[0]];
    for (std::size_t p = 0; p < 2; ++p) {
        const Json& point = j["points"][p];
        const Json& histogram = point["charts"]["histograms"][0];
        EXPECT_EQ(histogram["figure"], "wait");
        std::int64_t counted = 0;
        for (const Json& c : histogram["counts"])
            counted += c.get<std::int64_t>();
        EXPECT_EQ(counted, started[std::to_string(p + 1)]);
        const Json& queue = point["charts"]["profiles"][0];
        EXPECT_EQ(queue["figure"], "queue");
        EXPECT_EQ(queue["slots"].size(), 10u);
        EXPECT_EQ(queue["slots"][0][0], 3); // every replication has the first slot
    }
}

TEST(Tool, AReportThatCannotBeWrittenIsAnError)
{
    const std::string file = ::testing::TempDir() + "not-a-dir";
    std::ofstream(file) << "x";
    const std::string dir = ::testing::TempDir() + "r";
    struct Case {
        std::vector<std::string> args;
        const char* program;
        int status;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--report", file},
         "/bin/true",
         2,
         "counter: cannot write '" + file + "' for --report: Not a directory"},
        {{"--report", dir},
         "/bin/false",
         1,
         "counter: /bin/false could not draw the report in '" + dir + "' (exit status 1)"},
        {{"--report", dir},
         "/nonexistent/rendova-report",
         1,
         "counter: cannot start /nonexistent/rendova-report: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const ReportProgram program(c.program);
        const Result r = batch(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    }
}

TEST(Tool, ABadScenarioIsOneLineAndStartsNothing)
{
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "bad.toml";
    std::ofstream(file) << "[service]\ntime = -40\n";
    const Result r = batch({"--scenario", file, "--csv", dir + "never.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "counter: " + file +
                         ":2:8: service.time must be a number > 0 and at most 100, got -40\n");
    EXPECT_FALSE(std::ifstream(dir + "never.csv"));
    const Result set = batch({"--set", "service.servers=9", "--print-scenario"});
    EXPECT_EQ(set.status, 2);
    EXPECT_EQ(set.err, "counter: --set service.servers=9: service.servers must be an integer from "
                       "1 to 4, got 9\n");
}

TEST(Tool, BadCommandLinesExitWithStatusTwoAndOneLine)
{
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{"--days", "0"},
         "counter: --days: invalid value '0' (expected an integer from 1 to 1000000); see "
         "counter --help"},
        {{"--bogus"}, "counter: unknown option '--bogus'; see counter --help"},
        {{"merge", "--bogus", "x"},
         "counter merge: unknown option '--bogus'; see counter merge --help"},
        {{"--csv", "/nonexistent-dir/x.csv"},
         "counter: cannot write '/nonexistent-dir/x.csv' for --csv: No such file or "
         "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result r = batch(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.line) + "\n");
    }
    const Result help = batch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, UsageText(model()));
    EXPECT_EQ(help.err, "");
}

TEST(Tool, OutputsThatCannotBeWrittenAsAskedAreRefusedBeforeTheRun)
{
    const std::string dir = ::testing::TempDir() + "outputs";
    std::filesystem::create_directories(dir);
    const std::string same = dir + "/same.out";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--csv", same, "--json", same},
         2,
         "counter: --csv and --json name the same file '" + same + "'"},
        {{"--trace", same, "--json", dir + "/../outputs/same.out"},
         2,
         "counter: --json and --trace name the same file '" + same + "'"},
        {{"--csv", dir}, 2, "counter: cannot write '" + dir + "' for --csv: Is a directory"},
        {{"--checkpoint-at", "5", "--checkpoint", dir},
         2,
         "counter: cannot write '" + dir + "' for --checkpoint: Is a directory"},
        // Written in place, never replaced by a rename.
        {{"--csv", "/dev/null", "--json", "/dev/null"},
         2,
         "counter: --csv and --json name the same file '/dev/null'"},
        {{"--csv", "/dev/null"},
         0,
         "Counter: 1 replication of 1 day, global seed 0 at start; times in model time units"},
        {{"--checkpoint-at", "5", "--checkpoint", "/dev/null"},
         0,
         "Counter: 1 replication of 1 day, global seed 0 at start; times in model time units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const Result r = batch(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string& shown = c.status == 0 ? r.out : r.err;
        EXPECT_EQ(shown.substr(0, shown.find('\n')), c.firstLine);
        EXPECT_FALSE(std::filesystem::exists(same));
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_FALSE(std::filesystem::exists("/dev/null.part"));
}

TEST(Tool, AGridTooLargeIsRefusedFromItsSizeAlone)
{
    std::string values = "0";
    for (int v = 1; v < 1100; ++v) {
        values += ',';
        values += std::to_string(v);
    }
    const Result r =
        batch({"--sweep", "service.time=" + values, "--sweep", "arrivals.mean=" + values});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "counter: a sweep of 1210000 points of 1 replications exceeds 1000000 "
              "replications in all");
}

// A stream buffer that fails after Limit characters.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t Limit) : left(Limit) {}

protected:
    int overflow(int c) override
    {
        if (left == 0)
            return traits_type::eof();
        --left;
        return c;
    }

private:
    std::size_t left;
};

TEST(Tool, AFailingRunIsReportedAfterTheSimulationIsDestroyed)
{
    // The trace goes to standard output, which throws once it fails; the error leaves
    // the run from inside a handler.
    FailingBuffer buffer(5000);
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    std::ostringstream err;
    SetGlobalSeed(0);
    EXPECT_EQ(RunExperiment(model(), {"--replications", "3", "--trace", "-"}, out, err, false), 1);
    EXPECT_EQ(err.str().rfind("counter: replication 1 failed: ", 0), 0u) << err.str();
    // A shard that fails leaves no shard file, whole or in part.
    const std::string shard = ::testing::TempDir() + "failed-shard.json";
    FailingBuffer shardBuffer(5000);
    std::ostream shardOut(&shardBuffer);
    shardOut.exceptions(std::ios::badbit);
    EXPECT_EQ(
        RunExperiment(model(),
                      {"--replications", "3", "--shard", "1/1", "--json", shard, "--trace", "-"},
                      shardOut, err, false),
        1);
    EXPECT_FALSE(std::ifstream(shard));
    EXPECT_TRUE(OnlyFiles(::testing::TempDir(), "failed-shard").empty());

    // A stream that fails without throwing stops the run at the next commit.
    FailingBuffer quiet(100);
    std::ostream out2(&quiet);
    std::ostringstream err2;
    EXPECT_EQ(RunExperiment(model(), {"--replications", "3", "--csv", "-"}, out2, err2, false), 1);
    EXPECT_EQ(err2.str(), "counter: cannot write standard output for --csv\n");
}

TEST(Tool, TheProgressBarIsDrawnAndCleared)
{
    const Result r = batch({"--replications", "3"}, 0, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("\r[" + std::string(40, '#') + "] 3/3"), std::string::npos);
    EXPECT_EQ(r.err.substr(r.err.size() - 82), "\r" + std::string(80, ' ') + "\r");
    EXPECT_EQ(batch({"--replications", "3"}).err, "");
}

} // namespace
