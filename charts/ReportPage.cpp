#include "charts/ReportPage.h"

#include "charts/Captions.h"
#include "charts/Rendering.h"
#include "charts/ReportCharts.h"
#include "experiment/results/SummaryText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
void pointTable(std::ostream& Out, const ReportData& Data, const ReportPoint& Point)
{
    Out << "<table>\n";
    row(Out, {"Figure", "Key", "Mean", "95% interval"}, "th");
    for (std::size_t m = 0; m < Data.Metrics.size(); ++m) {
        const ReportMetric& metric = Data.Metrics[m];
        const MeanInterval s = Across(Point, m);
        const bool interval = std::isfinite(s.HalfWidth);
        row(Out, {WithUnit(metric.Caption, metric.Unit), metric.Key,
                  FixedText(s.Mean, metric.Decimals + 2),
                  interval ? FixedText(s.Mean - s.HalfWidth, metric.Decimals + 2) + " to " +
                                 FixedText(s.Mean + s.HalfWidth, metric.Decimals + 2)
                           : "-"});
    }
    Out << "</table>\n";
}

// A sweep's headline metrics, one line per point: at each point, or paired to the first.
void sweepTable(std::ostream& Out, const ReportData& Data, const std::vector<std::size_t>& Headline,
                bool Paired)
{
    Out << "<table>\n";
    std::vector<std::string> header = {"Point"};
    header.insert(header.end(), Data.SweepKeys.begin(), Data.SweepKeys.end());
    for (std::size_t m : Headline)
        header.push_back(Data.Metrics[m].Key);
    row(Out, header, "th");
    for (std::size_t i = Paired ? 1 : 0; i < Data.Points.size(); ++i) {
        const ReportPoint& p = Data.Points[i];
        std::vector<std::string> cells = {std::to_string(i + 1)};
        cells.insert(cells.end(), p.Values.begin(), p.Values.end());
        for (std::size_t m : Headline)
            cells.push_back(MeanText(Paired ? PairedToFirst(Data, i, m) : Across(p, m),
                                     std::max(Data.Metrics[m].Decimals, 1)));
        row(Out, cells);
    }
    Out << "</table>\n";
}

// Where the report's files go: into Dir, all at once when the page is complete.
struct ReportFiles {
    std::filesystem::path Dir;
    OutputSet& Files;
};

// Draws Chart into the report's folder as Name.svg and Name.png and shows it on the page;
// nothing for no chart.
void figure(std::ostream& Page, const ReportFiles& Dir, const std::string& Name,
            std::unique_ptr<QChart> Chart)
{
    if (!Chart)
        return;
    const std::string title = escaped(Chart->title().toStdString());
    SaveChart(std::move(Chart), Dir.Dir / Name, Dir.Files);
    Page << "<figure><a href=\"" << Name << ".png\"><img src=\"" << Name << ".svg\" width=\""
         << ChartFileWidth << "\" height=\"" << ChartFileHeight << "\" alt=\"" << title
         << "\"></a></figure>\n";
}

// The charts of a point; Prefix goes before each name.
void pointCharts(std::ostream& Page, const ReportFiles& Dir, const std::string& Prefix,
                 const ReportData& Data, const ReportPoint& Point)
{
    figure(Page, Dir, Prefix + Data.BusyChart, BusyShareChart(Data, Point));
    for (const ReportHistogram& h : Point.Histograms)
        figure(Page, Dir, Prefix + ChartName(Data, h), HistogramChart(Data, h));
    figure(Page, Dir, Prefix + Data.ProfileChart, ProfileChart(Data, Point));
}

constexpr const char* style = "body{font-family:sans-serif;margin:1.5em;color:#222}"
                              "table{border-collapse:collapse;margin:0.5em 0 1em}"
                              "th,td{border:1px solid #bbb;padding:2px 8px;text-align:right}"
                              "th:first-child,td:first-child{text-align:left}"
                              "pre{background:#f4f4f4;padding:0.8em;display:inline-block}"
                              "figure{display:inline-block;margin:0.5em}";

} // namespace

void WriteReport(const std::filesystem::path& Folder, const ReportData& Data)
{
    OutputSet files;
    const ReportFiles Dir{Folder, files};
    const bool sweep = !Data.SweepKeys.empty();
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>" << escaped(Data.Title) << "</title>\n<style>" << style
         << "</style>\n</head>\n<body>\n"
         << "<h1>" << escaped(Data.Title) << "</h1>\n<p>";
    if (sweep)
        page << plural(static_cast<std::int64_t>(Data.Points.size()), " point", " points")
             << " of ";
    page << escaped(Data.Run) << ", global seed " << Data.GlobalSeed << ", seeding "
         << escaped(Data.Seeding) << ". " << escaped(Capitalised(Data.UnitsNote)) << ".</p>\n";

    page << "<h2>Scenario</h2>\n";
    if (sweep) {
        page << "<p>Swept:";
        for (std::size_t k = 0; k < Data.SweepKeys.size(); ++k) {
            page << (k ? ";" : "") << " <code>" << escaped(Data.SweepKeys[k]) << "</code> =";
            std::vector<std::string> seen;
            for (const ReportPoint& p : Data.Points)
                if (std::find(seen.begin(), seen.end(), p.Values[k]) == seen.end())
                    seen.push_back(p.Values[k]);
            for (std::size_t v = 0; v < seen.size(); ++v)
                page << (v ? ", " : " ") << escaped(seen[v]);
        }
        page << ". The first point's scenario:</p>\n";
    }
    page << "<pre>" << escaped(Data.ScenarioToml) << "</pre>\n";

    page << "<h2>Summary</h2>\n";
    if (!sweep) {
        page << "<p>Mean across replications";
        if (Data.Replications >= 2)
            page << " and its 95% confidence interval (t distribution, " << Data.Replications - 1
                 << " d.f.)";
        page << ".</p>\n";
        pointTable(page, Data, Data.Points.front());
        page << "<h2>Charts</h2>\n";
        pointCharts(page, Dir, "", Data, Data.Points.front());
    } else {
        std::vector<std::size_t> headline;
        for (std::size_t m = 0; m < Data.Metrics.size(); ++m)
            if (Data.Metrics[m].Headline)
                headline.push_back(m);
        page << "<p>At each point: mean ± half-width of the 95% confidence interval.</p>\n";
        sweepTable(page, Data, headline, false);
        if (Data.Points.size() > 1) {
            page << "<p>Paired difference to point 1, replication by replication.</p>\n";
            sweepTable(page, Data, headline, true);
        }
        page << "<h2>Across the sweep</h2>\n";
        for (std::size_t m : headline) {
            const std::string& key = Data.Metrics[m].Key;
            figure(page, Dir, "sweep-" + key, SweepChart(Data, m, false));
            if (Data.Points.size() > 1)
                figure(page, Dir, "paired-" + key, SweepChart(Data, m, true));
        }
        for (std::size_t i = 0; i < Data.Points.size(); ++i) {
            page << "<h2>Point " << i + 1 << ':';
            for (std::size_t k = 0; k < Data.SweepKeys.size(); ++k)
                page << (k ? "," : "") << ' ' << escaped(Data.SweepKeys[k]) << " = "
                     << escaped(Data.Points[i].Values[k]);
            page << "</h2>\n";
            pointCharts(page, Dir, "point" + std::to_string(i + 1) + "-", Data, Data.Points[i]);
        }
    }
    page << "</body>\n</html>\n";

    // The page and every chart it shows appear together, once all are complete.
    const std::string html = page.str();
    try {
        files.Open((Folder / "index.html").string(), "")
            .write(html.data(), static_cast<std::streamsize>(html.size()));
    } catch (const OutputError& e) {
        throw std::runtime_error(e.what());
    }
    if (const std::string problem = files.Commit(); !problem.empty())
        throw std::runtime_error(problem);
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

std::unique_ptr<QApplication> OffscreenApplication(int& Argc, char** Argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(errorsOnly);
    return std::make_unique<QApplication>(Argc, Argv);
}
