#include "experiment/figures/ChartData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Histogram, TheWidthDoublesByMergingPairs)
{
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
    std::exponential_distribution<double> draw(1.0 / 1500.0);
    std::vector<double> values(5000);
    Histogram h; // 40 bins from 60 s
    for (double& v : values) {
        v = draw(random);
        h.Add(v);
    }
    EXPECT_GT(h.Width(), 60.0);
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
    EXPECT_EQ(h.Total(), 0u);
    EXPECT_THROW(Histogram(0.0, 4), std::invalid_argument);
    EXPECT_THROW(Histogram(1.0, 3), std::invalid_argument);
}

constexpr tSimTime minute = 600000;
constexpr tSimTime period = 24 * 60 * minute;
constexpr std::size_t slotsPerDay = 144;

SlotAverages daySlots()
{
    return SlotAverages(10 * minute, period);
}

TEST(SlotAverages, AveragesEachSlotOverEveryPeriod)
{
    // 2 over the first 5 minutes, then 4: slot 0 averages 3, the rest of the day 4.
    SlotAverages oneDay = daySlots();
    oneDay.Set(0, period, 2.0);
    oneDay.Set(5 * minute, period, 4.0);
    const auto day = oneDay.Averages(period);
    EXPECT_DOUBLE_EQ(day[0], 3.0);
    EXPECT_DOUBLE_EQ(day[1], 4.0);
    EXPECT_DOUBLE_EQ(day[slotsPerDay - 1], 4.0);

    // Two days: slot 0 averages its value of both days; a change past the horizon is cut.
    SlotAverages twoDays = daySlots();
    twoDays.Set(0, 2 * period, 1.0);
    twoDays.Set(10 * minute, 2 * period, 0.0);
    twoDays.Set(period, 2 * period, 3.0);
    twoDays.Set(period + 10 * minute, 2 * period, 0.0);
    twoDays.Set(3 * period, 2 * period, 100.0);
    const auto folded = twoDays.Averages(2 * period);
    EXPECT_DOUBLE_EQ(folded[0], 2.0);
    EXPECT_DOUBLE_EQ(folded[1], 0.0);
    EXPECT_DOUBLE_EQ(folded[slotsPerDay - 1], 0.0);

    // Half a day, ending inside a slot: the slot averages what it saw; later ones have none.
    SlotAverages half = daySlots();
    half.Set(0, 12 * 60 * minute + 5 * minute, 1.0);
    const auto shortRun = half.Averages(12 * 60 * minute + 5 * minute);
    EXPECT_DOUBLE_EQ(shortRun[72], 1.0);
    EXPECT_TRUE(std::isnan(shortRun[73]));
}

TEST(SlotProfile, EachSlotIsTheMeanAndIntervalOfTheReplications)
{
    const std::vector<double> slot0 = {1.0, 2.0, 4.0, 7.0};
    SlotProfile profile(slotsPerDay);
    for (double v : slot0) {
        std::vector<double> averages(slotsPerDay, nan);
        averages[0] = v;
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

TEST(Histogram, MergingGivesTheHistogramOfBothParts)
{
    std::mt19937_64 random(7);
    std::exponential_distribution<double> values(1.0 / 300.0);
    // Parts whose widths differ (one holds the long values), and an empty one.
    for (const std::size_t split : {std::size_t{0}, std::size_t{50}, std::size_t{500}}) {
        Histogram whole, first, second;
        for (std::size_t i = 0; i < 1000; ++i) {
            const double v = i == 700 ? 20000.0 : values(random);
            whole.Add(v);
            (i < split ? first : second).Add(v);
        }
        first.Merge(second);
        EXPECT_EQ(first.Width(), whole.Width()) << split;
        EXPECT_EQ(first.Counts(), whole.Counts()) << split;
        EXPECT_EQ(first.Total(), 1000u);
    }
    Histogram other(30.0, 40);
    EXPECT_THROW(Histogram().Merge(other), std::invalid_argument);
    // As a shard file writes it: a width that is not the first doubled is refused.
    EXPECT_THROW(Histogram(60.0, 90.0, std::vector<std::uint64_t>(40)), std::invalid_argument);
    EXPECT_EQ(Histogram(60.0, 240.0, std::vector<std::uint64_t>(40, 2)).Total(), 80u);
}

TEST(SlotProfile, MergingPartsGivesTheMomentsOfTheWhole)
{
    std::mt19937_64 random(11);
    std::normal_distribution<double> values(5.0, 2.0);
    SlotProfile whole(3), first(3), second(3);
    for (int r = 0; r < 10; ++r) {
        std::vector<double> averages = {values(random), r % 3 ? values(random) : nan, nan};
        whole.Add(averages);
        (r < 4 ? first : second).Add(averages);
    }
    first.Merge(second);
    for (std::size_t s = 0; s < 3; ++s) {
        const MeanInterval a = whole.Slot(s);
        const MeanInterval b = first.Slot(s);
        EXPECT_EQ(a.Count, b.Count) << s;
        if (a.Count == 0)
            continue;
        EXPECT_NEAR(a.Mean, b.Mean, 1e-12) << s;
        EXPECT_NEAR(a.HalfWidth, b.HalfWidth, 1e-12) << s;
    }
}

} // namespace
