#include "charts/ReportPage.h"

#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

TEST(Report, OnePointGivesTheSummaryAndItsCharts)
{
    const fs::path dir = FreshDir("report-one");
    const ReportData data = ReadReportData(WriteSummary(OnePointSummary(), dir, "summary.json"));
    WriteReport(dir, data);
    ExpectReport(dir, {"busy", "wait", "over-the-day"}, {"summary.json"});
    const std::string page = Slurp(dir / "index.html");
    EXPECT_NE(page.find("<title>Post office report</title>"), std::string::npos);
    EXPECT_NE(page.find("<p>3 replications of 8 hours, global seed 7, seeding per-replication. "
                        "Times in seconds, busy shares as a share of time.</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<pre># Post office &lt;scenario&gt;\n[counters]"), std::string::npos);
    EXPECT_NE(page.find("(t distribution, 2 d.f.)"), std::string::npos);
    // Each figure's mean and interval with two more digits than the tool's table.
    // Each row named by the figure's caption, its key a tooltip.
    EXPECT_NE(page.find("<tr><td title=\"arrivals\">Arrivals (customers)</td><td>12.00</td>"
                        "<td>7.03 to 16.97</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td title=\"counter2_util\">Busy share of counter 2 (share of "
                        "time)</td><td>0.40000</td><td>-0.87062 to 1.67062</td></tr>"),
              std::string::npos);
    // Sections a reader can jump to.
    EXPECT_NE(page.find("<li><a href=\"#summary\">Summary</a></li>"), std::string::npos);
}

TEST(Report, ASweepAddsAChartPerHeadlineFigureAndEscapesItsValues)
{
    const fs::path dir = FreshDir("report-sweep");
    const ReportData data = ReadReportData(WriteSummary(
        SweepSummary({"counters.count", "opening"}, {{4, "<8>"}, {5, "<8>"}}, {{1, 3}, {2, 5}}),
        dir, "summary.json"));
    WriteReport(dir, data);
    // The wait and the queue are equal at both points: no chart of theirs, the page says so.
    std::vector<std::string> names = {"sweep-arrivals", "paired-arrivals"};
    // The second point has no chart figures but its busy shares.
    for (const char* chart : {"point1-busy", "point1-wait", "point1-over-the-day", "point2-busy"})
        names.push_back(chart);
    ExpectReport(dir, names, {"summary.json"});
    const std::string page = Slurp(dir / "index.html");
    EXPECT_EQ(page.find("<8>"), std::string::npos);
    EXPECT_NE(page.find("<p>Swept: <code>counters.count</code> = 4, 5; <code>opening</code> = "
                        "&lt;8&gt;. The first point's scenario:</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<h2>Point 2: counters.count = 5, opening = &lt;8&gt;</h2>"),
              std::string::npos);
    EXPECT_NE(page.find("<p>The same in every replication at every point, so not drawn: "),
              std::string::npos);
    // A column per point under its keys and values; paired differences 1 and 2: 1.5 ±
    // t(0.975; 1) × 0.5.
    EXPECT_NE(page.find("<th>Point 2<br>counters.count = 5<br>opening = &lt;8&gt;</th></tr>\n"
                        "<tr><td title=\"arrivals\">Arrivals (customers)</td><td>1.5 ± 6.4</td>"),
              std::string::npos);
}

TEST(Report, AFileThatCannotBeWrittenIsNamedAndLeavesNoPart)
{
    const fs::path dir = FreshDir("report-blocked");
    const ReportData data = ReadReportData(WriteSummary(OnePointSummary(), dir, "summary.json"));
    fs::create_directory(dir / "wait.svg"); // a directory where a chart should go
    try {
        WriteReport(dir, data);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("cannot write '" + (dir / "wait.svg").string() + "'", 0),
            0u)
            << e.what();
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.insert(entry.path().filename().string());
    // The charts drawn before it never reach their names: the report's files come as a set.
    EXPECT_EQ(files, (std::set<std::string>{"summary.json", "wait.svg"}));
}

// A write that fails midway (here the files may not pass 16 KB, as on a disk that fills)
// names the file and the system's cause; no chart is left cut short under its name, and
// the page that would present the set does not appear.
TEST(Report, AWriteThatFailsMidwayLeavesNoCutFile)
{
    const fs::path dir = FreshDir("report-full");
    const ReportData data = ReadReportData(WriteSummary(OnePointSummary(), dir, "summary.json"));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto sigxfsz = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
    rlimit small = before;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        WriteReport(dir, data);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, sigxfsz);
    EXPECT_EQ(error, "cannot write '" + (dir / "busy.svg").string() + "': File too large");
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"summary.json"}));
}

} // namespace
