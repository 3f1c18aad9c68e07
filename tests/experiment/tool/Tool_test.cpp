// rendova-batch end to end, in process: outputs, their formats, errors and exit codes.

#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Seeding.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/tool/Options.h"
#include "model/DepotDescription.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include "TextFiles.h"
#include "model/DepotRuns.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <set>
#include <sstream>

namespace {

using Json = nlohmann::json;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool from the shared generator's state Seed (program start's is 0).
Result batch(const std::vector<std::string>& Args, std::uint32_t Seed = 0, bool Progress = false)
{
    SetGlobalSeed(Seed);
    std::ostringstream out, err;
    const int status = RunBatch(Args, out, err, Progress);
    return {status, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string& Text)
{
    std::vector<std::string> result;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> field(const std::string& Line)
{
    std::vector<std::string> result;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = Line.find(',', start);
        result.push_back(Line.substr(start, comma - start));
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

// The CSV rows of one replication, with the replication column dropped.
std::vector<std::string> rowsOf(const std::string& Csv, const std::string& Replication)
{
    std::vector<std::string> result;
    for (const std::string& line : lines(Csv))
        if (line.rfind(Replication + ",", 0) == 0)
            result.push_back(line.substr(Replication.size()));
    return result;
}

TEST(Batch, TheTableHasOneRowPerLocomotiveInOrderOfReplicationAndArrival)
{
    const Result r = batch({"--days", "1", "--replications", "3", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto all = lines(r.out);
    ASSERT_GT(all.size(), 1u);
    EXPECT_EQ(all[0], "replication,loco,arrival,pit,pit_assigned,in_pit,repaired,departed");
    // The first locomotive from program start, alone in the depot.
    EXPECT_EQ(all[1], "1,1,0,1,0,800000,9972623,10972623");

    int replication = 1, loco = 0, unfinished = 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        const auto f = field(all[i]);
        ASSERT_EQ(f.size(), 8u);
        if (std::stoi(f[0]) != replication) {
            EXPECT_EQ(std::stoi(f[0]), replication + 1);
            replication = std::stoi(f[0]);
            loco = 0;
        }
        EXPECT_EQ(std::stoi(f[1]), ++loco);
        // Milestones in order; once one is missing, all later ones are.
        long long previous = 0;
        bool ended = false;
        for (int k : {2, 4, 5, 6, 7}) {
            if (f[k].empty()) {
                ended = true;
                continue;
            }
            EXPECT_FALSE(ended);
            const long long t = std::stoll(f[k]);
            EXPECT_GE(t, previous);
            EXPECT_LE(t, 864000000);
            previous = t;
        }
        EXPECT_EQ(f[3].empty(), f[4].empty());
        if (!f[3].empty()) {
            EXPECT_GE(std::stoi(f[3]), 1);
            EXPECT_LE(std::stoi(f[3]), 4);
        }
        unfinished += ended;
    }
    EXPECT_EQ(replication, 3);
    EXPECT_GT(unfinished, 0); // some locomotives are still in the depot at midnight
    EXPECT_EQ(rowsOf(r.out, "1").size(), 99u);
    EXPECT_EQ(r.out.find("Depot:"), std::string::npos); // no summary on standard output
}

TEST(Batch, ReplicationsContinueTheSharedGeneratorLikeAnotherStart)
{
    const Result two = batch({"--replications", "2", "--csv", "-"});
    // A single replication from program start, then another run without a seed: the
    // second continues from where the first left the generator.
    const Result first = batch({"--csv", "-"});
    std::ostringstream out, err;
    ASSERT_EQ(RunBatch({"--csv", "-"}, out, err, false), 0);
    EXPECT_EQ(rowsOf(first.out, "1"), rowsOf(two.out, "1"));
    EXPECT_EQ(rowsOf(out.str(), "1"), rowsOf(two.out, "2"));
    EXPECT_NE(rowsOf(two.out, "1"), rowsOf(two.out, "2"));

    // --global-seed sets the state before the first replication.
    const Result seeded = batch({"--global-seed", "0", "--csv", "-"}, 12345);
    EXPECT_EQ(seeded.out, first.out);
    const Result other = batch({"--global-seed", "12345", "--csv", "-"}, 0);
    EXPECT_NE(other.out, first.out);
    EXPECT_EQ(other.out, batch({"--csv", "-"}, 12345).out);
}

TEST(Batch, TheSummaryGivesEachReplicationAndTheTInterval)
{
    const Result r = batch({"--replications", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = lines(r.out);
    EXPECT_EQ(all[0], "Depot: 3 replications of 1 day, global seed 0 at start; times in seconds, "
                      "utilisation as a share of time");
    EXPECT_NE(r.out.find("replication  arrivals  departures  present  in_depot_mean_s"),
              std::string::npos);
    EXPECT_NE(r.out.find("Across replications: mean and 95% confidence interval "
                         "(t distribution, 2 d.f.)"),
              std::string::npos);
    // Arrivals 99, 141, 124: mean 121.33, half-width 4.302653 x 21.127 / sqrt(3) = 52.48.
    EXPECT_NE(r.out.find("  arrivals                  121.33  [68.85, 173.81]"), std::string::npos);
    const std::string wall = all.back();
    EXPECT_EQ(wall.rfind("Wall time: ", 0), 0u);
    EXPECT_EQ(wall.substr(wall.size() - 6, 1), ".");
    EXPECT_EQ(wall.substr(wall.size() - 2), " s");

    // Utilisations are shares of time; every row has all columns.
    for (std::size_t i = 3; i < 6; ++i) {
        std::istringstream row(all[i]);
        std::vector<double> v;
        for (double x; row >> x;)
            v.push_back(x);
        ASSERT_EQ(v.size(), 14u) << all[i];
        EXPECT_EQ(v[0], double(i - 2));
        EXPECT_EQ(v[1] - v[2], v[3]); // present = arrivals - departures
        for (int k = 8; k <= 12; ++k) {
            EXPECT_GT(v[k], 0.0);
            EXPECT_LT(v[k], 1.0);
        }
    }

    const Result one = batch({});
    EXPECT_NE(one.out.find("Across replications: mean\n"), std::string::npos);
    EXPECT_EQ(one.out.find('['), std::string::npos);
}

TEST(Batch, JsonCarriesTheSameSummaryAndReadsBackExactly)
{
    const Result r = batch({"--replications", "3", "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Depot:"), std::string::npos);
    const Json j = Json::parse(r.out);
    // Laid out as the library lays out the whole: written a piece at a time, the same text.
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);
    EXPECT_EQ(j["format_version"], 1);
    EXPECT_EQ(j["days"], 1);
    EXPECT_EQ(j["replications"], 3);
    EXPECT_EQ(j["global_seed"], 0);
    EXPECT_EQ(j["seeding"], "consecutive");
    EXPECT_EQ(j["scenario"]["pits"]["count"], 4);
    EXPECT_EQ(j["scenario"]["arrivals"]["distribution"], "exponential");
    const Json& first = j["per_replication"][0];
    EXPECT_EQ(first["replication"], 1);
    EXPECT_EQ(first["arrivals"], 99);
    EXPECT_TRUE(first["arrivals"].is_number_integer());
    EXPECT_EQ(first["departures"], 97);
    EXPECT_EQ(j["per_replication"][1]["arrivals"], 141);
    EXPECT_FALSE(first.contains("cut_repair_draws")); // no normal distribution

    // Every number is the double the summary computed, to the last bit: the figures
    // across replications are recomputed from the per-replication ones.
    const auto metrics = depotMetrics(4);
    for (const Metric& m : metrics) {
        SCOPED_TRACE(m.Key);
        std::vector<double> column;
        for (const Json& rep : j["per_replication"])
            column.push_back(rep[m.Key].get<double>());
        const MeanInterval s = Summarize(column);
        EXPECT_EQ(j["across"][m.Key]["mean"].get<double>(), s.Mean);
        EXPECT_EQ(j["across"][m.Key]["ci95_low"].get<double>(), s.Mean - s.HalfWidth);
    }

    const Json one = Json::parse(batch({"--json", "-"}).out);
    EXPECT_EQ(one["across"]["arrivals"]["mean"], 99.0);
    EXPECT_TRUE(one["across"]["arrivals"]["ci95_low"].is_null());
}

TEST(Batch, PerReplicationSeedingStartsEachReplicationFromItsOwnSeed)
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
        std::string alone;
        (void)runDepot(UnitsPerDay, [&](const TableRow& Row) { WriteCsvRow(alone, "", rep, Row); });
        EXPECT_EQ(rowsOf(r.out, std::to_string(rep)), rowsOf(alone, std::to_string(rep)));
    }
    // Without a global seed, the shared generator's state at the start is the global seed.
    EXPECT_EQ(batch({"--seeding", "per-replication", "--replications", "3", "--csv", "-"}, 77).out,
              r.out);
    EXPECT_NE(rowsOf(r.out, "1"), rowsOf(batch({"--csv", "-"}, 77).out, "1"));
}

// CSV rows by point ("" without a sweep of Keys keys), then by "replication,loco": the
// rest of the row from the arrival on.
std::map<std::string, std::map<std::string, std::vector<std::string>>>
pointRows(const std::string& Csv, std::size_t Keys)
{
    std::map<std::string, std::map<std::string, std::vector<std::string>>> rows;
    const std::size_t lead = Keys ? Keys + 1 : 0; // the point and its values
    for (const std::string& line : lines(Csv)) {
        const auto f = field(line);
        if (f[0] == "point" || f[0] == "replication")
            continue;
        const std::string point = Keys ? f[0] : "";
        rows[point][f[lead] + "," + f[lead + 1]] = {f.begin() + lead + 2, f.end()};
    }
    return rows;
}

TEST(Batch, ASweepGivesEveryPointTheSameRandomStreams)
{
    // Under either source: the shared generator, or a stream for each generator.
    for (const std::string streams : {"standard", "mrg32k3a"}) {
        SCOPED_TRACE(streams);
        const Result r = batch({"--replications", "3", "--set", "random.streams=" + streams,
                                "--sweep", "repair.mean_s=800,1200", "--csv", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines(r.out)[0],
                  "point,repair.mean_s,replication,loco,arrival,pit,pit_assigned,in_pit,repaired,"
                  "departed");
        EXPECT_EQ(lines(r.out)[1].rfind("1,800,1,1,0,", 0), 0u);
        const auto rows = pointRows(r.out, 1);
        ASSERT_EQ(rows.size(), 2u);
        // Arrivals do not depend on the repairs: the same times in each replication.
        const auto& slow = rows.at("2");
        int compared = 0;
        for (const auto& [loco, fast] : rows.at("1")) {
            if (!slow.count(loco))
                continue;
            EXPECT_EQ(fast[0], slow.at(loco)[0]) << loco;
            ++compared;
        }
        EXPECT_GT(compared, 250);
        // The repairs differ, by the ratio of the means.
        const auto& one = rows.at("1").at("1,1");
        const auto& two = rows.at("2").at("1,1");
        const double fastRepair = std::stod(one[4]) - std::stod(one[3]) - 5000000;
        const double slowRepair = std::stod(two[4]) - std::stod(two[3]) - 5000000;
        EXPECT_NEAR(slowRepair / fastRepair, 1.5, 1e-5);

        // A point is the same run as its scenario alone with per-replication seeding.
        const Result alone =
            batch({"--replications", "3", "--seeding", "per-replication", "--set",
                   "random.streams=" + streams, "--set", "repair.mean_s=1200", "--csv", "-"});
        EXPECT_EQ(pointRows(alone.out, 0).at(""), rows.at("2"));
    }
}

TEST(Batch, ASweepPrintsAPointALineAndThePairedDifferences)
{
    const Result r = batch({"--replications", "4", "--set", "arrivals.mean_s=600", "--sweep",
                            "pits.count=4,5", "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);
    EXPECT_EQ(j["seeding"], "per-replication");
    EXPECT_EQ(j["sweep"], Json::array({"pits.count"}));
    ASSERT_EQ(j["points"].size(), 2u);
    const Json& p1 = j["points"][0];
    const Json& p2 = j["points"][1];
    EXPECT_EQ(p1["values"]["pits.count"], 4);
    EXPECT_EQ(p2["values"]["pits.count"], 5);
    EXPECT_EQ(p2["scenario"]["arrivals"]["mean_s"], 600.0);
    EXPECT_FALSE(p1.contains("paired_difference"));
    EXPECT_TRUE(p1["per_replication"][0]["pit5_util"].is_null());
    // The paired difference is the mean of the differences replication by replication.
    std::vector<double> base, other;
    for (int rep = 0; rep < 4; ++rep) {
        base.push_back(p1["per_replication"][rep]["pit_wait_mean_s"].get<double>());
        other.push_back(p2["per_replication"][rep]["pit_wait_mean_s"].get<double>());
    }
    const MeanInterval d = PairedDifference(base, other);
    EXPECT_EQ(p2["paired_difference"]["pit_wait_mean_s"]["mean"].get<double>(), d.Mean);
    EXPECT_EQ(p2["paired_difference"]["pit_wait_mean_s"]["ci95_high"].get<double>(),
              d.Mean + d.HalfWidth);
    EXPECT_LT(d.Mean, 0.0); // a fifth pit shortens the wait
    // The same arrivals at both points: no difference at all.
    EXPECT_EQ(p2["paired_difference"]["arrivals"]["mean"], 0.0);
    EXPECT_EQ(p2["paired_difference"]["arrivals"]["ci95_low"], 0.0);

    const Result table =
        batch({"--replications", "4", "--set", "arrivals.mean_s=600", "--sweep", "pits.count=4,5"});
    const auto all = lines(table.out);
    EXPECT_EQ(all[0], "Depot sweep: 2 points of 4 replications of 1 day, global seed 0, seeding "
                      "per replication; times in seconds, utilisation as a share of time");
    EXPECT_EQ(all[1], "Scenario: arrivals.mean_s = 600");
    EXPECT_EQ(all[3], "At each point: mean ± half-width of the 95% confidence interval "
                      "(t distribution, 3 d.f.)");
    EXPECT_EQ(all[4].rfind("point  pits.count  ", 0), 0u);
    EXPECT_LT(all[4].find("pit5_util"), all[4].find("table_util"));
    EXPECT_EQ(all[5].rfind("    1           4  ", 0), 0u);
    EXPECT_EQ(all[6].rfind("    2           5  ", 0), 0u);
    EXPECT_EQ(all[8].rfind("Paired difference to point 1", 0), 0u);
    EXPECT_EQ(all[10].rfind("    2           5", 0), 0u);
    EXPECT_NE(all[10].find("  0.0 ± 0.0  "), std::string::npos) << all[10];
    EXPECT_NE(all[5].find("  - "), std::string::npos); // no fifth pit at point 1
}

TEST(Batch, SweepsFormTheFullGridAndRefuseBadPointsBeforeRunning)
{
    const Result grid =
        batch({"--sweep", "moves.leg_s=30,40", "--sweep", "pits.count=2,3,4", "--csv", "-"});
    ASSERT_EQ(grid.status, 0) << grid.err;
    std::vector<std::string> points;
    for (const std::string& line : lines(grid.out)) {
        const auto f = field(line);
        const std::string p = f[0] + "," + f[1] + "," + f[2];
        if (points.empty() || points.back() != p)
            points.push_back(p);
    }
    EXPECT_EQ(points, (std::vector<std::string>{"point,moves.leg_s,pits.count", "1,30,2", "2,30,3",
                                                "3,30,4", "4,40,2", "5,40,3", "6,40,4"}));

    const Result bad = batch({"--sweep", "pits.count=4,9", "--csv", "-"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "rendova-batch: --sweep pits.count=9: pits.count must be an integer "
                       "from 1 to 8, got 9\n");
    const Result consecutive = batch({"--sweep", "pits.count=4,5", "--seeding", "consecutive"});
    EXPECT_EQ(consecutive.status, 2);
}

TEST(Batch, TheTraceLogsEveryHandedOverMessage)
{
    const Result r = batch({"--replications", "2", "--trace", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = lines(r.out);
    const std::vector<std::string> start = {
        "# replication 1", "0,101,1001,", "0,601,1002,",  "0,602,65534,",
        "0,602,1003,",     "0,601,1003,", "0,101,1004,1", "0,501,1005,1",
    };
    ASSERT_GT(all.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + start.size()), start);
    // time,receiver,code,loko: numbers, the loko possibly empty; receivers are the
    // depot's managers and assistants.
    const std::vector<std::string> receivers = {"101", "601", "602", "501", "201", "202",
                                                "301", "302", "303", "401", "402"};
    auto isNumber = [](const std::string& Text) {
        return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
    };
    int headers = 0;
    for (const std::string& line : all) {
        if (line[0] == '#') {
            EXPECT_EQ(line, "# replication " + std::to_string(++headers));
            continue;
        }
        const auto f = field(line);
        ASSERT_EQ(f.size(), 4u) << line;
        EXPECT_TRUE(isNumber(f[0]) && isNumber(f[2])) << line;
        EXPECT_TRUE(f[3].empty() || isNumber(f[3])) << line;
        EXPECT_NE(std::find(receivers.begin(), receivers.end(), f[1]), receivers.end()) << line;
    }
    EXPECT_EQ(headers, 2);
    // Some 59 messages per locomotive: 99 and 141 locomotives.
    EXPECT_GT(all.size(), 59u * 200);
    EXPECT_LT(all.size(), 59u * 260);
}

TEST(Batch, FilesAreWrittenAndTheSummaryStaysOnStandardOutput)
{
    const std::string dir = ::testing::TempDir();
    const Result r =
        batch({"--csv", dir + "b.csv", "--json", dir + "b.json", "--trace", dir + "b.trace"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Depot: 1 replication of 1 day", 0), 0u);
    EXPECT_EQ(slurp(dir + "b.csv"), batch({"--csv", "-"}).out);
    EXPECT_EQ(Json::parse(slurp(dir + "b.json"))["days"], 1);
    // Each file was written under NAME.part and renamed when complete.
    EXPECT_FALSE(std::ifstream(dir + "b.csv.part"));
    EXPECT_EQ(slurp(dir + "b.trace").rfind("# replication 1\n0,101,1001,\n", 0), 0u);
}

// RENDOVA_REPORT names Program (set) while it lives.
class ReportProgram {
public:
    explicit ReportProgram(const char* Program) { setenv("RENDOVA_REPORT", Program, 1); }
    ~ReportProgram() { unsetenv("RENDOVA_REPORT"); }
};

TEST(Batch, AReportGetsTheChartFiguresOfEveryPointAndChangesNoOtherOutput)
{
    const std::string top = ::testing::TempDir() + "report";
    std::filesystem::remove_all(top);
    const std::string dir = top + "/nested";
    const ReportProgram drawsNothing("/bin/true");
    const std::vector<std::string> sweep = {"--replications", "3",     "--sweep",
                                            "pits.count=4,5", "--csv", "-"};
    std::vector<std::string> args = sweep;
    args.insert(args.end(), {"--report", dir});
    const Result r = batch(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, batch(sweep).out);
    // The report program gets the summary with the chart figures of every point.
    const Json j = Json::parse(slurp(dir + "/summary.json"));
    ASSERT_EQ(j["points"].size(), 2u);
    EXPECT_EQ(j["report"]["title"], "Rendova: depot report");
    for (const Json& point : j["points"]) {
        std::int64_t departures = 0;
        for (const Json& rep : point["per_replication"])
            departures += rep["departures"].get<std::int64_t>();
        const Json& histogram = point["charts"]["histograms"][0];
        EXPECT_EQ(histogram["figure"], "in_depot");
        std::int64_t counted = 0;
        for (const Json& c : histogram["counts"])
            counted += c.get<std::int64_t>();
        EXPECT_EQ(counted, departures);
        const Json& waiting = point["charts"]["profiles"][0];
        EXPECT_EQ(waiting["figure"], "waiting");
        EXPECT_EQ(waiting["slots"].size(), 144u);
        EXPECT_EQ(waiting["slots"][0][0], 3); // every replication has the first slot
    }
}

TEST(Batch, AReportThatCannotBeWrittenIsAnError)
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
         "rendova-batch: cannot write '" + file + "' for --report: Not a directory"},
        {{"--report", dir},
         "/bin/false",
         1,
         "rendova-batch: /bin/false could not draw the report in '" + dir + "' (exit status 1)"},
        {{"--report", dir},
         "/nonexistent/rendova-report",
         1,
         "rendova-batch: cannot start /nonexistent/rendova-report: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const ReportProgram program(c.program);
        const Result r = batch(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    }
}

TEST(Batch, ThePrintedStandardScenarioGivesTheStandardDays)
{
    const Result printed = batch({"--print-scenario"});
    ASSERT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, ScenarioToml(depotValues(), DepotDescription().ScenarioTitle,
                                        DepotDescription().ScenarioNote));
    const std::string file = ::testing::TempDir() + "standard.toml";
    std::ofstream(file) << printed.out;
    const Result standard = batch({"--replications", "3", "--trace", "-"});
    const Result fromFile = batch({"--replications", "3", "--trace", "-", "--scenario", file});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.out, standard.out);
    // --set values and the file's are shown as they take effect.
    const Result set = batch({"--scenario", file, "--set", "pits.count=3", "--print-scenario"});
    EXPECT_NE(set.out.find("[pits]\ncount = 3\n"), std::string::npos);
}

TEST(Batch, APitCountShowsInTheTableAndTheSummary)
{
    const Result csv =
        batch({"--set", "pits.count=6", "--set", "arrivals.mean_s=300", "--csv", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::set<int> pits;
    for (const std::string& line : lines(csv.out))
        if (line[0] != 'r' && !field(line)[3].empty())
            pits.insert(std::stoi(field(line)[3]));
    EXPECT_EQ(pits, (std::set<int>{1, 2, 3, 4, 5, 6}));
    const Result summary = batch({"--set", "pits.count=6", "--set", "arrivals.mean_s=300"});
    EXPECT_NE(summary.out.find("Scenario: arrivals.mean_s = 300, pits.count = 6\n"),
              std::string::npos);
    EXPECT_NE(summary.out.find("pit5_util  pit6_util  table_util"), std::string::npos);
}

TEST(Batch, ABadScenarioIsOneLineAndStartsNothing)
{
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "bad.toml";
    std::ofstream(file) << "[moves]\nleg_s = -40\n";
    const Result r = batch({"--scenario", file, "--csv", dir + "never.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "rendova-batch: " + file +
                         ":2:9: moves.leg_s must be a number from 0 to 1e9, got -40\n");
    EXPECT_FALSE(std::ifstream(dir + "never.csv"));
    const Result set = batch({"--set", "pits.count=9", "--print-scenario"});
    EXPECT_EQ(set.status, 2);
    EXPECT_EQ(set.err, "rendova-batch: --set pits.count=9: pits.count must be an integer from "
                       "1 to 8, got 9\n");
}

TEST(Batch, BadCommandLinesExitWithStatusTwoAndTheUsage)
{
    struct Case {
        std::vector<std::string> args;
        const char* firstLine;
    };
    const Case cases[] = {
        {{"--days", "0"},
         "rendova-batch: --days: invalid value '0' (expected an integer from 1 to 1000000)"},
        {{"--bogus"}, "rendova-batch: unknown option '--bogus'"},
        {{"--csv", "/nonexistent-dir/x.csv"},
         "rendova-batch: cannot write '/nonexistent-dir/x.csv' for --csv: No such file or "
         "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const Result r = batch(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.firstLine) + "\n" + UsageText(DepotDescription()));
    }
    const Result help = batch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, UsageText(DepotDescription()));
    EXPECT_EQ(help.err, "");
}

TEST(Batch, OutputsThatCannotBeWrittenAsAskedAreRefusedBeforeTheRun)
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
         "rendova-batch: --csv and --json name the same file '" + same + "'"},
        {{"--trace", same, "--json", dir + "/../outputs/same.out"},
         2,
         "rendova-batch: --json and --trace name the same file '" + same + "'"},
        {{"--csv", dir}, 2, "rendova-batch: cannot write '" + dir + "' for --csv: Is a directory"},
        {{"--checkpoint-at", "5", "--checkpoint", dir},
         2,
         "rendova-batch: cannot write '" + dir + "' for --checkpoint: Is a directory"},
        // Written in place, never replaced by a rename.
        {{"--csv", "/dev/null", "--json", "/dev/null"},
         2,
         "rendova-batch: --csv and --json name the same file '/dev/null'"},
        {{"--csv", "/dev/null"},
         0,
         "Depot: 1 replication of 1 day, global seed 0 at start; "
         "times in seconds, utilisation as a share of time"},
        {{"--checkpoint-at", "5", "--checkpoint", "/dev/null"},
         0,
         "Depot: 1 replication of 1 day, global seed 0 at start; times in seconds, utilisation "
         "as a share of time"},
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

TEST(Batch, AGridTooLargeIsRefusedFromItsSizeAlone)
{
    std::string values = "0";
    for (int v = 1; v < 1100; ++v) {
        values += ',';
        values += std::to_string(v);
    }
    const Result r =
        batch({"--sweep", "moves.leg_s=" + values, "--sweep", "table.shift_s=" + values});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "rendova-batch: a sweep of 1210000 points of 1 replications exceeds 1000000 "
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

TEST(Batch, AFailingRunIsReportedAfterTheSimulationIsDestroyed)
{
    // The trace goes to standard output, which throws once it fails; the error leaves
    // the run from inside a handler.
    FailingBuffer buffer(5000);
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    std::ostringstream err;
    SetGlobalSeed(0);
    EXPECT_EQ(RunBatch({"--replications", "3", "--trace", "-"}, out, err, false), 1);
    EXPECT_EQ(err.str().rfind("rendova-batch: replication 1 failed: ", 0), 0u) << err.str();
    // A shard that fails leaves no shard file, whole or in part.
    const std::string shard = ::testing::TempDir() + "failed-shard.json";
    FailingBuffer shardBuffer(5000);
    std::ostream shardOut(&shardBuffer);
    shardOut.exceptions(std::ios::badbit);
    EXPECT_EQ(RunBatch({"--replications", "3", "--shard", "1/1", "--json", shard, "--trace", "-"},
                       shardOut, err, false),
              1);
    EXPECT_FALSE(std::ifstream(shard));
    EXPECT_FALSE(std::ifstream(shard + ".part"));

    // A stream that fails without throwing: the run completes, the status says so.
    FailingBuffer quiet(100);
    std::ostream out2(&quiet);
    std::ostringstream err2;
    EXPECT_EQ(RunBatch({"--csv", "-"}, out2, err2, false), 1);
    EXPECT_EQ(err2.str(), "rendova-batch: an output could not be written completely\n");
}

TEST(Batch, TheProgressBarIsDrawnAndCleared)
{
    const Result r = batch({"--replications", "3"}, 0, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("\r[" + std::string(40, '#') + "] 3/3"), std::string::npos);
    EXPECT_EQ(r.err.substr(r.err.size() - 82), "\r" + std::string(80, ' ') + "\r");
    EXPECT_EQ(batch({"--replications", "3"}).err, "");
}

TEST(Replication, ManyReplicationsLeaveTheHeapWhereItWas)
{
    // After a warm-up, the heap in use may still settle by a few hundred bytes (the
    // allocator's and containers' high-water marks); one object lost per replication
    // would add at least 300 x 64 bytes.  (The sanitizer build checks for leaks itself;
    // there this figure is not kept.)
    SetGlobalSeed(0);
    for (int i = 0; i < 100; ++i)
        (void)runDepot(UnitsPerDay);
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 300; ++i)
        (void)runDepot(UnitsPerDay);
    EXPECT_LT(mallinfo2().uordblks, before + 4096);
}

TEST(Replication, RowsLeaveInArrivalOrderAndBusySharesStayWithinTheDay)
{
    SetGlobalSeed(0);
    std::vector<TableRow> rows;
    const Record r = runDepot(2 * UnitsPerDay, [&](const TableRow& Row) { rows.push_back(Row); });
    ASSERT_EQ(static_cast<double>(rows.size()), fieldOf(r, "arrivals"));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(fieldOf(r, "present"), fieldOf(r, "arrivals") - fieldOf(r, "departures"));
    EXPECT_EQ(fieldOf(r, "in_depot_count"), fieldOf(r, "departures"));
    for (std::size_t pit = 0; pit < 4; ++pit) {
        EXPECT_GT(fieldOf(r, "pit_util", pit), 0.0);
        EXPECT_LE(fieldOf(r, "pit_util", pit), 1.0);
    }
    // Pits are taken lowest first, so the first is the busiest.
    EXPECT_GE(fieldOf(r, "pit_util", 0), fieldOf(r, "pit_util", 3));
}

} // namespace
