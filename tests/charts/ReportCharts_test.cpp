#include "charts/ReportCharts.h"

#include "ChartRuns.h"
#include "charts/Captions.h"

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
    for (QLegendMarker* m : Chart.legend()->markers())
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

TEST(BusyShareChart, BarsOfTheMeansWithWhiskersOfTheirIntervals)
{
    for (int replications : {1, 3}) {
        SCOPED_TRACE(replications);
        const SmallRun run = RunStandardDays(replications);
        const PointResult& point = run.Summary.Points.front();
        const auto chart = BusyShareChart(point);
        EXPECT_EQ(Text(chart->title()), caption::BusyTitle);

        const auto bars = SeriesOf<QBarSeries>(*chart);
        ASSERT_EQ(bars.size(), 1u);
        ASSERT_EQ(bars[0]->count(), 1);
        const QBarSet& set = *bars[0]->barSets().front();
        const char* keys[] = {"pit1_util", "pit2_util", "pit3_util", "pit4_util", "table_util"};
        ASSERT_EQ(set.count(), 5);
        auto* categories = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).front());
        ASSERT_NE(categories, nullptr);
        EXPECT_EQ(categories->categories(),
                  (QStringList{"Pit 1", "Pit 2", "Pit 3", "Pit 4", "Table"}));
        EXPECT_EQ(Text(categories->titleText()), caption::BusyAxisX);
        EXPECT_EQ(AxisTitle(*chart, Qt::Vertical), caption::BusyAxisY);

        const auto whiskers = SeriesOf<QBoxPlotSeries>(*chart);
        ASSERT_EQ(whiskers.size(), replications > 1 ? 1u : 0u);
        EXPECT_EQ(chart->series().size(), replications > 1 ? 2 : 1);
        for (int i = 0; i < 5; ++i) {
            const MeanInterval share = Across(point, MetricNamed(run.Summary, keys[i]));
            EXPECT_DOUBLE_EQ(set.at(i), share.Mean) << keys[i];
            if (whiskers.empty())
                continue;
            ASSERT_EQ(whiskers[0]->count(), 5);
            const QBoxSet& whisker = *whiskers[0]->boxSets()[i];
            EXPECT_DOUBLE_EQ(whisker.at(QBoxSet::LowerExtreme), share.Mean - share.HalfWidth);
            EXPECT_DOUBLE_EQ(whisker.at(QBoxSet::Median), share.Mean);
            EXPECT_DOUBLE_EQ(whisker.at(QBoxSet::UpperExtreme), share.Mean + share.HalfWidth);
        }
        QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->min(), 0.0);
        EXPECT_EQ(y->max(), 1.0);
        const std::vector<std::string> legend =
            replications > 1 ? std::vector<std::string>{caption::BusyBars, caption::Interval}
                             : std::vector<std::string>{};
        EXPECT_EQ(Legend(*chart), legend);
    }
}

TEST(HistogramChart, StepsUpToTheLastOccupiedBin)
{
    Histogram h(10.0, 8);
    for (double v : {1.0, 2.0, 15.0, 35.0})
        h.Add(v);
    const auto chart = HistogramChart(h, caption::PitWaitTitle, caption::PitWaitAxis);
    EXPECT_EQ(Text(chart->title()), "Wait for a pit of 4 departed locomotives");
    const auto areas = SeriesOf<QAreaSeries>(*chart);
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_EQ(chart->series().size(), 1);
    // Bins 0, 1, 2 and 3 (35 s); the four empty ones above are left out.
    const QList<QPointF> expected = {{0, 2},  {10, 2}, {10, 1}, {20, 1},
                                     {20, 0}, {30, 0}, {30, 1}, {40, 1}};
    EXPECT_EQ(areas[0]->upperSeries()->points(), expected);
    EXPECT_EQ(areas[0]->lowerSeries(), nullptr);
    QValueAxis* x = ValueAxis(*chart, Qt::Horizontal);
    QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
    EXPECT_EQ(x->min(), 0.0);
    EXPECT_GE(x->max(), 40.0);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_GE(y->max(), 2.0);
    EXPECT_EQ(Text(x->titleText()), caption::PitWaitAxis);
    EXPECT_EQ(Text(y->titleText()), caption::Departed);
    EXPECT_TRUE(Legend(*chart).empty());
}

TEST(DayChart, MeansOfEverySlotWithTheirBands)
{
    for (int replications : {1, 3}) {
        SCOPED_TRACE(replications);
        const SmallRun run = RunStandardDays(replications);
        const PointCharts& charts = run.Charts.front();
        const auto chart = DayChart(charts);
        const auto lines = SeriesOf<QLineSeries>(*chart);
        const auto bands = SeriesOf<QAreaSeries>(*chart);
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_EQ(bands.size(), replications > 1 ? 2u : 0u);
        const DayProfile* profiles[] = {&charts.Waiting, &charts.InDepot};
        double highest = 0.0;
        for (std::size_t l = 0; l < 2; ++l) {
            const auto points = lines[l]->points();
            ASSERT_EQ(points.size(), static_cast<qsizetype>(SlotsPerDay));
            for (std::size_t s : {std::size_t{0}, std::size_t{77}, SlotsPerDay - 1}) {
                EXPECT_DOUBLE_EQ(points[static_cast<qsizetype>(s)].x(), (s + 0.5) / 6.0);
                EXPECT_DOUBLE_EQ(points[static_cast<qsizetype>(s)].y(), profiles[l]->Slot(s).Mean);
            }
            for (const QPointF& p : points)
                highest = std::max(highest, p.y());
            if (!bands.empty()) {
                const auto upper = bands[l]->upperSeries()->points();
                ASSERT_EQ(upper.size(), static_cast<qsizetype>(SlotsPerDay));
                const MeanInterval slot = profiles[l]->Slot(100);
                EXPECT_DOUBLE_EQ(upper[100].y(), slot.Mean + slot.HalfWidth);
                EXPECT_DOUBLE_EQ(bands[l]->lowerSeries()->points()[100].y(),
                                 slot.Mean - slot.HalfWidth);
                for (const QPointF& p : upper)
                    highest = std::max(highest, p.y());
            }
        }
        QValueAxis* x = ValueAxis(*chart, Qt::Horizontal);
        EXPECT_EQ(x->min(), 0.0);
        EXPECT_EQ(x->max(), 24.0);
        EXPECT_EQ(Text(x->titleText()), caption::TimeOfDay);
        QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
        EXPECT_EQ(y->min(), 0.0);
        EXPECT_GE(y->max(), highest);
        EXPECT_LT(y->max(), 2 * highest);
        const std::string waiting = caption::WaitingSeries;
        const std::string inDepot = caption::InDepotSeries;
        const std::vector<std::string> legend =
            replications > 1 ? std::vector<std::string>{waiting, waiting + caption::Band, inDepot,
                                                        inDepot + caption::Band}
                             : std::vector<std::string>{waiting, inDepot};
        EXPECT_EQ(Legend(*chart), legend);
    }
}

TEST(SweepChart, OneLinePerValueOfTheOtherKeysAgainstTheFirst)
{
    // Arrivals of two replications at each point: means 10, 20, 30 with four pits and
    // 11, 22, 33 with five; the first key's values out of order.
    const BatchSummary sweep = HandMadeSweep(
        {"arrivals.mean_s", "pits.count"},
        {{"700", "4"}, {"700", "5"}, {"500", "4"}, {"500", "5"}, {"600", "4"}, {"600", "5"}},
        {{9, 11}, {10, 12}, {29, 31}, {32, 34}, {19, 21}, {21, 23}});
    const Metric arrivals = MetricNamed(sweep, "arrivals");
    for (bool paired : {false, true}) {
        SCOPED_TRACE(paired);
        const auto chart = SweepChart(sweep, arrivals, paired);
        EXPECT_EQ(Text(chart->title()),
                  paired ? "Arrivals: paired difference to point 1" : "Arrivals");
        EXPECT_EQ(AxisTitle(*chart, Qt::Horizontal), "arrivals.mean_s");
        EXPECT_EQ(AxisTitle(*chart, Qt::Vertical),
                  paired ? "Difference to point 1 (locomotives)" : "Arrivals (locomotives)");
        const auto lines = SeriesOf<QLineSeries>(*chart);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(Text(lines[0]->name()), "pits.count = 4");
        EXPECT_EQ(Text(lines[1]->name()), "pits.count = 5");
        // Sorted by the swept value; the paired difference is to point 1 (700, 4: mean 10).
        const double base = paired ? 10.0 : 0.0;
        EXPECT_EQ(lines[0]->points(),
                  (QList<QPointF>{{500, 30 - base}, {600, 20 - base}, {700, 10 - base}}));
        EXPECT_EQ(lines[1]->points(),
                  (QList<QPointF>{{500, 33 - base}, {600, 22 - base}, {700, 11 - base}}));
        EXPECT_EQ(SeriesOf<QAreaSeries>(*chart).size(), 2u);
        QValueAxis* x = ValueAxis(*chart, Qt::Horizontal);
        EXPECT_LE(x->min(), 500.0);
        EXPECT_GE(x->max(), 700.0);
        QValueAxis* y = ValueAxis(*chart, Qt::Vertical);
        EXPECT_LE(y->min(), paired ? 0.0 : 9.0);
        EXPECT_GE(y->max(), paired ? 24.0 : 34.0);
        EXPECT_EQ(Legend(*chart).size(), 4u);
    }
}

TEST(SweepChart, WordsAreCategoriesAndMissingFiguresAreLeftOut)
{
    const BatchSummary sweep =
        HandMadeSweep({"repair.distribution"}, {{"exponential"}, {"erlang"}, {"gamma"}},
                      {{10, 12}, {20, 22}, {30, 32}});
    const auto chart = SweepChart(sweep, MetricNamed(sweep, "arrivals"), false);
    auto* x = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).front());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->categoriesLabels(), (QStringList{"exponential", "erlang", "gamma"}));
    EXPECT_EQ(x->min(), -0.5);
    EXPECT_EQ(x->max(), 2.5);
    const auto lines = SeriesOf<QLineSeries>(*chart);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Text(lines[0]->name()), caption::AllPoints);
    EXPECT_EQ(lines[0]->points(), (QList<QPointF>{{0, 11}, {1, 21}, {2, 31}}));

    // A fifth pit's busy share exists only where there are five pits.
    BatchSummary pits = HandMadeSweep({"pits.count"}, {{"4"}, {"5"}}, {{1}, {1}});
    pits.Points[1].Scenario.PitCount = 5;
    pits.Points[1].Records[0].PitUtilisation.push_back(0.1);
    const auto fifth = SweepChart(pits, MetricNamed(pits, "pit5_util"), false);
    const auto only = SeriesOf<QLineSeries>(*fifth);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0]->points(), (QList<QPointF>{{5, 0.1}}));
    EXPECT_TRUE(SeriesOf<QAreaSeries>(*fifth).empty()); // one replication: no interval
    EXPECT_TRUE(Legend(*fifth).empty());
}

} // namespace
