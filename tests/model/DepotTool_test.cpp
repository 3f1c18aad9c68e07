// rendova-batch, the engine's tool with the depot's description, end to end in process: the
// depot's own outputs (its table, summary and trace of the standard days, its keys), and its
// replication as the engine runs it.

#include "experiment/scenario/ScenarioFile.h"
#include "model/DepotDescription.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include "DepotRuns.h"
#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <set>
#include <sstream>

namespace {

// Runs the tool from the shared generator's state Seed (program start's is 0).
Result batch(const std::vector<std::string>& Args, std::uint32_t Seed = 0, bool Progress = false)
{
    return RunTool(DepotDescription(), Args, Seed, Progress);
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
