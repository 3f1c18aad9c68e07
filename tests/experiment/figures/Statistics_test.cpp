#include "experiment/figures/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(StudentQuantile, MatchesTheTable)
{
    struct Case {
        double p, df, t;
    };
    // Two-sided 95% critical values (p = 0.975) and a few others, to six places.
    const Case cases[] = {
        {0.975, 1, 12.706205},  {0.975, 2, 4.302653},   {0.975, 3, 3.182446},
        {0.975, 5, 2.570582},   {0.975, 10, 2.228139},  {0.975, 30, 2.042272},
        {0.975, 100, 1.983972}, {0.975, 999, 1.962341}, {0.995, 4, 4.604095},
        {0.9, 1, 3.077684},     {0.5, 7, 0.0},          {0.025, 2, -4.302653},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.df));
        EXPECT_NEAR(StudentQuantile(c.p, c.df), c.t, 5e-6);
    }
    EXPECT_THROW((void)StudentQuantile(1.0, 3), std::invalid_argument);
    EXPECT_THROW((void)StudentQuantile(0.975, 0.5), std::invalid_argument);
}

TEST(Summarize, MeanAndTIntervalOfTheFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MeanInterval s = Summarize({1.0, nan, 2.0, 3.0, 4.0});
    EXPECT_EQ(s.Count, 4u);
    EXPECT_DOUBLE_EQ(s.Mean, 2.5);
    // t(0.975, 3) x sd / sqrt(4), sd = sqrt(5/3).
    EXPECT_NEAR(s.HalfWidth, 3.182446305 * std::sqrt(5.0 / 3.0) / 2.0, 1e-8);

    const MeanInterval one = Summarize({7.0, nan});
    EXPECT_EQ(one.Count, 1u);
    EXPECT_EQ(one.Mean, 7.0);
    EXPECT_TRUE(std::isnan(one.HalfWidth));
    EXPECT_TRUE(std::isnan(Summarize({}).Mean));
    EXPECT_EQ(Summarize({5.0, 5.0, 5.0}).HalfWidth, 0.0);
}

TEST(PairedDifference, SummarizesTheDifferencesOfFinitePairs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Differences 1, 2, 3 (the pair with a NaN is left out): mean 2, sd 1.
    const MeanInterval d = PairedDifference({10, 20, 30, 40}, {11, nan, 32, 43});
    EXPECT_EQ(d.Count, 3u);
    EXPECT_DOUBLE_EQ(d.Mean, 2.0);
    EXPECT_NEAR(d.HalfWidth, 4.302652730 / std::sqrt(3.0), 1e-8);
    // Strongly correlated pairs: a tight interval where the points' own are wide.
    const MeanInterval tight = PairedDifference({100, 300, 200}, {101, 301, 201});
    EXPECT_EQ(tight.Mean, 1.0);
    EXPECT_EQ(tight.HalfWidth, 0.0);
    EXPECT_EQ(PairedDifference({1, 2}, {1}).Count, 1u);
}

TEST(RunningStat, CountsSumsAndKeepsTheMaximum)
{
    RunningStat r;
    EXPECT_TRUE(std::isnan(r.Mean()));
    EXPECT_TRUE(std::isnan(r.Maximum()));
    for (double v : {-3.0, -1.0, -2.0})
        r.Add(v);
    EXPECT_EQ(r.Count, 3u);
    EXPECT_EQ(r.Mean(), -2.0);
    EXPECT_EQ(r.Maximum(), -1.0);
}

} // namespace
