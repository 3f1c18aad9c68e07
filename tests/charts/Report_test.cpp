#include "charts/Report.h"

#include "ChartRuns.h"
#include "experiment/Report.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& Name)
{
    const fs::path dir = fs::path(::testing::TempDir()) / Name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::set<std::string> FilesIn(const fs::path& Dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Slurp(const fs::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every chart of Names is there as a well-formed SVG and an 800 x 500 PNG, and the page
// refers to those files and no others.
void ExpectReport(const fs::path& Dir, const std::vector<std::string>& Names)
{
    std::set<std::string> expected = {"index.html"};
    for (const std::string& name : Names) {
        expected.insert(name + ".svg");
        expected.insert(name + ".png");
        SCOPED_TRACE(name);
        QFile svg(QString::fromStdString((Dir / (name + ".svg")).string()));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        ASSERT_TRUE(xml.readNextStartElement());
        EXPECT_EQ(xml.name().toString().toStdString(), "svg");
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        const QImage png(QString::fromStdString((Dir / (name + ".png")).string()));
        EXPECT_EQ(png.size(), QSize(800, 500));
    }
    EXPECT_EQ(FilesIn(Dir), expected);

    const std::string page = Slurp(Dir / "index.html");
    const QRegularExpression reference(R"re((src|href)\s*=\s*"([^"]*)")re");
    std::set<std::string> referred;
    for (auto it = reference.globalMatch(QString::fromStdString(page)); it.hasNext();)
        referred.insert(it.next().captured(2).toStdString());
    expected.erase("index.html");
    EXPECT_EQ(referred, expected);
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(Report, OnePointGivesTheSummaryAndFourCharts)
{
    const SmallRun run = RunStandardDays(2);
    const fs::path dir = FreshDir("report-one");
    WriteReport(dir, run.Summary, run.Charts);
    ExpectReport(dir, {"busy", "time-in-depot", "pit-wait", "over-the-day"});
    const std::string page = Slurp(dir / "index.html");
    EXPECT_NE(page.find("<pre># Rendova depot scenario"), std::string::npos);
    EXPECT_NE(page.find("distribution = &quot;exponential&quot;"), std::string::npos);
    const MeanInterval arrivals =
        Across(run.Summary.Points[0], MetricNamed(run.Summary, "arrivals"));
    EXPECT_NE(page.find("<td>arrivals</td><td>" + FixedText(arrivals.Mean, 2) + "</td>"),
              std::string::npos);
}

TEST(Report, ASweepAddsAChartPerHeadlineFigureAndEscapesItsValues)
{
    BatchSummary sweep = HandMadeSweep({"pits.count", "moves.leg_s"},
                                       {{"4", "<40>"}, {"5", "<40>"}}, {{1, 3}, {2, 5}});
    sweep.Points[1].Scenario.PitCount = 5;
    sweep.Points[1].Records[0].PitUtilisation.push_back(0.1);
    sweep.Points[1].Records[1].PitUtilisation.push_back(0.2);
    std::vector<PointCharts> charts(2);
    charts[0].DepotTime.Add(900.0);
    const fs::path dir = FreshDir("report-sweep");
    WriteReport(dir, sweep, charts);
    std::vector<std::string> names;
    for (const char* key :
         {"arrivals", "in_depot_mean_s", "pit_wait_mean_s", "pit1_util", "pit2_util", "pit3_util",
          "pit4_util", "pit5_util", "table_util", "waiting_mean"}) {
        names.push_back(std::string("sweep-") + key);
        names.push_back(std::string("paired-") + key);
    }
    for (const char* point : {"point1-", "point2-"})
        for (const char* chart : {"busy", "time-in-depot", "pit-wait", "over-the-day"})
            names.push_back(std::string(point) + chart);
    ExpectReport(dir, names);
    const std::string page = Slurp(dir / "index.html");
    EXPECT_EQ(page.find("<40>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Point 2: pits.count = 5, moves.leg_s = &lt;40&gt;</h2>"),
              std::string::npos);
}

TEST(Report, AFileThatCannotBeWrittenIsNamedAndLeavesNoPart)
{
    const SmallRun run = RunStandardDays(1);
    const fs::path dir = FreshDir("report-blocked");
    fs::create_directory(dir / "busy.svg"); // a directory where the chart should go
    try {
        WriteReport(dir, run.Summary, run.Charts);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("cannot write '" + (dir / "busy.svg").string() + "'", 0),
            0u)
            << e.what();
    }
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"busy.svg"}));
}

} // namespace
