#include "experiment/figures/ChartData.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(ExactSum, GivesOneValueWhateverTheOrderOfItsTerms)
{
    // Rounded once: 1e16 + 1 + 1e-16 lies just above the half-way point to 1e16 + 2.
    ExactSum halfway;
    for (double t : {1e16, 1.0, 1e-16})
        halfway.Add(t);
    EXPECT_EQ(halfway.Value(), 10000000000000002.0);
    EXPECT_EQ(ExactSum::Of({0.1, 0.2, -0.3}).Value(), 2.7755575615628914e-17);

    std::mt19937_64 random(5);
    std::lognormal_distribution<double> values(0.0, 3.0);
    std::vector<double> terms;
    for (int i = 0; i < 2000; ++i)
        terms.push_back(i % 3 ? values(random) : -values(random));
    const ExactSum forward = ExactSum::Of(terms);
    for (int shuffle = 0; shuffle < 5; ++shuffle) {
        std::shuffle(terms.begin(), terms.end(), random);
        ExactSum a = ExactSum::Of({terms.begin(), terms.begin() + 700});
        a.Add(ExactSum::Of({terms.begin() + 700, terms.end()}));
        EXPECT_EQ(a.Value(), forward.Value());
        EXPECT_EQ(a.Parts(), forward.Parts());
    }
    // The parts are the sum again, exactly.
    EXPECT_EQ(ExactSum::Of(forward.Parts()).Parts(), forward.Parts());
    ExactSum square;
    square.AddProduct(1.0 + 0x1p-30, 1.0 + 0x1p-30);
    EXPECT_EQ(square.Parts(), (std::vector<double>{1.0 + 0x1p-29, 0x1p-60}));
}

TEST(SlotProfile, MergingPartsGivesTheMomentsOfTheWholeToTheLastBit)
{
    std::mt19937_64 random(11);
    std::normal_distribution<double> values(5.0, 2.0);
    std::vector<std::vector<double>> replications;
    for (int r = 0; r < 10; ++r)
        replications.push_back({values(random), r % 3 ? values(random) : nan, nan});
    SlotProfile whole(3);
    for (const auto& averages : replications)
        whole.Add(averages);
    for (int split : {1, 4, 7}) {
        SlotProfile first(3), second(3);
        for (int r = 0; r < 10; ++r)
            (r < split ? first : second).Add(replications[static_cast<std::size_t>(r)]);
        second.Merge(first); // the later part first: the order does not matter
        for (std::size_t s = 0; s < 3; ++s) {
            const MeanInterval a = whole.Slot(s);
            const MeanInterval b = second.Slot(s);
            EXPECT_EQ(a.Count, b.Count) << s;
            if (a.Count == 0)
                continue;
            EXPECT_EQ(a.Mean, b.Mean) << s;
            EXPECT_EQ(a.HalfWidth, b.HalfWidth) << s;
        }
    }
    // The moments are those of the values: slot 1's four values give its mean.
    double sum = 0.0;
    for (int r = 0; r < 10; ++r)
        if (r % 3)
            sum += replications[static_cast<std::size_t>(r)][1];
    EXPECT_NEAR(whole.Slot(1).Mean, sum / 6.0, 1e-12);
}

} // namespace
