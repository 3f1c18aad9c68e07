/*
 * Writes the report as one HTML page with its charts beside it. WriteReport goes through the
 * sections in order and writes each into a body text, while figure draws the charts on the way and
 * records each section's title. The head and the table of contents are put together last, because
 * only then are all sections known. Every file goes through one OutputSet, shared by way of
 * ReportFiles, and appears when WriteReport commits it at the end. Most helpers write a piece of
 * HTML into the stream they are given and escape the text they take from the data; those that
 * return plain text leave the escaping to their caller. A program without a window first makes its
 * application object with OffscreenApplication, since drawing needs one.
 */
#include "charts/ReportPage.h"

#include "charts/Captions.h"
#include "charts/Rendering.h"
#include "charts/ReportCharts.h"
#include "experiment/figures/Objective.h"
#include "experiment/results/SummaryText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Makes Text fit for HTML content and for attributes in double quotes: a < "b" becomes a &lt;
// &quot;b&quot;. Single quotes pass unchanged, so an attribute that takes this text must use
// double quotes. Escape a text once only, since a second pass would turn &lt; into &amp;lt;.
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

// One and Many bring their own leading space: 1 gives "1 point", 0 and 3 give "0 points" and "3
// points".
std::string plural(std::int64_t N, const char* One, const char* Many)
{
    return std::to_string(N) + (N == 1 ? One : Many);
}

// A header cell with its key as a tooltip.
std::string headerCell(const std::string& Caption, const std::string& Key)
{
    // Both texts are escaped here, so the caller passes them plain and may put the result straight
    // into a header row.
    return "<th title=\"" + escaped(Key) + "\">" + escaped(Caption) + "</th>";
}

// A metric's caption with its unit: what a table's header says instead of its key.
std::string captionOf(const ReportMetric& M)
{
    return WithUnit(M.Caption, M.Unit);
}

// The figures of one point: mean and 95% interval across its replications.
void pointTable(std::ostream& Out, const ReportData& Data, const ReportPoint& Point)
{
    Out << "<table>\n<tr><th>Figure</th><th>Mean</th><th>95% interval</th></tr>\n";
    for (std::size_t m = 0; m < Data.Metrics.size(); ++m) {
        const ReportMetric& metric = Data.Metrics[m];
        // The index m must be the metric's place in Data.Metrics, since that is how Across finds
        // its values.
        const MeanInterval s = Across(Point, m);
        const bool interval = std::isfinite(s.HalfWidth);
        // The interval is written as its two ends, a mean of 12 and a half-width of 0.5 as 11.5 to
        // 12.5, and as "-" when the half-width is not finite, as with a single replication. Two
        // decimals more than the metric's own keep a narrow interval from showing two equal ends.
        Out << "<tr><td title=\"" << escaped(metric.Key) << "\">" << escaped(captionOf(metric))
            << "</td><td>" << escaped(FixedText(s.Mean, metric.Decimals + 2)) << "</td><td>"
            << escaped(interval ? FixedText(s.Mean - s.HalfWidth, metric.Decimals + 2) + " to " +
                                      FixedText(s.Mean + s.HalfWidth, metric.Decimals + 2)
                                : "-")
            << "</td></tr>\n";
    }
    Out << "</table>\n";
}

// The header of a table of points: "Point", the swept keys, then Extra cells as written.
void pointsHeader(std::ostream& Out, const ReportData& Data, const std::string& Extra)
{
    // Leaves the table open: the caller adds the rows and the closing tag. Extra goes in without
    // escaping, so it must be finished HTML.
    Out << "<table>\n<tr><th>Point</th>";
    for (const std::string& key : Data.SweepKeys)
        Out << "<th><code>" << escaped(key) << "</code></th>";
    Out << Extra << "</tr>\n";
}

// Writes cells only; the caller opens and closes the row. Points count from 0 in the data and from
// 1 on the page, hence the + 1.
void pointCells(std::ostream& Out, const ReportData& Data, std::size_t Point)
{
    Out << "<td>" << Point + 1 << "</td>";
    for (const std::string& v : Data.Points[Point].Values)
        Out << "<td>" << escaped(v) << "</td>";
}

// A column's header for a point: "Point 2" over its swept keys and values, a line each.
std::string pointColumn(const ReportData& Data, std::size_t Point)
{
    std::string cell = "<th>Point " + std::to_string(Point + 1);
    // Values[v] belongs to SweepKeys[v], so a point must not have more values than there are swept
    // keys.
    for (std::size_t v = 0; v < Data.Points[Point].Values.size(); ++v)
        cell += "<br>" + escaped(Data.SweepKeys[v] + " = " + Data.Points[Point].Values[v]);
    return cell + "</th>";
}

// The replications of a point.
std::size_t replicationsAt(const ReportPoint& Point)
{
    // Columns holds one column per metric with an entry for each replication, so the length of the
    // first stands for all.
    return Point.Columns.empty() ? 0 : Point.Columns.front().size();
}

// Metrics of a sweep, a line per figure and a column per point: the mean at each point, or
// the paired difference to the first.  The means say how many replications each point ran
// when that differs (after a selection).
void sweepTable(std::ostream& Out, const ReportData& Data, const std::vector<std::size_t>& Metrics,
                bool Paired)
{
    Out << "<table>\n<tr><th>Figure</th>";
    // A paired table starts at the second point, because the first is the one the others are
    // compared with. The header and the rows below must start at the same point or the cells would
    // slip by a column.
    for (std::size_t i = Paired ? 1 : 0; i < Data.Points.size(); ++i)
        Out << pointColumn(Data, i);
    Out << "</tr>\n";
    // Comparing every point with the first is enough to find any difference in the number of
    // replications.
    const bool unequal = std::any_of(Data.Points.begin(), Data.Points.end(), [&](const auto& P) {
        return replicationsAt(P) != replicationsAt(Data.Points.front());
    });
    if (!Paired && unequal) {
        Out << "<tr><td>Replications</td>";
        for (const ReportPoint& p : Data.Points)
            Out << "<td>" << replicationsAt(p) << "</td>";
        Out << "</tr>\n";
    }
    for (std::size_t m : Metrics) {
        Out << "<tr><td title=\"" << escaped(Data.Metrics[m].Key) << "\">"
            << escaped(captionOf(Data.Metrics[m])) << "</td>";
        // At least one decimal is shown, so that a metric counted in whole numbers still shows a
        // fraction in its mean.
        for (std::size_t i = Paired ? 1 : 0; i < Data.Points.size(); ++i)
            Out << "<td>"
                << escaped(MeanText(Paired ? PairedToFirst(Data, i, m) : Across(Data.Points[i], m),
                                    std::max(Data.Metrics[m].Decimals, 1)))
                << "</td>";
        Out << "</tr>\n";
    }
    Out << "</table>\n";
}

// The pairs of points with their Bonferroni intervals: a line per figure of Columns (each a
// column per point, with its caption and decimals), a column per pair.
struct PairColumn {
    // Caption and Key are plain text, escaped when the table is written. Points[p] holds the
    // values of point p, one per replication, in the order of Data.Points, because the pairs refer
    // to points by that index.
    std::string Caption;
    std::string Key;
    int Decimals = 1;
    std::vector<std::vector<double>> Points;
};

void pairsTable(std::ostream& Out, const ReportData& Data, const std::vector<PairColumn>& Columns)
{
    // Without columns there are no pairs to build the header from, and pairs.front() below would
    // have nothing to return.
    if (Columns.empty())
        return;
    std::vector<std::vector<PairInterval>> pairs;
    for (const PairColumn& c : Columns)
        pairs.push_back(AllPairs(c.Points, Data.Confidence));
    Out << "<table>\n<tr><th>Figure</th>";
    // The header is taken from the first column's pairs and used for every row, so all columns
    // must cover the same points.
    for (const PairInterval& pair : pairs.front()) {
        Out << "<th>Points " << pair.Base + 1 << " → " << pair.Other + 1;
        for (std::size_t v = 0; v < Data.SweepKeys.size(); ++v)
            Out << "<br>"
                << escaped(Data.SweepKeys[v] + " " + Data.Points[pair.Base].Values[v] + " → " +
                           Data.Points[pair.Other].Values[v]);
        Out << "</th>";
    }
    Out << "</tr>\n";
    for (std::size_t c = 0; c < Columns.size(); ++c) {
        Out << "<tr><td title=\"" << escaped(Columns[c].Key) << "\">" << escaped(Columns[c].Caption)
            << "</td>";
        for (const PairInterval& pair : pairs[c]) {
            const MeanInterval& d = pair.Difference;
            // The difference is clear when its interval leaves out 0: 3 ± 2 runs from 1 to 5 and
            // is set in bold, 1 ± 2 runs from -1 to 3 and is not. Without an interval nothing is
            // bold.
            const bool clear = std::isfinite(d.HalfWidth) && std::fabs(d.Mean) > d.HalfWidth;
            Out << "<td" << (clear ? " class=\"clear\"" : "") << ">"
                << escaped(MeanText(d, Columns[c].Decimals)) << "</td>";
        }
        Out << "</tr>\n";
    }
    Out << "</table>\n";
}

std::string bonferroniNote(const ReportData& Data)
{
    const std::size_t k = Data.Points.size();
    // Each pair is counted once: 4 points give 4 * 3 / 2 = 6. The product of two neighbouring
    // numbers is even, so the division leaves no remainder.
    const std::size_t pairs = k * (k - 1) / 2;
    return "Paired difference, replication by replication, of the later point minus the "
           "earlier: mean ± half-width of intervals that hold together with " +
           NumberText(100.0 * Data.Confidence) + "% confidence (Bonferroni over " +
           std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") + ": each at " +
           FixedText(100.0 * EachOfPairs(Data.Confidence, pairs), 4) +
           "%). A difference whose interval leaves out 0 is in bold.";
}

// Where the report's files go: into Dir, all at once when the page is complete.
struct ReportFiles {
    // Files is a reference, so the set must live as long as this object. WriteReport declares it
    // first for that reason.
    std::filesystem::path Dir;
    OutputSet& Files;
};

// Draws Chart into the report's folder as Name.svg and Name.png and shows it on the page;
// nothing for no chart.
void figure(std::ostream& Page, const ReportFiles& Dir, const std::string& Name,
            std::unique_ptr<QChart> Chart)
{
    // The chart builders return null when a point has nothing to show, so callers pass their
    // result on without a test of their own.
    if (!Chart)
        return;
    // The title must be read before the chart is moved into SaveChart; afterwards the pointer is
    // empty. It becomes the image's alternative text.
    const std::string title = escaped(Chart->title().toStdString());
    // The name has no extension, because one call writes both files. The page shows the SVG and
    // links it to the PNG.
    SaveChart(std::move(Chart), Dir.Dir / Name, Dir.Files);
    Page << "<figure><a href=\"" << Name << ".png\"><img src=\"" << Name << ".svg\" width=\""
         << ChartFileWidth << "\" height=\"" << ChartFileHeight << "\" alt=\"" << title
         << "\"></a></figure>\n";
}

// The charts of a point; Prefix goes before each name.
void pointCharts(std::ostream& Page, const ReportFiles& Dir, const std::string& Prefix,
                 const ReportData& Data, const ReportPoint& Point)
{
    Page << "<div class=\"charts\">\n";
    // The names of a point's charts are the same at every point, so in a sweep the prefix, as in
    // "point2-", keeps one point's files apart from another's.
    figure(Page, Dir, Prefix + Data.BusyChart, BusyShareChart(Data, Point));
    for (const ReportHistogram& h : Point.Histograms)
        figure(Page, Dir, Prefix + ChartName(Data, h), HistogramChart(Data, h));
    figure(Page, Dir, Prefix + Data.ProfileChart, ProfileChart(Data, Point));
    Page << "</div>\n";
}

// Whether metric M is the same in every replication at every point beside the first as at
// the first (paired differences all 0), so that its means differ only by the replications
// each point ran, as after a selection.
bool sameEverywhere(const ReportData& Data, std::size_t M)
{
    bool compared = false;
    for (std::size_t i = 1; i < Data.Points.size(); ++i) {
        const MeanInterval d = PairedToFirst(Data, i, M);
        if (d.Count == 0 || !std::isfinite(d.Mean))
            continue;
        // The mean alone is not enough: differences of +1 and -1 average to 0 but leave a
        // half-width above 0. The test is for exactly 0, because equal values subtract to exactly
        // 0.
        if (d.Mean != 0.0 || (std::isfinite(d.HalfWidth) && d.HalfWidth != 0.0))
            return false;
        compared = true;
    }
    // If no point could be compared with the first, nothing shows that the metric is the same, so
    // the answer is no.
    return compared;
}

// Goes into the page's head, so the page needs no style file beside it. The class names clear,
// answer, open and charts are written by the functions around it and must change together with
// them.
constexpr const char* style =
    "body{font-family:system-ui,-apple-system,'Segoe UI',Roboto,'DejaVu Sans',Arial,"
    "sans-serif;margin:1.5em auto;max-width:1700px;padding:0 1.5em;color:#222;line-height:1.4}"
    "table{border-collapse:collapse;margin:0.5em 0 1em;display:block;overflow-x:auto;"
    "max-width:100%}"
    "th,td{border:1px solid #bbb;padding:2px 8px;text-align:right;white-space:nowrap}"
    "th{background:#f0f0f0;font-weight:600}"
    "th:first-child,td:first-child{text-align:left}"
    "td.clear{font-weight:bold}"
    "pre{background:#f4f4f4;padding:0.8em;display:inline-block}"
    "nav ol{columns:2;max-width:50em}"
    ".answer{border-left:4px solid #2ca02c;background:#f3faf3;padding:0.6em 1em;margin:0.8em 0}"
    ".open{border-left:4px solid #d62728;background:#fdf3f3;padding:0.6em 1em;margin:0.8em 0}"
    ".charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(480px,1fr));gap:12px;"
    "margin-bottom:12px}"
    "figure{margin:0}figure img{width:100%;height:auto;border:1px solid #ddd}";

// The page's sections in order, for its table of contents.
struct Section {
    // Id is both the section's anchor and the target of its link, so it must be unique on the
    // page. It is written as it stands, while Title is escaped.
    std::string Id;
    std::string Title;
};

// Plain text such as "Point 2: a = 1, b = 5". It serves as section title, link text and the name
// of a selected point, and is escaped at each of those places.
std::string pointHeading(const ReportData& Data, std::size_t I)
{
    std::ostringstream text;
    text << "Point " << I + 1 << ':';
    for (std::size_t k = 0; k < Data.SweepKeys.size(); ++k)
        text << (k ? ", " : " ") << Data.SweepKeys[k] << " = " << Data.Points[I].Values[k];
    return text.str();
}

std::string objectiveCaption(const ReportObjective& O)
{
    // Without a caption the word "objective" stands in, so the tables always have a header to
    // show.
    return WithUnit(Capitalised(O.Caption.empty() ? "objective" : O.Caption), O.Unit);
}

int objectiveDecimals(const ReportData& Data)
{
    // The largest mean in size decides the decimals for all points, so the values of one column
    // line up and can be compared. Points without a finite mean have no say.
    double typical = 0.0;
    for (const ReportPoint& p : Data.Points) {
        const double mean = Summarize(p.Objective).Mean;
        if (std::isfinite(mean))
            typical = std::max(typical, std::fabs(mean));
    }
    return DecimalsFor(typical);
}

// Each target of a run to a precision at each point: the figure's mean, the half-width
// reached and the one asked.
void precisionTable(std::ostream& Page, const ReportData& Data, const ReportPrecision& P)
{
    const bool sweep = !Data.SweepKeys.empty();
    if (sweep)
        pointsHeader(Page, Data, "<th>Figure</th>");
    else
        Page << "<table>\n<tr><th>Figure</th>";
    Page << "<th>Mean</th><th>Half-width</th><th>Asked</th><th>Met</th></tr>\n";
    // One row for each target at each point, so in a sweep the targets of a point stand together.
    for (std::size_t i = 0; i < Data.Points.size(); ++i)
        for (const PrecisionTarget& t : P.Targets) {
            std::string caption = t.Figure;
            int decimals = 2;
            MeanInterval s;
            // The objective is not among the metrics, so its values come from the points directly.
            // Any other target is looked up by its key.
            if (t.Figure == ObjectiveKey && Data.Objective) {
                caption = objectiveCaption(*Data.Objective);
                decimals = objectiveDecimals(Data);
                s = Summarize(Data.Points[i].Objective);
            } else {
                const auto m =
                    std::find_if(Data.Metrics.begin(), Data.Metrics.end(),
                                 [&](const ReportMetric& M) { return M.Key == t.Figure; });
                // A target that matches no metric gets no row. This must be decided before the row
                // is opened below.
                if (m == Data.Metrics.end())
                    continue;
                caption = captionOf(*m);
                decimals = m->Decimals + 1;
                // The distance from the start is the metric's index, which Across needs.
                s = Across(Data.Points[i], static_cast<std::size_t>(m - Data.Metrics.begin()));
            }
            Page << "<tr>";
            if (sweep)
                pointCells(Page, Data, i);
            // The key is kept as a tooltip, so that the reader can match a row with the target as
            // it was given.
            Page << "<td title=\"" << escaped(t.Figure) << "\">" << escaped(caption) << "</td><td>"
                 << escaped(FixedText(s.Mean, decimals)) << "</td><td>"
                 << escaped(FixedText(s.HalfWidth, decimals)) << "</td><td>"
                 << escaped(FixedText(TargetHalfWidth(t, s), decimals)) << "</td><td>"
                 << (Meets(t, s) ? "yes" : "no") << "</td></tr>\n";
        }
    Page << "</table>\n";
}

// The answer: the objective at each point, the selection with its guarantee, the pairs, the
// precision and the warm-up.
void decision(std::ostream& Page, const ReportFiles& Dir, const ReportData& Data)
{
    const bool sweep = !Data.SweepKeys.empty();
    // Selected is empty when the procedure stopped with several points left. The block then lists
    // those and uses the "open" style instead of "answer". Both branches leave the div open; the
    // paragraph after them closes it.
    if (Data.Selection) {
        const ReportSelection& s = *Data.Selection;
        if (s.Selected) {
            Page << "<div class=\"answer\"><p><strong>Selected: "
                 << escaped(pointHeading(Data, *s.Selected)) << "</strong>"
                 << (s.Tie ? " (the first of the points whose objective stayed equal)" : "")
                 << "</p><p>Guarantee: " << escaped(s.Guarantee) << ".</p>";
        } else {
            Page << "<div class=\"open\"><p><strong>No point selected</strong>: after " << s.Most
                 << " replications at a point these are still in:";
            for (std::size_t k = 0; k < s.Remaining.size(); ++k)
                Page << (k ? ";" : "") << ' ' << escaped(pointHeading(Data, s.Remaining[k]));
            Page << ". A larger indifference zone or more replications decide.</p>";
        }
        Page << "<p>Kim and Nelson's fully sequential procedure with common random numbers: "
             << s.FirstStage << " replications at every point first, then one more at each "
             << "point still in until one is left; indifference zone "
             << escaped(NumberText(s.Indifference)) << ", confidence "
             << escaped(NumberText(100.0 * s.Confidence)) << "%. Replications spent: " << s.Spent
             << ".</p></div>\n";
    }
    if (Data.Objective) {
        const ReportObjective& o = *Data.Objective;
        const int decimals = objectiveDecimals(Data);
        Page << "<p>Objective: " << (o.Minimise ? "minimise" : "maximise") << " <code>"
             << escaped(o.Expression) << "</code>";
        if (!o.Caption.empty() || !o.Unit.empty())
            Page << " (" << escaped(objectiveCaption(o)) << ")";
        Page << ", its mean over the replications at each point with the 95% interval.</p>\n";
        // headerCell escapes the caption itself. The Selection column is added only when there is
        // a selection, and the rows below test the same condition, so header and cells agree.
        std::string extra = "<th>Replications</th>" + headerCell(objectiveCaption(o), "objective");
        if (Data.Selection)
            extra += "<th>Selection</th>";
        pointsHeader(Page, Data, extra);
        for (std::size_t i = 0; i < Data.Points.size(); ++i) {
            Page << "<tr>";
            pointCells(Page, Data, i);
            // The number of replications is the number of objective values at the point, which can
            // differ between points after a selection.
            Page << "<td>" << Data.Points[i].Objective.size() << "</td><td>"
                 << escaped(MeanText(Summarize(Data.Points[i].Objective), decimals)) << "</td>";
            if (Data.Selection) {
                const ReportSelection& s = *Data.Selection;
                // A point counts as still in unless it was selected or eliminated. An elimination
                // with Stage 15 and By 0 reads "out after 15 replications, behind point 1".
                std::string status = "still in";
                if (s.Selected && *s.Selected == i)
                    status = "selected";
                for (const Elimination& e : s.Eliminated)
                    if (e.Point == i)
                        status = "out after " + std::to_string(e.Stage) +
                                 " replications, behind point " + std::to_string(e.By + 1);
                Page << "<td>" << escaped(status) << "</td>";
            }
            Page << "</tr>\n";
        }
        Page << "</table>\n";
        // Two points are enough here, unlike in the summary, because the objective has no table of
        // differences to the first point that would already show that one pair.
        if (sweep && Data.Points.size() > 1) {
            Page << "<h3>All pairs of points</h3>\n<p>" << escaped(bonferroniNote(Data))
                 << "</p>\n";
            PairColumn c{objectiveCaption(o), "objective", decimals, {}};
            for (const ReportPoint& p : Data.Points)
                c.Points.push_back(p.Objective);
            pairsTable(Page, Data, {c});
            Page << "<div class=\"charts\">\n";
            // The unit is passed as empty because objectiveCaption already includes it, and
            // ColumnSweepChart would otherwise add it a second time to the axis title.
            figure(Page, Dir, "sweep-objective",
                   ColumnSweepChart(
                       Data, objectiveCaption(o), "",
                       [&](std::size_t P) { return Summarize(Data.Points[P].Objective); }, false));
            Page << "</div>\n";
        }
    }
    if (Data.Precision) {
        const ReportPrecision& p = *Data.Precision;
        Page << "<div class=\"" << (p.Met ? "answer" : "open") << "\"><p>Precision: ";
        // A relative half-width is stored as a fraction and shown in percent: 0.05 becomes ±5%. An
        // absolute one is shown as it is, in the figure's own unit.
        for (std::size_t t = 0; t < p.Targets.size(); ++t)
            Page << (t ? "; " : "") << "<code>" << escaped(p.Targets[t].Figure) << "</code> to ±"
                 << escaped(p.Targets[t].Relative ? NumberText(100.0 * p.Targets[t].HalfWidth) + "%"
                                                  : NumberText(p.Targets[t].HalfWidth));
        Page << " (95% half-width), replications added " << p.Batch << " at a time. "
             << (p.Met ? "<strong>Met after " + std::to_string(p.Replications) +
                             " replications.</strong>"
                       : "<strong>Not met</strong>: the most, " + std::to_string(p.Most) +
                             " replications, were reached.")
             << "</p>\n";
        precisionTable(Page, Data, p);
        Page << "</div>\n";
    }
    if (Data.Pilot) {
        const ReportPilot& w = *Data.Pilot;
        Page << "<div class=\"" << (w.Cut ? "answer" : "open") << "\"><p>Warm-up for <code>"
             << escaped(w.Figure) << "</code> by MSER-5 on the pilot: ";
        if (w.Cut)
            Page << "<strong>--warm-up " << escaped(NumberText(w.WarmUp)) << "</strong>";
        else
            Page << "<strong>no suggestion</strong>: the standard error still falls at half "
                    "the run; run the pilot longer";
        // Both means get the same decimals, taken from the mean of the whole run, so that the
        // effect of the cut can be read off directly.
        const int decimals = DecimalsFor(w.Whole.Mean);
        Page << ". Mean after it: " << escaped(MeanText(w.Truncated, decimals))
             << "; over the whole run: " << escaped(MeanText(w.Whole, decimals)) << ".</p></div>\n";
        Page << "<div class=\"charts\">\n";
        // Without batches WarmUpChart returns null, and the block of charts stays empty.
        figure(Page, Dir, "warm-up", WarmUpChart(Data));
        Page << "</div>\n";
    }
}

} // namespace

// Runs in three steps: fill the body and draw the charts, build the page around the body, then
// commit all files. In a report without a sweep, Points.front() stands for the whole run, so Data
// needs at least one point.
void WriteReport(const std::filesystem::path& Folder, const ReportData& Data)
{
    OutputSet files;
    const ReportFiles Dir{Folder, files};
    const bool sweep = !Data.SweepKeys.empty();
    std::ostringstream body;
    std::vector<Section> sections;
    // Records the section for the table of contents and starts it in the body. Each open needs its
    // close before the next one, or the sections would nest.
    auto open = [&](const std::string& Id, const std::string& Title) {
        sections.push_back({Id, Title});
        body << "<section id=\"" << Id << "\">\n<h2>" << escaped(Title) << "</h2>\n";
    };
    auto close = [&] { body << "</section>\n"; };

    // The page begins with this section only when there is something to decide; a plain batch
    // starts with its tables.
    if (Data.Objective || Data.Selection || Data.Precision || Data.Pilot) {
        open("decision", "Decision");
        decision(body, Dir, Data);
        close();
    }
    // Splits the metrics by index. A service level goes to levels even if it is also a headline
    // figure, so it appears in its own section and not again in the summary of a sweep, the pairs
    // or the sweep charts.
    std::vector<std::size_t> headline, levels;
    for (std::size_t m = 0; m < Data.Metrics.size(); ++m) {
        if (Data.Metrics[m].Headline && !Data.Metrics[m].ServiceLevel)
            headline.push_back(m);
        if (Data.Metrics[m].ServiceLevel)
            levels.push_back(m);
    }
    if (!levels.empty()) {
        open("service-levels", "Service levels");
        body << "<p>Per replication the share of observations above each limit and the "
                "percentiles of the observations (exact order statistics of all of them), then "
                "their mean across the replications with the 95% interval.</p>\n";
        if (sweep)
            sweepTable(body, Data, levels, false);
        else {
            body << "<table>\n<tr><th>Figure</th><th>Mean</th><th>95% interval</th></tr>\n";
            for (std::size_t m : levels) {
                // The same layout as in pointTable, but only for the service levels.
                const MeanInterval s = Across(Data.Points.front(), m);
                const int decimals = Data.Metrics[m].Decimals + 2;
                body << "<tr><td title=\"" << escaped(Data.Metrics[m].Key) << "\">"
                     << escaped(captionOf(Data.Metrics[m])) << "</td><td>"
                     << escaped(FixedText(s.Mean, decimals)) << "</td><td>"
                     << escaped(std::isfinite(s.HalfWidth)
                                    ? FixedText(s.Mean - s.HalfWidth, decimals) + " to " +
                                          FixedText(s.Mean + s.HalfWidth, decimals)
                                    : "-")
                     << "</td></tr>\n";
            }
            body << "</table>\n";
        }
        close();
    }

    open("summary", "Summary");
    if (!sweep) {
        body << "<p>Mean across replications";
        // The t distribution has one degree of freedom less than there are replications, so 10
        // replications give 9. A single replication has no interval, and the sentence leaves it
        // out.
        if (Data.Replications >= 2)
            body << " and its 95% confidence interval (t distribution, " << Data.Replications - 1
                 << " d.f.)";
        body << ".</p>\n";
        pointTable(body, Data, Data.Points.front());
    } else {
        body << "<p>At each point: mean ± half-width of the 95% confidence interval.</p>\n";
        sweepTable(body, Data, headline, false);
        // With a single point there is nothing to subtract, and the paired table would have no
        // columns.
        if (Data.Points.size() > 1) {
            body << "<p>Paired difference to point 1, replication by replication.</p>\n";
            sweepTable(body, Data, headline, true);
        }
        // With two points the table of differences to point 1 already shows the only pair, so the
        // pairs start at three: there the pair of points 2 and 3 is new.
        if (Data.Points.size() > 2) {
            body << "<h3>All pairs of points</h3>\n<p>" << escaped(bonferroniNote(Data))
                 << "</p>\n";
            std::vector<PairColumn> columns;
            for (std::size_t m : headline) {
                PairColumn c{captionOf(Data.Metrics[m]),
                             Data.Metrics[m].Key,
                             std::max(Data.Metrics[m].Decimals, 1),
                             {}};
                // Columns[m] belongs to Metrics[m], and each column gathers one list of
                // replications per point, as AllPairs takes them.
                for (const ReportPoint& p : Data.Points)
                    c.Points.push_back(p.Columns[m]);
                columns.push_back(std::move(c));
            }
            pairsTable(body, Data, columns);
        }
    }
    close();

    open("scenario", "Scenario");
    if (sweep) {
        body << "<p>Swept:";
        for (std::size_t k = 0; k < Data.SweepKeys.size(); ++k) {
            body << (k ? ";" : "") << " <code>" << escaped(Data.SweepKeys[k]) << "</code> =";
            // Lists each value once, in order of appearance, although it recurs at many points
            // when several keys are swept: points (1,a), (1,b), (2,a), (2,b) give "1, 2" for the
            // first key.
            std::vector<std::string> seen;
            for (const ReportPoint& p : Data.Points)
                if (std::find(seen.begin(), seen.end(), p.Values[k]) == seen.end())
                    seen.push_back(p.Values[k]);
            for (std::size_t v = 0; v < seen.size(); ++v)
                body << (v ? ", " : " ") << escaped(seen[v]);
        }
        body << ". The first point's scenario:</p>\n";
    }
    body << "<pre>" << escaped(Data.ScenarioToml) << "</pre>\n";
    close();

    if (!sweep) {
        // Without a sweep there is one set of charts, so their names need no prefix.
        open("charts", "Charts");
        pointCharts(body, Dir, "", Data, Data.Points.front());
        close();
    } else {
        open("across", "Across the sweep");
        body << "<p>Each figure's mean at each point with its 95% band, and beside it its "
                "paired difference to point 1.</p>\n";
        std::string flat, alone;
        for (std::size_t m : headline) {
            const std::string& key = Data.Metrics[m].Key;
            const std::string caption = captionOf(Data.Metrics[m]);
            const auto mean = [&](std::size_t P) { return Across(Data.Points[P], m); };
            const auto paired = [&](std::size_t P) { return PairedToFirst(Data, P, m); };
            // Counts the points where the figure exists at all. One such point makes no line, so
            // the figure is named in a sentence below instead.
            const auto points = std::count_if(Data.Points.begin(), Data.Points.end(), [&](auto& P) {
                return std::isfinite(Across(P, m).Mean);
            });
            if (points == 1)
                alone += (alone.empty() ? "" : ", ") + caption;
            // sameEverywhere catches a case the means miss: when points ran different numbers of
            // replications, the means differ although every shared replication is equal. A figure
            // with no finite mean at any point is also skipped here, but appears in neither
            // sentence.
            if (points == 1 || !VariesAcrossPoints(Data, mean) || sameEverywhere(Data, m)) {
                if (points > 1)
                    flat += (flat.empty() ? "" : ", ") + caption;
                continue;
            }
            // A row of its own: the mean, and its paired difference beside it.
            body << "<div class=\"charts\">\n";
            figure(body, Dir, "sweep-" + key, SweepChart(Data, m, false));
            // The differences get a chart only when they vary between the points, since a level
            // line would show nothing.
            if (Data.Points.size() > 1 && VariesAcrossPoints(Data, paired))
                figure(body, Dir, "paired-" + key, SweepChart(Data, m, true));
            body << "</div>\n";
        }
        if (!flat.empty())
            body << "<p>The same in every replication at every point, so not drawn: "
                 << escaped(flat) << ".</p>\n";
        if (!alone.empty())
            body << "<p>At one point only, so not drawn: " << escaped(alone) << ".</p>\n";
        close();
        for (std::size_t i = 0; i < Data.Points.size(); ++i) {
            // The section's id and the prefix of its chart files use the same number, counted from
            // 1.
            open("point" + std::to_string(i + 1), pointHeading(Data, i));
            pointCharts(body, Dir, "point" + std::to_string(i + 1) + "-", Data, Data.Points[i]);
            close();
        }
    }

    // Built after the body because the table of contents lists the sections that the body has
    // opened.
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
    page << "<nav>\n<ol>\n";
    for (const Section& s : sections)
        page << "<li><a href=\"#" << s.Id << "\">" << escaped(s.Title) << "</a></li>\n";
    page << "</ol>\n</nav>\n" << body.str() << "</body>\n</html>\n";

    // The page and every chart it shows appear together, once all are complete.
    const std::string html = page.str();
    try {
        // The page joins the same set as the charts, after them, so it can only appear together
        // with every picture it refers to.
        files.Open((Folder / "index.html").string(), "")
            .write(html.data(), static_cast<std::streamsize>(html.size()));
    } catch (const OutputError& e) {
        throw std::runtime_error(e.what());
    }
    // Commit reports a failure as text, and an empty text means success. Until this call the
    // report is not in place.
    if (const std::string problem = files.Commit(); !problem.empty())
        throw std::runtime_error(problem);
}

namespace {

// The handler that was in force before errorsOnly. It is a plain global because Qt's handler is a
// bare function that cannot carry data of its own.
QtMessageHandler qtHandler = nullptr;

// Qt's notes about the session a program without a window does not have (no runtime
// directory, no display) are not the user's concern: only its errors pass.
void errorsOnly(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    // Debug, info and warning messages end here. Qt ends the program itself after a fatal message,
    // so passing it on is the last chance to show its text.
    if (Type != QtCriticalMsg && Type != QtFatalMsg)
        return;
    if (qtHandler)
        qtHandler(Type, Context, Message);
    else
        std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
}

} // namespace

// The result must live as long as charts are drawn. QApplication keeps references to Argc and
// Argv, so both must outlive it.
std::unique_ptr<QApplication> OffscreenApplication(int& Argc, char** Argv)
{
    // Qt reads this variable while the application object is constructed, so it must be set before
    // that. A platform the user has named is kept; a variable that is set but empty counts as not
    // set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application is made, because Qt's notes about the missing session can
    // come from its construction.
    qtHandler = qInstallMessageHandler(errorsOnly);
    return std::make_unique<QApplication>(Argc, Argv);
}
