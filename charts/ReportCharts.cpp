/*
 * Draws the means, histograms and sweeps of a report as Qt charts that the caller then owns. Each
 * builder that has data finds the range of its values, makes the axes from it and only then
 * attaches the series to those axes. The profile and sweep charts pass each line through a
 * BandedLine: Add collects the points, Widen reports their range, and AddTo hands the series to
 * the chart, in that order. SweepChart only chooses which value to read at a point;
 * ColumnSweepChart lays out the chart for any such value. Values that are not finite stay out of
 * these lines and ranges, so a range can end up empty and is then set to 0 to 1.
 */
#include "charts/ReportCharts.h"

#include "charts/Captions.h"
#include "charts/ChartStyle.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "experiment/results/SummaryText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The bytes are read as UTF-8, so captions may hold characters beyond ASCII.
QString text(const std::string& Text)
{
    return QString::fromStdString(Text);
}

// Grows [Low, High] to hold Value when it is a number.
void widen(double& Low, double& High, double Value)
{
    // A NaN or an infinity would spoil the axis range for every other value. Callers can therefore
    // pass a mean plus a missing half-width without checking it first.
    if (std::isfinite(Value)) {
        Low = std::min(Low, Value);
        High = std::max(High, Value);
    }
}

// A mean line and, when any of its points has an interval, its band, in the colour of the
// Index-th series.  The series belong to it until AddTo hands them to a chart.
class BandedLine {
public:
    // Index chooses the colour of both the line and its band, so the two match.
    BandedLine(const QString& Name, std::size_t Index)
        : line(new QLineSeries), upper(new QLineSeries), lower(new QLineSeries), colour(Index)
    {
        line->setName(Name);
        QPen pen(SeriesColour(Index));
        pen.setWidthF(2.0);
        line->setPen(pen);
    }

    // The destructor may delete the three series, so a copy would delete them twice. Callers that
    // need several lines hold them through unique_ptr.
    BandedLine(const BandedLine&) = delete;
    BandedLine& operator=(const BandedLine&) = delete;

    // Deletes only what no chart has taken over, so an object that never reached AddTo, or had no
    // band to add, leaks nothing.
    ~BandedLine()
    {
        if (!line->chart())
            delete line;
        // Once AddTo has made a band, its edges have a parent that deletes them. Without a band
        // they have none, even when the line itself is in a chart, so they need this check of
        // their own. Both edges change owner together, so testing one is enough.
        if (upper->parent() == nullptr) {
            delete upper;
            delete lower;
        }
    }

    void Add(double X, const MeanInterval& Value)
    {
        // A point without a mean is skipped, and the line then joins its neighbours directly.
        if (!std::isfinite(Value.Mean))
            return;
        line->append(X, Value.Mean);
        // With a mean of 5 and a half-width of 2 the edges get 7 and 3. Both edges grow together,
        // so they always hold the same X values; a point without an interval adds to the line
        // only.
        if (std::isfinite(Value.HalfWidth)) {
            upper->append(X, Value.Mean + Value.HalfWidth);
            lower->append(X, Value.Mean - Value.HalfWidth);
        }
    }

    // Grows [Low, High] to hold every value the line and its band show.
    void Widen(double& Low, double& High) const
    {
        for (const QLineSeries* s : {line, upper, lower})
            for (const QPointF& p : s->points())
                widen(Low, High, p.y());
    }

    // Adds the line, then its band (none without intervals), to Chart on the two axes.  The
    // legend shows the line alone, named as having a band when it has one.
    void AddTo(QChart& Chart, QAbstractAxis* X, QAbstractAxis* Y)
    {
        // The line joins the chart even when it is empty. The chart owns it from here on, which is
        // what the destructor tests.
        AddSeries(Chart, line, {X, Y});
        if (upper->count() == 0)
            return;
        auto* band = new QAreaSeries(upper, lower);
        // The band takes its name from the line before the line is renamed below. In the other
        // order the band's name would carry both suffixes.
        band->setName(line->name() + QString::fromUtf8(caption::Band));
        band->setColor(BandColour(colour));
        band->setBorderColor(Qt::transparent);
        AddSeries(Chart, band, {X, Y});
        OwnEdges(*band);
        line->setName(line->name() + QString::fromUtf8(caption::WithBand));
        // This comes after AddSeries because a legend has markers only for series that are already
        // in its chart.
        HideFromLegend(Chart, *band);
    }

private:
    QLineSeries* line;
    QLineSeries* upper;
    QLineSeries* lower;
    std::size_t colour;
};

// What a figure's unit is called beside its caption: "Pit 2" for unit 2 of a figure with
// PerKey.
std::string label(const ReportFigure& Figure, std::size_t Unit)
{
    // Unit is ignored for a figure without PerKey, so any value will do there.
    return Capitalised(Figure.PerKey ? Figure.Caption + " " + std::to_string(Unit)
                                     : Figure.Caption);
}

// Value as a number, if the whole text is one.
std::optional<double> number(const std::string& Value)
{
    double result = 0.0;
    const char* end = Value.data() + Value.size();
    const auto [ptr, ec] = std::from_chars(Value.data(), end, result);
    // The whole text must be used up: "12" and "1e3" are numbers, "12s" is not. from_chars also
    // accepts "inf" and "nan", which are turned away here because they have no place on an axis.
    if (Value.empty() || ec != std::errc() || ptr != end || !std::isfinite(result))
        return std::nullopt;
    return result;
}

} // namespace

std::unique_ptr<QChart> BusyShareChart(const ReportData& Data, const ReportPoint& Point)
{
    QStringList categories;
    std::vector<MeanInterval> shares;
    // m is also the index by which Across finds the metric's values, so the loop runs over all
    // metrics and skips the others instead of filtering them first.
    for (std::size_t m = 0; m < Data.Metrics.size(); ++m) {
        const ReportMetric& metric = Data.Metrics[m];
        const ReportFigure& figure = Data.Figures[metric.Figure];
        if (figure.Kind != FigureKind::Busy)
            continue;
        const MeanInterval share = Across(Point, m);
        // Count is 0 when no replication has the unit. Skipping it here keeps shares and
        // categories the same length, so bar i stands over label i.
        if (share.Count == 0)
            continue;
        shares.push_back(share);
        categories << text(label(figure, metric.FigureUnit));
    }
    if (shares.empty())
        return nullptr;
    auto chart = NewChart(text(Data.BusyTitle));
    auto* bars = new QBarSet(QString::fromUtf8(caption::BusyBars));
    bars->setColor(SeriesColour(0));
    for (const MeanInterval& s : shares)
        bars->append(s.Mean);
    auto* series = new QBarSeries;
    series->append(bars);
    series->setBarWidth(0.6);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(text(Data.BusyAxis));
    x->setTruncateLabels(false); // a caption is a few words; each bar has room for them
    chart->addAxis(x, Qt::AlignBottom);
    // The axis starts from 0 to 1, the full span of a share, and grows only if an interval reaches
    // past 1: a mean of 0.98 with a half-width of 0.05 raises the top to 1.03 before rounding. A
    // missing half-width makes the sum not finite, and widen ignores it.
    double low = 0.0;
    double high = 1.0;
    for (const MeanInterval& s : shares)
        widen(low, high, s.Mean + s.HalfWidth);
    QValueAxis* y = AddValueAxis(*chart, Qt::AlignLeft, QString::fromUtf8(caption::BusyAxisY),
                                 RoundRange(low, high));
    AddSeries(*chart, series, {x, y});
    // The whiskers: boxes drawn flat at the mean, their extremes at the interval's ends.
    if (std::any_of(shares.begin(), shares.end(),
                    [](const MeanInterval& s) { return std::isfinite(s.HalfWidth); })) {
        auto* whiskers = new QBoxPlotSeries;
        whiskers->setName(QString::fromUtf8(caption::Interval));
        whiskers->setPen(QPen(Qt::black, 1.5));
        whiskers->setBrush(Qt::NoBrush);
        whiskers->setBoxWidth(0.25);
        // Boxes are placed by their position in the series, so each share gets one, even a share
        // without an interval. That one has half 0 and collapses onto the mean; leaving it out
        // would shift the later whiskers to the wrong bars.
        for (const MeanInterval& s : shares) {
            const double half = std::isfinite(s.HalfWidth) ? s.HalfWidth : 0.0;
            // The order is lower extreme, lower quartile, median, upper quartile, upper extreme. A
            // mean of 0.8 with half 0.05 gives 0.75, 0.8, 0.8, 0.8, 0.85.
            whiskers->append(new QBoxSet(s.Mean - half, s.Mean, s.Mean, s.Mean, s.Mean + half));
        }
        AddSeries(*chart, whiskers, {x, y});
    }
    LegendWhenSeveral(*chart);
    return chart;
}

std::unique_ptr<QChart> HistogramChart(const ReportData& Data, const ReportHistogram& Histogram)
{
    // at() throws for a histogram that names no existing figure.
    const ReportFigure& figure = Data.Figures.at(Histogram.Figure);
    const std::string observed =
        figure.Observed.empty() ? std::string(caption::Observations) : figure.Observed;
    const std::string name = label(figure, Histogram.Unit);
    auto chart = NewChart(
        text(name + caption::Of + std::to_string(Histogram.Counts.Total()) + " " + observed));
    const std::vector<std::uint64_t>& counts = Histogram.Counts.Counts();
    // Empty bins at the end are cut so that the used part fills the chart. At least one bin stays,
    // so a histogram without values still has a width.
    std::size_t shown = counts.size();
    while (shown > 1 && counts[shown - 1] == 0)
        --shown;
    const double width = Histogram.Counts.Width();
    auto* steps = new QLineSeries;
    std::uint64_t most = 0;
    // Each bin adds its left and right corner at the same height, and the shared edge of two bins
    // makes the vertical step. Counts 3 and 5 with width 10 give (0,3), (10,3), (10,5), (20,5).
    for (std::size_t i = 0; i < shown; ++i) {
        const auto count = static_cast<double>(counts[i]);
        steps->append(static_cast<double>(i) * width, count);
        steps->append(static_cast<double>(i + 1) * width, count);
        most = std::max(most, counts[i]);
    }
    auto* area = new QAreaSeries(steps);
    area->setColor(SeriesColour(0));
    area->setBorderColor(SeriesColour(0).darker());
    QValueAxis* x = AddValueAxis(*chart, Qt::AlignBottom, text(WithUnit(name, figure.Unit)),
                                 RoundRange(0.0, static_cast<double>(shown) * width));
    // The top is at least 1, so a histogram whose counts are all 0 still gets an axis with some
    // height.
    QValueAxis* y =
        AddValueAxis(*chart, Qt::AlignLeft, text(WithUnit(Capitalised(observed), caption::Count)),
                     RoundRange(0.0, std::max<double>(1.0, static_cast<double>(most))));
    AddSeries(*chart, area, {x, y});
    OwnEdges(*area);
    LegendWhenSeveral(*chart);
    return chart;
}

std::unique_ptr<QChart> ProfileChart(const ReportData& Data, const ReportPoint& Point)
{
    if (Point.Profiles.empty())
        return nullptr;
    auto chart = NewChart(text(Data.ProfileTitle));
    // Profiles may differ in slot count and slot length, so the time axis runs to the end of the
    // longest one.
    double end = 0.0;
    for (const ReportProfile& p : Point.Profiles)
        end = std::max(end, static_cast<double>(p.Slots.Slots()) *
                                static_cast<double>(p.SlotLength) / Data.SlotAxisUnits);
    QValueAxis* x = AddValueAxis(*chart, Qt::AlignBottom, text(Data.SlotAxis), SpanRange(0.0, end));
    double low = 0.0;
    double high = 1.0;
    // All the lines are filled before any is drawn, because the value axis needs the range of all
    // of them.
    std::vector<std::unique_ptr<BandedLine>> lines;
    for (const ReportProfile& p : Point.Profiles) {
        // lines.size() is read before the new line goes in, so the first profile gets colour 0,
        // the next colour 1.
        lines.push_back(std::make_unique<BandedLine>(text(label(Data.Figures[p.Figure], p.Unit)),
                                                     lines.size()));
        const double slot = static_cast<double>(p.SlotLength) / Data.SlotAxisUnits;
        // Half a slot is added to reach the slot's middle. With slots of 900 and SlotAxisUnits of
        // 3600, a slot is 0.25 wide and slot 2 stands at 0.625.
        for (std::size_t s = 0; s < p.Slots.Slots(); ++s)
            lines.back()->Add((static_cast<double>(s) + 0.5) * slot, p.Slots.Slot(s));
        lines.back()->Widen(low, high);
    }
    QValueAxis* y =
        AddValueAxis(*chart, Qt::AlignLeft, text(Data.ProfileAxis), RoundRange(low, high));
    for (const auto& line : lines)
        line->AddTo(*chart, x, y);
    LegendWhenSeveral(*chart);
    return chart;
}

std::unique_ptr<QChart> SweepChart(const ReportData& Data, std::size_t Metric, bool Paired)
{
    const ReportMetric& metric = Data.Metrics.at(Metric);
    // The lambda refers to this function's arguments, which is enough because ColumnSweepChart
    // calls it only before it returns.
    return ColumnSweepChart(
        Data, metric.Caption, metric.Unit,
        [&](std::size_t Point) {
            return Paired ? PairedToFirst(Data, Point, Metric) : Across(Data.Points[Point], Metric);
        },
        Paired);
}

bool VariesAcrossPoints(const ReportData& Data,
                        const std::function<MeanInterval(std::size_t)>& Value)
{
    std::optional<double> first;
    for (std::size_t i = 0; i < Data.Points.size(); ++i) {
        const double mean = Value(i).Mean;
        if (!std::isfinite(mean))
            continue;
        // The first finite mean is the reference for all later ones. With fewer than two finite
        // means there is nothing to compare, and the answer is no.
        if (!first)
            first = mean;
        else if (std::fabs(mean - *first) > 1e-12 * std::max(1.0, std::fabs(*first)))
            return true;
    }
    return false;
}

std::unique_ptr<QChart> ColumnSweepChart(const ReportData& Data, const std::string& Caption,
                                         const std::string& Unit,
                                         const std::function<MeanInterval(std::size_t)>& Value,
                                         bool Paired)
{
    // Needs at least one swept key, and each point's Values in the order of SweepKeys.
    auto chart = NewChart(text(Paired ? Caption + caption::PairedTitle : Caption));

    // The first key's values in order of appearance, as numbers when they all are.
    std::vector<std::string> xValues;
    for (const ReportPoint& p : Data.Points)
        if (std::find(xValues.begin(), xValues.end(), p.Values.front()) == xValues.end())
            xValues.push_back(p.Values.front());
    // One value that is not a number turns the whole axis into places, so numbers and places never
    // mix.
    const bool numeric = std::all_of(xValues.begin(), xValues.end(),
                                     [](const std::string& v) { return number(v).has_value(); });
    // Gives a value's place on the axis: the number itself, or its index in xValues. If the values
    // are "low", "high", "mid", then "mid" is at 2.
    auto xOf = [&](const std::string& Value) {
        if (numeric)
            return *number(Value);
        return static_cast<double>(std::find(xValues.begin(), xValues.end(), Value) -
                                   xValues.begin());
    };

    // The lines: one per combination of the other keys' values, in order of appearance.
    std::vector<std::string> names;
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < Data.Points.size(); ++i) {
        std::string name;
        // The loop starts at 1 because key 0 is the horizontal axis. For keys a, b and c with
        // values 1, 2 and 3 the name is "b = 2, c = 3"; with a single key it stays empty and all
        // points share one line.
        for (std::size_t k = 1; k < Data.SweepKeys.size(); ++k)
            name += (k > 1 ? ", " : "") + Data.SweepKeys[k] + " = " + Data.Points[i].Values[k];
        if (name.empty())
            name = caption::AllPoints;
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end()) {
            names.push_back(name);
            members.push_back({i});
        } else {
            members[static_cast<std::size_t>(at - names.begin())].push_back(i);
        }
    }

    QAbstractAxis* x = nullptr;
    const QString xTitle = text(Data.SweepKeys.front());
    const bool whole =
        numeric && std::all_of(xValues.begin(), xValues.end(), [](const std::string& v) {
            return *number(v) == std::trunc(*number(v));
        });
    // A few whole numbers, such as 2, 3 and 5, get a mark at each swept value. More than 40 marks
    // would crowd the axis, so beyond that, and for fractions, it gets a rounded range.
    if (whole && xValues.size() <= 40) {
        std::vector<double> marks;
        for (const std::string& v : xValues)
            marks.push_back(*number(v));
        x = AddPointAxis(*chart, Qt::AlignBottom, xTitle, marks);
    } else if (numeric) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (const std::string& v : xValues)
            widen(low, high, *number(v));
        x = AddValueAxis(*chart, Qt::AlignBottom, xTitle, RoundRange(low, high));
    } else {
        auto* categories = new QCategoryAxis;
        categories->setTitleText(xTitle);
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Half a place is left free on each side, so three values at 0, 1 and 2 get the range -0.5
        // to 2.5 and the outer points do not sit on the frame.
        categories->setRange(-0.5, static_cast<double>(xValues.size()) - 0.5);
        for (std::size_t i = 0; i < xValues.size(); ++i)
            categories->append(text(xValues[i]), static_cast<double>(i));
        chart->addAxis(categories, Qt::AlignBottom);
        x = categories;
    }
    // A chart of differences has 0 in its range from the start, so the sign of each difference can
    // be read. Otherwise the empty range takes its bounds from the first value.
    double low = Paired ? 0.0 : std::numeric_limits<double>::infinity();
    double high = Paired ? 0.0 : -std::numeric_limits<double>::infinity();
    std::vector<std::unique_ptr<BandedLine>> lines;
    for (std::size_t l = 0; l < names.size(); ++l) {
        std::vector<std::size_t>& points = members[l];
        // Sorted by place on the axis so that the line runs from left to right whatever the order
        // of the points. The sort is stable, so points at the same place keep their order.
        std::stable_sort(points.begin(), points.end(), [&](std::size_t a, std::size_t b) {
            return xOf(Data.Points[a].Values.front()) < xOf(Data.Points[b].Values.front());
        });
        lines.push_back(std::make_unique<BandedLine>(text(names[l]), l));
        for (std::size_t i : points)
            lines.back()->Add(xOf(Data.Points[i].Values.front()), Value(i));
        lines.back()->Widen(low, high);
    }
    if (!std::isfinite(low)) { // no point has the figure
        low = 0.0;
        high = 1.0;
    }
    const std::string yTitle = WithUnit(Paired ? std::string(caption::PairedAxis) : Caption, Unit);
    QValueAxis* y = AddValueAxis(*chart, Qt::AlignLeft, text(yTitle), RoundRange(low, high));
    for (const auto& line : lines)
        line->AddTo(*chart, x, y);
    LegendWhenSeveral(*chart);
    return chart;
}

std::unique_ptr<QChart> WarmUpChart(const ReportData& Data)
{
    if (!Data.Pilot || Data.Pilot->Batches.empty())
        return nullptr;
    // Past this check there is at least one batch, so end is above 0 for any positive batch
    // length.
    const ReportPilot& pilot = *Data.Pilot;
    auto chart = NewChart(text(Capitalised(pilot.Caption) + caption::WarmUpTitle));
    const double end = static_cast<double>(pilot.Batches.size()) * pilot.BatchLength;
    QValueAxis* x =
        AddValueAxis(*chart, Qt::AlignBottom, text(caption::WarmUpAxis), SpanRange(0.0, end));
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    auto* means = new QLineSeries;
    means->setName(QString::fromUtf8(caption::WarmUpBatches));
    means->setPen(QPen(SeriesColour(0), 1.5));
    for (std::size_t j = 0; j < pilot.Batches.size(); ++j)
        if (std::isfinite(pilot.Batches[j])) {
            // A batch mean stands at the middle of its batch: with a length of 5, batch 2 is at
            // 12.5.
            means->append((static_cast<double>(j) + 0.5) * pilot.BatchLength, pilot.Batches[j]);
            widen(low, high, pilot.Batches[j]);
        }
    // The mean after the warm-up is drawn as a level below, so it must be within the axis too.
    widen(low, high, pilot.Truncated.Mean);
    if (!std::isfinite(low)) {
        low = 0.0;
        high = 1.0;
    }
    // The range is kept because the warm-up line is drawn from its bottom to its top, over the
    // full height of the chart.
    const NiceRange range = RoundRange(low, high);
    QValueAxis* y = AddValueAxis(*chart, Qt::AlignLeft,
                                 text(WithUnit(Capitalised(pilot.Caption), pilot.Unit)), range);
    AddSeries(*chart, means, {x, y});
    if (pilot.Cut) {
        auto* cut = new QLineSeries;
        cut->setName(text(caption::WarmUpCut + NumberText(pilot.WarmUp)));
        QPen pen(SeriesColour(3), 2.0);
        pen.setStyle(Qt::DashLine);
        cut->setPen(pen);
        cut->append(pilot.WarmUp, range.Min);
        cut->append(pilot.WarmUp, range.Max);
        AddSeries(*chart, cut, {x, y});
        auto* after = new QLineSeries;
        after->setName(QString::fromUtf8(caption::WarmUpMean));
        QPen level(SeriesColour(2), 2.0);
        level.setStyle(Qt::DotLine);
        after->setPen(level);
        // The level starts at the cut, not at 0, because the batches before it are not part of
        // this mean.
        after->append(pilot.WarmUp, pilot.Truncated.Mean);
        after->append(end, pilot.Truncated.Mean);
        AddSeries(*chart, after, {x, y});
    }
    LegendWhenSeveral(*chart);
    return chart;
}
