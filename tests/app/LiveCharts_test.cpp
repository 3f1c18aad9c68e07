#include "app/LiveCharts.h"

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

namespace {

using Points = std::vector<std::pair<double, double>>;

Points PointsOf(const std::vector<LiveRecord::Point>& Line)
{
    Points result;
    for (const LiveRecord::Point& p : Line)
        result.emplace_back(p.Hours, p.Value);
    return result;
}

Points PointsOf(const QLineSeries& Series)
{
    Points result;
    for (const QPointF& p : Series.points())
        result.emplace_back(p.x(), p.y());
    return result;
}

constexpr tSimTime hour = 3600 * UnitsPerSecond;

TEST(LiveRecord, AChangeIsAStepAndNoChangeAddsNothing)
{
    LiveRecord record;
    record.Restart(4);
    record.Add(0, 0, 1);
    record.Add(hour, 0, 2);
    record.Add(2 * hour, 3, 2);
    record.Add(3 * hour, 3, 2);
    EXPECT_EQ(PointsOf(record.Waiting()), (Points{{0, 0}, {2, 0}, {2, 3}}));
    EXPECT_EQ(PointsOf(record.Busy()), (Points{{0, 1}, {1, 1}, {1, 2}}));
    EXPECT_EQ(record.PitCount(), 4);
    record.Restart(5);
    EXPECT_TRUE(record.Waiting().empty());
    EXPECT_TRUE(record.Busy().empty());
    EXPECT_EQ(record.PitCount(), 5);
}

TEST(ChartForm, DrawsWhatTheRecordGainedAndStartsAgainAfterARestart)
{
    LiveRecord record;
    record.Restart(4);
    TChartForm form(record, nullptr);
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.windowTitle().toStdString(), "Grafy");
    record.Add(0, 0, 1);
    record.Add(hour, 5, 4);
    EXPECT_EQ(form.WaitingSeries->count(), 0); // drawn only when refreshed
    form.Refresh();
    EXPECT_EQ(PointsOf(*form.WaitingSeries), PointsOf(record.Waiting()));
    EXPECT_EQ(PointsOf(*form.BusySeries), PointsOf(record.Busy()));
    EXPECT_GE(form.WaitingAxis->max(), 5.0);
    EXPECT_EQ(form.BusyAxis->max(), 4.0);
    record.Add(2 * hour, 6, 4);
    form.Refresh();
    EXPECT_EQ(PointsOf(*form.WaitingSeries), PointsOf(record.Waiting()));
    for (QValueAxis* x :
         {qobject_cast<QValueAxis*>(form.WaitingChart->axes(Qt::Horizontal).front()),
          qobject_cast<QValueAxis*>(form.BusyChart->axes(Qt::Horizontal).front())}) {
        EXPECT_EQ(x->min(), 0.0);
        EXPECT_EQ(x->max(), 24.0);
    }

    record.Restart(6);
    record.Add(0, 1, 0);
    form.Refresh();
    EXPECT_EQ(PointsOf(*form.WaitingSeries), (Points{{0, 1}}));
    EXPECT_EQ(PointsOf(*form.BusySeries), (Points{{0, 0}}));
    EXPECT_EQ(form.WaitingAxis->max(), 4.0);
    EXPECT_EQ(form.BusyAxis->max(), 6.0);
}

} // namespace
