// rendova-report as a program: drawing the report of a real run and of a merge (through
// rendova-batch, which finds it by RENDOVA_REPORT, set by CTest), and refusing a bad
// summary with exit status 2 and one line.

#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Ran {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs Program with Args in Dir, its output and errors kept in files there.
Ran RunProgram(const fs::path& Dir, const std::string& Program,
               const std::vector<std::string>& Args)
{
    const fs::path out = Dir / "stdout.txt";
    const fs::path err = Dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {Program};
    all.insert(all.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Ran ran;
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, Program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << Program;
        return ran;
    }
    int status = 0;
    waitpid(child, &status, 0);
    ran.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.Out = Slurp(out);
    ran.Err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return ran;
}

const std::vector<std::string> depotCharts = {"busy", "time-in-depot", "pit-wait", "over-the-day"};

TEST(ReportProgram, DrawsTheReportOfARunWithTheToolsFigures)
{
    const fs::path dir = FreshDir("program-run");
    const Ran run = RunProgram(dir, RENDOVA_BATCH,
                               {"--replications", "3", "--report", (dir / "report").string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "rendova-batch: the report is in '" +
                           (dir / "report" / "index.html").string() + "'\n");
    ExpectReport(dir / "report", depotCharts, {"summary.json"});

    // The page's mean and interval of every figure are the tool's own, from the same records.
    const std::string page = Slurp(dir / "report" / "index.html");
    const std::regex across(R"(\n  (\w+) +(-?[0-9.]+)  \[(-?[0-9.]+), (-?[0-9.]+)\])");
    std::size_t figures = 0;
    for (std::sregex_iterator it(run.Out.begin(), run.Out.end(), across), end; it != end; ++it) {
        const std::smatch& m = *it;
        EXPECT_NE(page.find("<td title=\"" + m[1].str() + "\">"), std::string::npos) << m[1];
        EXPECT_NE(page.find("</td><td>" + m[2].str() + "</td><td>" + m[3].str() + " to " +
                            m[4].str() + "</td>"),
                  std::string::npos)
            << m[1];
        ++figures;
    }
    EXPECT_EQ(figures, 13u);
}

TEST(ReportProgram, DrawsTheReportOfAMergeAsOfOneProcess)
{
    const std::vector<std::string> plain = {"--replications", "4",      "--sweep",
                                            "pits.count=4,5", "--jobs", "1"};
    std::vector<std::string> asked = plain;
    asked.insert(asked.end(),
                 {"--objective", "minimise 20 * pit_wait_mean_s * arrivals + 50000 * pits.count",
                  "--set", "service_levels.pit_wait.above=[600]", "--set",
                  "service_levels.pit_wait.percentiles=[50,90]"});
    // The second with the question, which the shards carry to the merge.
    for (const auto& experiment : {plain, asked}) {
        const bool question = experiment.size() > plain.size();
        SCOPED_TRACE(question ? "with the question" : "without");
        const fs::path dir = FreshDir(question ? "program-merge-asked" : "program-merge");
        for (const char* shard : {"1/2", "2/2"}) {
            auto args = experiment;
            args.insert(args.end(), {"--shard", shard, "--charts", "--json",
                                     (dir / (shard[0] + std::string(".json"))).string()});
            ASSERT_EQ(RunProgram(dir, RENDOVA_BATCH, args).Status, 0);
        }
        const Ran merge = RunProgram(dir, RENDOVA_BATCH,
                                     {"merge", "--report", (dir / "merged").string(),
                                      (dir / "2.json").string(), (dir / "1.json").string()});
        ASSERT_EQ(merge.Status, 0) << merge.Err;
        EXPECT_EQ(merge.Err, "rendova-batch merge: the report is in '" +
                                 (dir / "merged" / "index.html").string() + "'\n");
        auto args = experiment;
        args.insert(args.end(),
                    {"--seeding", "per-replication", "--report", (dir / "one").string()});
        ASSERT_EQ(RunProgram(dir, RENDOVA_BATCH, args).Status, 0);

        // The same files, the same page and the same charts, the slot profiles' included.
        std::vector<std::string> names;
        if (question)
            names.push_back("sweep-objective");
        // The arrivals are the same at both points (common random numbers), and the fifth pit
        // is at one point only: no chart of either.
        for (const char* key : {"in_depot_mean_s", "pit_wait_mean_s", "pit1_util", "pit2_util",
                                "pit3_util", "pit4_util", "table_util", "waiting_mean"})
            for (const char* kind : {"sweep-", "paired-"})
                names.push_back(kind + std::string(key));
        for (const char* point : {"point1-", "point2-"})
            for (const std::string& chart : depotCharts)
                names.push_back(point + chart);
        ExpectReport(dir / "merged", names, {"summary.json"});
        ExpectReport(dir / "one", names, {"summary.json"});
        const std::string page = Slurp(dir / "one" / "index.html");
        EXPECT_EQ(Slurp(dir / "merged" / "index.html"), page);
        EXPECT_EQ(page.find("id=\"service-levels\"") != std::string::npos, question);
        for (const std::string& name : names)
            EXPECT_EQ(Slurp(dir / "merged" / (name + ".svg")), Slurp(dir / "one" / (name + ".svg")))
                << name;
    }
}

// The decision first; after a selection, whose points ran different replications, the
// summary says how many, and a figure the same in every replication at every point (the
// arrivals) is not drawn although its means differ; each figure's charts in a row of their
// own.  A run to a precision shows each target reached.
TEST(ReportProgram, ADecisionsPageAnswersFirstAndDrawsOnlyWhatVaries)
{
    const fs::path dir = FreshDir("program-decision");
    const Ran select = RunProgram(
        dir, RENDOVA_BATCH,
        {"--replications", "5", "--sweep", "pits.count=3,4,5", "--objective",
         "minimise 20 * pit_wait_mean_s * arrivals + 50000 * pits.count", "--select-best",
         "--indifference", "20000", "--report", (dir / "select").string()});
    ASSERT_EQ(select.Status, 0) << select.Err;
    const std::string page = Slurp(dir / "select" / "index.html");
    EXPECT_LT(page.find("<h2>Decision</h2>"), page.find("<h2>Summary</h2>"));
    EXPECT_NE(page.find("<strong>Selected: Point 3: pits.count = 5</strong>"), std::string::npos);
    EXPECT_NE(page.find("<td>out after 28 replications, behind point 3</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>Replications</td><td>215</td><td>28</td><td>215</td></tr>"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "select" / "sweep-arrivals.svg"));
    EXPECT_NE(page.find("<p>The same in every replication at every point, so not drawn: "
                        "Arrivals (locomotives).</p>\n<p>At one point only, so not drawn: Busy "
                        "share of pit 5 (share of time).</p>"),
              std::string::npos);
    const std::string row =
        "<div class=\"charts\">\n<figure><a href=\"sweep-pit_wait_mean_s.png\">";
    const std::size_t at = page.find(row);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = page.find("</div>", at);
    EXPECT_EQ(std::count(page.begin() + static_cast<std::ptrdiff_t>(at),
                         page.begin() + static_cast<std::ptrdiff_t>(end), '\n'),
              3);
    EXPECT_LT(page.find("paired-pit_wait_mean_s.png", at), end);

    const Ran precision =
        RunProgram(dir, RENDOVA_BATCH,
                   {"--replications", "5", "--seeding", "per-replication", "--precision",
                    "pit_wait_mean_s=20%", "--report", (dir / "precision").string()});
    ASSERT_EQ(precision.Status, 0) << precision.Err;
    EXPECT_NE(Slurp(dir / "precision" / "index.html")
                  .find("<th>Half-width</th><th>Asked</th><th>Met</th></tr>\n<tr><td "
                        "title=\"pit_wait_mean_s\">Mean wait for a pit (s)</td><td>235.63</td>"
                        "<td>45.35</td><td>47.13</td><td>yes</td></tr>"),
              std::string::npos);
}

TEST(ReportProgram, RefusesABadSummaryWithOneLine)
{
    const fs::path dir = FreshDir("program-refused");
    auto edited = [](auto Edit) {
        Json summary = OnePointSummary();
        Edit(summary);
        return summary.dump();
    };
    struct Case {
        const char* Name;
        std::string Text; // the file's text
        std::string Cause;
    };
    const std::vector<Case> cases = {
        {"not-json", "nope",
         "not valid JSON: parse error at line 1, column 2: syntax error while parsing value - "
         "invalid literal; last read: 'no'"},
        {"truncated", R"({"format_version": 2, "report": {)",
         "not valid JSON: parse error at line 1, column 34: syntax error while parsing object "
         "key - unexpected end of input; expected string literal"},
        {"nested", std::string(100000, '['), "nested deeper than 32 levels"},
        {"version", edited([](Json& s) { s["format_version"] = 3; }),
         "unknown format version 3 (this program reads 2)"},
        {"earlier version", edited([](Json& s) { s["format_version"] = 1; }),
         "unknown format version 1 (this program reads 2)"},
        {"no-report", edited([](Json& s) { s.erase("report"); }),
         "\"report\" is missing: the summary keeps no chart figures (write it with --report or "
         "--charts)"},
        {"histogram", edited([](Json& s) { s["charts"]["histograms"][0]["width"] = 3.0; }),
         "\"charts\": a histogram of \"wait\" that no run can give"},
        {"profile", edited([](Json& s) { s["charts"]["profiles"][0]["slots"][0][0] = 4; }),
         "\"charts\": a profile of \"queue\" that no run can give"},
        {"out-of-order", edited([](Json& s) { s["per_replication"][1]["replication"] = 3; }),
         "record 2: \"replication\" must be 2, got 3"},
        {"fewer", edited([](Json& s) { s["per_replication"].erase(2); }),
         "2 records of 3 replications"},
        {"other-keys", edited([](Json& s) { s["per_replication"][0].erase("queue_mean"); }),
         "record 2: not the keys of record 1"},
        {"no-figure", edited([](Json& s) {
             for (Json& r : s["per_replication"])
                 r.erase("queue_mean");
         }),
         "the records have no \"queue_mean\""},
        {"chart-name", edited([](Json& s) { s["report"]["figures"][1]["chart"] = "../wait"; }),
         "\"report\": figure 2: \"chart\" must be a file name of letters, digits, '-', '_' and "
         "'.', got \"../wait\""},
        {"sweep-value",
         [] {
             Json s = SweepSummary({"counters.count"}, {{1}, {2}}, {{1}, {1}});
             s["points"][1]["values"] = Json::object();
             return s.dump();
         }(),
         "point 2: \"values\" has no \"counters.count\""},
    };
    auto refused = [&](const fs::path& Path, const std::string& Cause) {
        SCOPED_TRACE(Path.filename().string());
        const Ran ran =
            RunProgram(dir, RENDOVA_REPORT, {"--", Path.string(), (dir / "report").string()});
        EXPECT_EQ(ran.Status, 2);
        EXPECT_EQ(ran.Err, "rendova-report: " + Path.string() + ": " + Cause + "\n");
        EXPECT_EQ(ran.Out, "");
        EXPECT_FALSE(fs::exists(dir / "report"));
    };
    for (const Case& c : cases) {
        const fs::path path = dir / (std::string(c.Name) + ".json");
        std::ofstream(path, std::ios::binary) << c.Text;
        refused(path, c.Cause);
    }
    fs::create_directory(dir / "directory.json");
    refused(dir / "directory.json", "cannot read: Is a directory");
    ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    refused(dir / "fifo.json", "cannot read: not a regular file (a FIFO, a device or a socket)");
}

TEST(ReportProgram, OnlyTheReportProgramLinksQt)
{
    const fs::path dir = FreshDir("program-ldd");
    const Ran batch = RunProgram(dir, "/usr/bin/ldd", {RENDOVA_BATCH});
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    EXPECT_EQ(batch.Out.find("libQt"), std::string::npos) << batch.Out;
    EXPECT_EQ(batch.Out.find("libX11"), std::string::npos) << batch.Out;
    const Ran report = RunProgram(dir, "/usr/bin/ldd", {RENDOVA_REPORT});
    EXPECT_NE(report.Out.find("libQt6Charts"), std::string::npos) << report.Out;
}

} // namespace
