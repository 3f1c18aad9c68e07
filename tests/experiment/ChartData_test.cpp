/*
 * Tests the data behind the charts: a histogram that widens its bins to fit, level averages per
 * slot of the day, and their mean and interval over replications. The first tests feed the
 * collectors small inputs with results worked out by hand or counted again directly. The last one
 * runs a whole replication and checks the chart figures against its summary and its milestones.
 */
#include "experiment/ChartData.h"

#include "experiment/Replication.h"
#include "random/Generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

namespace {

// NaN compares unequal even to itself, so results are tested with std::isnan and not with an
// equality.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Histogram, TheWidthDoublesByMergingPairs)
{
    // The width doubles until the value lies below bins * width. With 4.0 the range 4 is too
    // short, so the width becomes 2 and the counts 2, 1, 1, 0. With 100.0 it goes on to 32, a
    // range of 128, and 100 falls in bin 3. The upper end is excluded: 8.0 needs width 4, while
    // the double just below it still fits width 2.
    struct Case {
        std::vector<double> values;
        double width;
        std::vector<std::uint64_t> counts;
    };
    // Four bins from width 1.
    const Case cases[] = {
        {{}, 1.0, {0, 0, 0, 0}},
        {{0.0, 0.5, 1.5, 3.999}, 1.0, {2, 1, 0, 1}},
        {{0.5, 1.5, 3.9, 4.0}, 2.0, {2, 1, 1, 0}},
        {{0.5, 1.5, 3.9, 4.0, 100.0}, 32.0, {4, 0, 0, 1}},
        {{8.0}, 4.0, {0, 0, 1, 0}},
        {{7.999999999999999}, 2.0, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Histogram h(1.0, 4);
        for (double v : c.values)
            h.Add(v);
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(h.Width(), c.width);
        EXPECT_EQ(h.Counts(), c.counts);
        EXPECT_EQ(h.Total(), c.values.size());
    }
}

TEST(Histogram, EveryValueEndsInTheBinThatHoldsIt)
{
    std::mt19937_64 random(7);
    // The first range is 40 * 60 = 2400 s. With a mean of 1500 s about a fifth of the draws lie
    // beyond it, so the width must double on the way.
    std::exponential_distribution<double> draw(1.0 / 1500.0);
    std::vector<double> values(5000);
    Histogram h; // 40 bins from 60 s
    for (double& v : values) {
        v = draw(random);
        h.Add(v);
    }
    EXPECT_GT(h.Width(), 60.0);
    // Counts the raw values again with the final width, over half-open bins. A value put in the
    // wrong bin by a merge would show in two bins at once.
    for (std::size_t k = 0; k < h.Counts().size(); ++k) {
        const double low = static_cast<double>(k) * h.Width();
        const auto inside = std::count_if(values.begin(), values.end(), [&](double v) {
            return v >= low && v < low + h.Width();
        });
        EXPECT_EQ(h.Counts()[k], static_cast<std::uint64_t>(inside)) << "bin " << k;
    }
}

TEST(Histogram, RefusesWhatItCannotCount)
{
    Histogram h;
    for (double bad : {-1.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(h.Add(bad), std::invalid_argument) << bad;
    // A refused value must leave the histogram as it was.
    EXPECT_EQ(h.Total(), 0u);
    EXPECT_THROW(Histogram(0.0, 4), std::invalid_argument);
    // Bins are merged in pairs, so an odd number of them is refused.
    EXPECT_THROW(Histogram(1.0, 3), std::invalid_argument);
}

constexpr tSimTime minute = 60 * UnitsPerSecond;

TEST(DaySlots, AveragesEachSlotOverEveryDay)
{
    // 2 over the first 5 minutes, then 4: slot 0 averages 3, the rest of the day 4.
    DaySlots oneDay;
    // The arguments are the time, the horizon and the new level, which holds until the next call.
    oneDay.Set(0, UnitsPerDay, 2.0);
    oneDay.Set(5 * minute, UnitsPerDay, 4.0);
    const auto day = oneDay.Averages(UnitsPerDay);
    EXPECT_DOUBLE_EQ(day[0], 3.0);
    EXPECT_DOUBLE_EQ(day[1], 4.0);
    EXPECT_DOUBLE_EQ(day[SlotsPerDay - 1], 4.0);

    // Two days: slot 0 averages its value of both days; a change past the horizon is cut.
    DaySlots twoDays;
    // Slot 0 holds 1 on the first day and 3 on the second, so it averages (1 + 3) / 2 = 2.
    twoDays.Set(0, 2 * UnitsPerDay, 1.0);
    twoDays.Set(10 * minute, 2 * UnitsPerDay, 0.0);
    twoDays.Set(UnitsPerDay, 2 * UnitsPerDay, 3.0);
    twoDays.Set(UnitsPerDay + 10 * minute, 2 * UnitsPerDay, 0.0);
    twoDays.Set(3 * UnitsPerDay, 2 * UnitsPerDay, 100.0);
    const auto folded = twoDays.Averages(2 * UnitsPerDay);
    EXPECT_DOUBLE_EQ(folded[0], 2.0);
    EXPECT_DOUBLE_EQ(folded[1], 0.0);
    EXPECT_DOUBLE_EQ(folded[SlotsPerDay - 1], 0.0);

    // Half a day, ending inside a slot: the slot averages what it saw; later ones have none.
    DaySlots half;
    // Slots last 10 minutes, so slot 72 starts at 12:00 and sees just the 5 minutes up to the
    // horizon. Its average is 1 over that time, not 0.5 over the whole slot.
    half.Set(0, 12 * 60 * minute + 5 * minute, 1.0);
    const auto shortRun = half.Averages(12 * 60 * minute + 5 * minute);
    EXPECT_DOUBLE_EQ(shortRun[72], 1.0);
    EXPECT_TRUE(std::isnan(shortRun[73]));
}

TEST(DayProfile, EachSlotIsTheMeanAndIntervalOfTheReplications)
{
    const std::vector<double> slot0 = {1.0, 2.0, 4.0, 7.0};
    DayProfile profile;
    for (double v : slot0) {
        std::array<double, SlotsPerDay> averages;
        // NaN marks a slot without a value. The profile has to skip it, which is why slot 2 ends
        // with a count of 0 and no mean.
        averages.fill(nan);
        averages[0] = v;
        // The same value in each replication, so the interval must have no width at all.
        averages[1] = 5.0;
        profile.Add(averages);
    }
    const MeanInterval expected = Summarize(slot0);
    const MeanInterval got = profile.Slot(0);
    EXPECT_EQ(got.Count, 4u);
    EXPECT_NEAR(got.Mean, expected.Mean, 1e-12);
    EXPECT_NEAR(got.HalfWidth, expected.HalfWidth, 1e-12);
    EXPECT_EQ(profile.Slot(1).HalfWidth, 0.0);
    EXPECT_EQ(profile.Slot(2).Count, 0u);
    EXPECT_TRUE(std::isnan(profile.Slot(2).Mean));
}

// The chart figures of a run agree with the summary's and with the milestones.
TEST(ReplicationCharts, AgreeWithTheSummaryAndTheMilestones)
{
    // Both runs start from the same seed, so a difference between them could only come from
    // collecting the charts.
    SetGlobalSeed(0);
    const ReplicationResult plain = RunReplication({}, UnitsPerDay, {}, nullptr);
    SetGlobalSeed(0);
    PointCharts charts;
    std::vector<LokoMilestones> rows;
    const ReplicationResult r = RunReplication(
        {}, UnitsPerDay, [&](const LokoMilestones& m) { rows.push_back(m); }, nullptr, nullptr,
        &charts);

    // Collecting changes no figure.
    EXPECT_EQ(r.Arrivals, plain.Arrivals);
    EXPECT_EQ(r.DepotTime.Sum, plain.DepotTime.Sum);
    EXPECT_EQ(r.MeanWaiting, plain.MeanWaiting);
    EXPECT_EQ(r.PitUtilisation, plain.PitUtilisation);

    // Each departed locomotive adds one value, and those still in the depot at the end add none.
    EXPECT_EQ(charts.DepotTime.Total(), static_cast<std::uint64_t>(r.Departures));
    EXPECT_EQ(charts.PitWait.Total(), static_cast<std::uint64_t>(r.Departures));

    // Equal slots: their mean is the day's time average.
    double waiting = 0.0;
    double inDepot = 0.0;
    for (std::size_t s = 0; s < SlotsPerDay; ++s) {
        // One replication of a single day gives each slot exactly one value.
        EXPECT_EQ(charts.Waiting.Slot(s).Count, 1u);
        waiting += charts.Waiting.Slot(s).Mean / SlotsPerDay;
        inDepot += charts.InDepot.Slot(s).Mean / SlotsPerDay;
    }
    EXPECT_NEAR(waiting, r.MeanWaiting, 1e-9);
    // Locomotives in the depot, integrated over the day: each one's stay up to the end.
    double stays = 0.0;
    // A locomotive that has not left is counted up to the end of the day.
    for (const LokoMilestones& m : rows)
        stays += static_cast<double>(m.Departed.value_or(UnitsPerDay) - *m.Arrival);
    EXPECT_NEAR(inDepot, stays / static_cast<double>(UnitsPerDay), 1e-9);
    EXPECT_GT(inDepot, waiting);
}

} // namespace
