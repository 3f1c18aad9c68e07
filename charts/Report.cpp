#include "charts/Report.h"

#include "charts/Captions.h"
#include "charts/Rendering.h"
#include "charts/ReportCharts.h"
#include "experiment/Report.h"
#include "experiment/ScenarioFile.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

std::string escaped(const std::string& Text)
{
    std::string result;
    result.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string plural(std::int64_t N, const char* One, const char* Many)
{
    return std::to_string(N) + (N == 1 ? One : Many);
}

void row(std::ostream& Out, const std::vector<std::string>& Cells, const char* Tag = "td")
{
    Out << "<tr>";
    for (const std::string& cell : Cells)
        Out << '<' << Tag << '>' << escaped(cell) << "</" << Tag << '>';
    Out << "</tr>\n";
}

// The figures of one point: mean and 95% interval across its replications.
void pointTable(std::ostream& Out, const PointResult& Point)
{
    Out << "<table>\n";
    row(Out, {"Figure", "Key", "Mean", "95% interval"}, "th");
    for (const Metric& m : Metrics(static_cast<std::size_t>(Point.Scenario.PitCount))) {
        const MeanInterval s = Across(Point, m);
        const bool interval = std::isfinite(s.HalfWidth);
        row(Out, {CaptionOf(m.Key).WithUnit(), m.Key, FixedText(s.Mean, m.Decimals + 2),
                  interval ? FixedText(s.Mean - s.HalfWidth, m.Decimals + 2) + " to " +
                                 FixedText(s.Mean + s.HalfWidth, m.Decimals + 2)
                           : "-"});
    }
    Out << "</table>\n";
}

// A sweep's headline figures, one line per point: at each point, or paired to the first.
void sweepTable(std::ostream& Out, const BatchSummary& Summary, const std::vector<Metric>& Headline,
                bool Paired)
{
    Out << "<table>\n";
    std::vector<std::string> header = {"Point"};
    header.insert(header.end(), Summary.SweepKeys.begin(), Summary.SweepKeys.end());
    for (const Metric& m : Headline)
        header.push_back(m.Key);
    row(Out, header, "th");
    for (std::size_t i = Paired ? 1 : 0; i < Summary.Points.size(); ++i) {
        const PointResult& p = Summary.Points[i];
        std::vector<std::string> cells = {std::to_string(i + 1)};
        cells.insert(cells.end(), p.Values.begin(), p.Values.end());
        for (const Metric& m : Headline)
            cells.push_back(
                MeanText(Paired ? PairedToBase(Summary.Points.front(), p, m) : Across(p, m),
                         std::max(m.Decimals, 1)));
        row(Out, cells);
    }
    Out << "</table>\n";
}

// Draws Chart into Dir as Name.svg and Name.png and shows it on the page.
void figure(std::ostream& Page, const std::filesystem::path& Dir, const std::string& Name,
            std::unique_ptr<QChart> Chart)
{
    const std::string title = escaped(Chart->title().toStdString());
    SaveChart(std::move(Chart), Dir / Name);
    Page << "<figure><a href=\"" << Name << ".png\"><img src=\"" << Name << ".svg\" width=\""
         << ChartFileWidth << "\" height=\"" << ChartFileHeight << "\" alt=\"" << title
         << "\"></a></figure>\n";
}

// The four charts of a point; Prefix goes before each name.
void pointCharts(std::ostream& Page, const std::filesystem::path& Dir, const std::string& Prefix,
                 const PointResult& Point, const PointCharts& Charts)
{
    figure(Page, Dir, Prefix + "busy", BusyShareChart(Point));
    figure(Page, Dir, Prefix + "time-in-depot",
           HistogramChart(Charts.DepotTime, caption::DepotTimeTitle, caption::DepotTimeAxis));
    figure(Page, Dir, Prefix + "pit-wait",
           HistogramChart(Charts.PitWait, caption::PitWaitTitle, caption::PitWaitAxis));
    figure(Page, Dir, Prefix + "over-the-day", DayChart(Charts));
}

constexpr const char* style = "body{font-family:sans-serif;margin:1.5em;color:#222}"
                              "table{border-collapse:collapse;margin:0.5em 0 1em}"
                              "th,td{border:1px solid #bbb;padding:2px 8px;text-align:right}"
                              "th:first-child,td:first-child{text-align:left}"
                              "pre{background:#f4f4f4;padding:0.8em;display:inline-block}"
                              "figure{display:inline-block;margin:0.5em}";

} // namespace

void WriteReport(const std::filesystem::path& Dir, const BatchSummary& Summary,
                 const std::vector<PointCharts>& Charts)
{
    if (Charts.size() != Summary.Points.size())
        throw std::invalid_argument("WriteReport: one set of chart figures per point expected");
    const bool sweep = !Summary.SweepKeys.empty();
    const PointResult& first = Summary.Points.front();
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>Rendova: depot report</title>\n<style>" << style
         << "</style>\n</head>\n<body>\n"
         << "<h1>Rendova: depot report</h1>\n<p>";
    if (sweep)
        page << plural(static_cast<std::int64_t>(Summary.Points.size()), " point", " points")
             << " of ";
    page << plural(static_cast<std::int64_t>(first.Records.size()), " replication", " replications")
         << " of " << plural(Summary.Days, " day", " days") << ", global seed " << Summary.StartSeed
         << ", seeding " << SeedingName(Summary.Mode)
         << ". Times in seconds, busy shares as a share of time.</p>\n";

    page << "<h2>Scenario</h2>\n";
    if (sweep) {
        page << "<p>Swept:";
        for (std::size_t k = 0; k < Summary.SweepKeys.size(); ++k) {
            page << (k ? ";" : "") << " <code>" << escaped(Summary.SweepKeys[k]) << "</code> =";
            std::vector<std::string> seen;
            for (const PointResult& p : Summary.Points)
                if (std::find(seen.begin(), seen.end(), p.Values[k]) == seen.end())
                    seen.push_back(p.Values[k]);
            for (std::size_t v = 0; v < seen.size(); ++v)
                page << (v ? ", " : " ") << escaped(seen[v]);
        }
        page << ". The first point's scenario:</p>\n";
    }
    page << "<pre>" << escaped(ScenarioToml(first.Scenario)) << "</pre>\n";

    page << "<h2>Summary</h2>\n";
    if (!sweep) {
        page << "<p>Mean across replications";
        if (first.Records.size() >= 2)
            page << " and its 95% confidence interval (t distribution, " << first.Records.size() - 1
                 << " d.f.)";
        page << ".</p>\n";
        pointTable(page, first);
        page << "<h2>Charts</h2>\n";
        pointCharts(page, Dir, "", first, Charts.front());
    } else {
        std::vector<Metric> headline;
        for (Metric& m : Metrics(MaxPitCount(Summary)))
            if (m.Headline)
                headline.push_back(std::move(m));
        page << "<p>At each point: mean ± half-width of the 95% confidence interval.</p>\n";
        sweepTable(page, Summary, headline, false);
        if (Summary.Points.size() > 1) {
            page << "<p>Paired difference to point 1, replication by replication.</p>\n";
            sweepTable(page, Summary, headline, true);
        }
        page << "<h2>Across the sweep</h2>\n";
        for (const Metric& m : headline) {
            figure(page, Dir, "sweep-" + m.Key, SweepChart(Summary, m, false));
            if (Summary.Points.size() > 1)
                figure(page, Dir, "paired-" + m.Key, SweepChart(Summary, m, true));
        }
        for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
            page << "<h2>Point " << i + 1 << ':';
            for (std::size_t k = 0; k < Summary.SweepKeys.size(); ++k)
                page << (k ? "," : "") << ' ' << escaped(Summary.SweepKeys[k]) << " = "
                     << escaped(Summary.Points[i].Values[k]);
            page << "</h2>\n";
            pointCharts(page, Dir, "point" + std::to_string(i + 1) + "-", Summary.Points[i],
                        Charts[i]);
        }
    }
    page << "</body>\n</html>\n";

    const std::string text = page.str();
    WriteWhole(Dir / "index.html", [&text](const std::filesystem::path& Part) {
        std::ofstream out(Part, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        return !out.fail();
    });
}

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt's notes about the session a program without a window does not have (no runtime
// directory, no display) are not the user's concern: only its errors pass.
void errorsOnly(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    if (Type != QtCriticalMsg && Type != QtFatalMsg)
        return;
    if (qtHandler)
        qtHandler(Type, Context, Message);
    else
        std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
}

} // namespace

ReportWriter OffscreenReportWriter(int& Argc, char** Argv)
{
    auto application = std::make_shared<std::unique_ptr<QApplication>>();
    return [application, &Argc, Argv](const std::string& Dir, const BatchSummary& Summary,
                                      const std::vector<PointCharts>& Charts) {
        if (!QApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            qtHandler = qInstallMessageHandler(errorsOnly);
            *application = std::make_unique<QApplication>(Argc, Argv);
        }
        WriteReport(Dir, Summary, Charts);
    };
}
