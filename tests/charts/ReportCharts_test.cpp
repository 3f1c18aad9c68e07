#include "charts/ReportCharts.h"

#include "ReportFixtures.h"
#include "charts/Captions.h"
#include "charts/ChartStyle.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::string Text(const QString& S)
{
    return S.toStdString();
}

// The labels of the legend's entries; none when the legend is hidden.
std::vector<std::string> Legend(const QChart& Chart)
{
    std::vector<std::string> labels;
    if (!Chart.legend()->isVisible())
        return labels;
    for (QLegendMarker* m : LegendEntries(Chart))
        labels.push_back(Text(m->label()));
    return labels;
}

template <class Series>
std::vector<Series*> SeriesOf(const QChart& Chart)
{
    std::vector<Series*> result;
    for (QAbstractSeries* s : Chart.series())
        if (auto* typed = qobject_cast<Series*>(s))
            result.push_back(typed);
    return result;
}

QValueAxis* ValueAxis(const QChart& Chart, Qt::Orientation Orientation)
{
    const auto axes = Chart.axes(Orientation);
    return axes.empty() ? nullptr : qobject_cast<QValueAxis*>(axes.front());
}

std::string AxisTitle(const QChart& Chart, Qt::Orientation Orientation)
{
    return Text(Chart.axes(Orientation).front()->titleText());
}

ReportData Read(const Json& Summary, const std::string& Name)
{
    return ReadReportData(WriteSummary(Summary, FreshDir("charts-" + Name), "summary.json"));
}

// OnePointSummary with its first Replications replications (and no profile, whose slots
// count three).
Json FirstReplications(std::size_t Replications)
{
    Json summary = OnePointSummary();
    summary["replications"] = Replications;
    while (summary["per_replication"].size() > Replications)
        summary["per_replication"].erase(Replications);
    summary["charts"]["profiles"] = Json::array();
    return summary;
}

TEST(BusyShareChart, BarsOfEveryUnitThatHasAShareWithWhiskersOfTheirIntervals)
{
    for (std::size_t replications : {1, 3}) {
        SCOPED_TRACE(replications);
        const ReportData data = Read(FirstReplications(replications), "busy");
        const ReportPoint& point = data.Points.front();
        const auto chart = BusyShareChart(data, point);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(Text(chart->title()), "Busy share of each counter and of the hall");
        auto* categories = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).front());
        ASSERT_NE(categories, nullptr);
        EXPECT_EQ(Text(categories->titleText()), "Counter or hall");
        EXPECT_EQ(AxisTitle(*chart, Qt::Vertical), caption::BusyAxisY);
        // Counter 2 has no share in the first replication: alone, it has no bar.
        const std::vector<std::size_t> metrics =
            replications > 1 ? std::vector<std::size_t>{3, 4, 5} : std::vector<std::size_t>{3, 5};
        const QStringList labels = replications > 1
                                       ? QStringList{"Counter 1", "Counter 2", "The hall"}
                                       : QStringList{"Counter 1", "The hall"};
        EXPECT_EQ(categories->categories(), labels);

        const auto bars = SeriesOf<QBarSeries>(*chart);
        ASSERT_EQ(bars.size(), 1u);
        const QBarSet& set = *bars[0]->barSets().front();
        ASSERT_EQ(set.count(), static_cast<qsizetype>(metrics.size()));
        const auto whiskers = SeriesOf<QBoxPlotSeries>(*chart);
        ASSERT_EQ(whiskers.size(), replications > 1 ? 1u : 0u);
        for (std::size_t i = 0; i < metrics.size(); ++i) {
            const MeanInterval share = Across(point, metrics[i]);
            EXPECT_DOUBLE_EQ(set.at(static_cast<qsizetype>(i)), share.Mean);
            if (whiskers.empty())
                continue;
            const QBoxSet& whisker = *whiskers[0]->boxSets()[static_cast<qsizetype>(i)];
            EXPECT_DOUBLE_EQ(whisker.at(QBoxSet::LowerExtreme), share.Mean - share.HalfWidth);
            EXPECT_DOUBLE_EQ(whisker.at(QBoxSet::Median), share.Mean);
            EXPECT_DOUBLE_EQ(whisker.at(QBoxSet::UpperExtreme), share.Mean + share.HalfWidth);
        }
        QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
        EXPECT_EQ(y->min(), 0.0);
        EXPECT_GE(y->max(), 1.0);
        const std::vector<std::string> legend =
            replications > 1 ? std::vector<std::string>{caption::BusyBars, caption::Interval}
                             : std::vector<std::string>{};
        EXPECT_EQ(Legend(*chart), legend);
    }

    // A model without busy figures has no busy chart.
    Json summary = OnePointSummary();
    for (Json& f : summary["report"]["figures"])
        if (f["kind"] == "busy")
            f["kind"] = "level";
    const ReportData idle = Read(summary, "idle");
    EXPECT_EQ(BusyShareChart(idle, idle.Points.front()), nullptr);
}

TEST(HistogramChart, StepsUpToTheLastOccupiedBin)
{
    const ReportData data = Read(OnePointSummary(), "histogram");
    const auto chart = HistogramChart(data, data.Points.front().Histograms.front());
    EXPECT_EQ(Text(chart->title()), "Wait at the counter of 6 served customers");
    const auto areas = SeriesOf<QAreaSeries>(*chart);
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_EQ(chart->series().size(), 1);
    // Bins of 2 s: 0 to 3 hold values; the four empty ones above are left out.
    const QList<QPointF> expected = {{0, 3}, {2, 3}, {2, 1}, {4, 1},
                                     {4, 0}, {6, 0}, {6, 2}, {8, 2}};
    EXPECT_EQ(areas[0]->upperSeries()->points(), expected);
    EXPECT_EQ(areas[0]->lowerSeries(), nullptr);
    QValueAxis* x = ValueAxis(*chart, Qt::Horizontal);
    QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
    EXPECT_EQ(x->min(), 0.0);
    EXPECT_GE(x->max(), 8.0);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_GE(y->max(), 3.0);
    EXPECT_EQ(Text(x->titleText()), "Wait at the counter (s)");
    EXPECT_EQ(Text(y->titleText()), "Served customers (count)");
    EXPECT_TRUE(Legend(*chart).empty());
}

TEST(ProfileChart, MeansOfEverySlotAtItsMiddleWithTheirBands)
{
    Json summary = OnePointSummary();
    // A second unit of a level with PerKey beside the queue.
    summary["report"]["figures"].push_back({{"name", "door"},
                                            {"kind", "level"},
                                            {"caption", "number at door"},
                                            {"observed", ""},
                                            {"unit", "customers"},
                                            {"per_key", "doors.count"},
                                            {"chart", "door"}});
    summary["charts"]["profiles"].push_back(
        {{"figure", "door"},
         {"unit", 2},
         {"slot_length", 1800},
         {"slots",
          {{1, {4.0}, {16.0}}, {1, {5.0}, {25.0}}, {1, {6.0}, {36.0}}, {1, {7.0}, {49.0}}}}});
    const ReportData data = Read(summary, "profile");
    const auto chart = ProfileChart(data, data.Points.front());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(Text(chart->title()), "Customers over the day");
    const auto lines = SeriesOf<QLineSeries>(*chart);
    ASSERT_EQ(lines.size(), 2u);
    // Slots of half an hour; the queue's last slot has no replication and is left out.
    EXPECT_EQ(lines[0]->points(), (QList<QPointF>{{0.25, 1.0}, {0.75, 2.0}, {1.25, 0.5}}));
    EXPECT_EQ(lines[1]->points(),
              (QList<QPointF>{{0.25, 4.0}, {0.75, 5.0}, {1.25, 6.0}, {1.75, 7.0}}));
    // Only the queue has intervals (slots of two or more replications).
    const auto bands = SeriesOf<QAreaSeries>(*chart);
    ASSERT_EQ(bands.size(), 1u);
    const SlotProfile& queue = data.Points.front().Profiles.front().Slots;
    for (qsizetype s = 0; s < 3; ++s) {
        const MeanInterval slot = queue.Slot(static_cast<std::size_t>(s));
        EXPECT_DOUBLE_EQ(bands[0]->upperSeries()->points()[s].y(), slot.Mean + slot.HalfWidth);
        EXPECT_DOUBLE_EQ(bands[0]->lowerSeries()->points()[s].y(), slot.Mean - slot.HalfWidth);
    }
    QValueAxis* x = ValueAxis(*chart, Qt::Horizontal);
    EXPECT_EQ(x->min(), 0.0);
    EXPECT_EQ(x->max(), 2.0);
    EXPECT_EQ(Text(x->titleText()), "Time (h)");
    QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
    EXPECT_EQ(Text(y->titleText()), "Customers (count)");
    EXPECT_LE(y->min(), queue.Slot(0).Mean - queue.Slot(0).HalfWidth);
    EXPECT_GE(y->max(), 7.0);
    EXPECT_EQ(Legend(*chart),
              (std::vector<std::string>{std::string("Number in the queue") + caption::WithBand,
                                        "Number at door 2"}));

    summary["charts"]["profiles"] = Json::array();
    const ReportData none = Read(summary, "no-profile");
    EXPECT_EQ(ProfileChart(none, none.Points.front()), nullptr);
}

TEST(SweepChart, OneLinePerValueOfTheOtherKeysAgainstTheFirst)
{
    // Arrivals of two replications at each point: means 10, 20, 30 with 4 counters and 11,
    // 22, 33 with 5; the first key's values out of order.
    const ReportData sweep =
        Read(SweepSummary({"arrivals.mean_s", "counters.count"},
                          {{700, 4}, {700, 5}, {500, 4}, {500, 5}, {600.0, 4}, {600.0, 5}},
                          {{9, 11}, {10, 12}, {29, 31}, {32, 34}, {19, 21}, {21, 23}}),
             "sweep");
    for (bool paired : {false, true}) {
        SCOPED_TRACE(paired);
        const auto chart = SweepChart(sweep, 0, paired);
        EXPECT_EQ(Text(chart->title()),
                  paired ? "Arrivals: paired difference to point 1" : "Arrivals");
        EXPECT_EQ(AxisTitle(*chart, Qt::Horizontal), "arrivals.mean_s");
        EXPECT_EQ(AxisTitle(*chart, Qt::Vertical),
                  paired ? "Difference to point 1 (customers)" : "Arrivals (customers)");
        const auto lines = SeriesOf<QLineSeries>(*chart);
        ASSERT_EQ(lines.size(), 2u);
        // Sorted by the swept value; the paired difference is to point 1 (700, 4: mean 10),
        // replication by replication.
        const double base = paired ? 10.0 : 0.0;
        EXPECT_EQ(lines[0]->points(),
                  (QList<QPointF>{{500, 30 - base}, {600, 20 - base}, {700, 10 - base}}));
        EXPECT_EQ(lines[1]->points(),
                  (QList<QPointF>{{500, 33 - base}, {600, 22 - base}, {700, 11 - base}}));
        const auto bands = SeriesOf<QAreaSeries>(*chart);
        ASSERT_EQ(bands.size(), 2u);
        const MeanInterval at500 = paired ? PairedToFirst(sweep, 3, 0) : Across(sweep.Points[3], 0);
        EXPECT_DOUBLE_EQ(bands.back()->upperSeries()->points()[0].y(),
                         at500.Mean + at500.HalfWidth);
        QValueAxis* x = ValueAxis(*chart, Qt::Horizontal);
        EXPECT_LE(x->min(), 500.0);
        EXPECT_GE(x->max(), 700.0);
        QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
        EXPECT_LE(y->min(), paired ? 0.0 : 9.0);
        EXPECT_GE(y->max(), paired ? 24.0 : 34.0);
        const std::string withBand = caption::WithBand;
        EXPECT_EQ(Legend(*chart), (std::vector<std::string>{"counters.count = 4" + withBand,
                                                            "counters.count = 5" + withBand}));
    }
}

TEST(SweepChart, WordsAreCategoriesAndPointsWithoutTheFigureAreLeftOut)
{
    const ReportData sweep =
        Read(SweepSummary({"repair.distribution"}, {{"exponential"}, {"erlang"}, {"gamma"}},
                          {{10, 12}, {20, 22}, {30, 32}}),
             "words");
    const auto chart = SweepChart(sweep, 0, false);
    auto* x = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).front());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->categoriesLabels(), (QStringList{"exponential", "erlang", "gamma"}));
    EXPECT_EQ(x->min(), -0.5);
    EXPECT_EQ(x->max(), 2.5);
    const auto lines = SeriesOf<QLineSeries>(*chart);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Text(lines[0]->name()), std::string(caption::AllPoints) + caption::WithBand);
    EXPECT_EQ(lines[0]->points(), (QList<QPointF>{{0, 11}, {1, 21}, {2, 31}}));
    EXPECT_TRUE(Legend(*chart).empty());

    // The second counter has no share anywhere in this sweep but where it is given one.
    Json summary = SweepSummary({"counters.count"}, {{1}, {2}}, {{1}, {1}});
    summary["points"][1]["per_replication"][0]["counter2_util"] = 0.1;
    const ReportData counters = Read(summary, "counters");
    const auto second = SweepChart(counters, 4, false);
    const auto only = SeriesOf<QLineSeries>(*second);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0]->points(), (QList<QPointF>{{2, 0.1}}));
    EXPECT_TRUE(SeriesOf<QAreaSeries>(*second).empty()); // one replication: no interval
}

} // namespace
