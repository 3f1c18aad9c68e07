// The summary JSON read back as the report program reads it: its texts, figures and every
// replication, what no tool writes refused, and what the engine's tool writes taken back whole.

#include "experiment/results/SummaryJson.h"

#include "CounterModel.h"
#include "SummaryFixtures.h"
#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

std::size_t MetricIndex(const ReportData& Data, const std::string& Key)
{
    for (std::size_t m = 0; m < Data.Metrics.size(); ++m)
        if (Data.Metrics[m].Key == Key)
            return m;
    ADD_FAILURE() << "no metric " << Key;
    return 0;
}

TEST(SummaryJson, ReadsTheTextsTheFiguresAndEveryReplicationOfASummary)
{
    const auto dir = FreshDir("data-one");
    const ReportData data = ReadReportData(WriteSummary(OnePointSummary(), dir, "one.json"));
    EXPECT_EQ(data.Title, "Post office report");
    EXPECT_EQ(data.Run, "3 replications of 8 hours");
    EXPECT_EQ(data.GlobalSeed, 7u);
    EXPECT_EQ(data.Seeding, "per-replication");
    EXPECT_EQ(data.Replications, 3u);
    EXPECT_EQ(data.BusyChart, "busy");
    EXPECT_EQ(data.ProfileChart, "over-the-day");
    EXPECT_EQ(data.SlotAxisUnits, 3600.0);
    EXPECT_TRUE(data.SweepKeys.empty());
    ASSERT_EQ(data.Points.size(), 1u);
    const ReportPoint& point = data.Points.front();

    // The metrics in the summary's order, each with its figure; the records' other fields
    // (cut_draws) are not metrics.
    std::vector<std::string> keys;
    for (const ReportMetric& m : data.Metrics)
        keys.push_back(m.Key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"arrivals", "wait_mean_s", "wait_max_s", "counter1_util",
                                        "counter2_util", "hall_util", "queue_mean"}));
    const ReportMetric& second = data.Metrics[MetricIndex(data, "counter2_util")];
    EXPECT_EQ(data.Figures[second.Figure].Name, "counter");
    EXPECT_TRUE(data.Figures[second.Figure].PerKey);
    EXPECT_EQ(second.FigureUnit, 2u);
    EXPECT_EQ(data.Metrics[MetricIndex(data, "hall_util")].FigureUnit, 0u);
    ASSERT_EQ(point.Columns.size(), data.Metrics.size());
    EXPECT_EQ(point.Columns[0], (std::vector<double>{10, 12, 14}));

    // Means and intervals are the engine's: 12 ± t(0.975; 2) × 2 / √3 for the arrivals; a
    // replication without a value is left out.
    const MeanInterval arrivals = Across(point, 0);
    EXPECT_EQ(arrivals.Count, 3u);
    EXPECT_DOUBLE_EQ(arrivals.Mean, 12.0);
    EXPECT_NEAR(arrivals.HalfWidth, 4.968275, 1e-6);
    const MeanInterval counter2 = Across(point, MetricIndex(data, "counter2_util"));
    EXPECT_EQ(counter2.Count, 2u);
    EXPECT_DOUBLE_EQ(counter2.Mean, 0.4);

    ASSERT_EQ(point.Histograms.size(), 1u);
    const ReportHistogram& wait = point.Histograms.front();
    EXPECT_EQ(data.Figures[wait.Figure].Name, "wait");
    EXPECT_EQ(ChartName(data, wait), "wait");
    EXPECT_EQ(wait.Counts.Width(), 2.0);
    EXPECT_EQ(wait.Counts.Total(), 6u);
    ASSERT_EQ(point.Profiles.size(), 1u);
    const ReportProfile& queue = point.Profiles.front();
    EXPECT_EQ(queue.SlotLength, 1800);
    ASSERT_EQ(queue.Slots.Slots(), 4u);
    EXPECT_DOUBLE_EQ(queue.Slots.Slot(0).Mean, 1.0);
    EXPECT_EQ(queue.Slots.Slot(3).Count, 0u);
}

TEST(SummaryJson, ASweepGivesEachPointItsValuesAndItsPairedDifferences)
{
    const auto dir = FreshDir("data-sweep");
    const Json summary =
        SweepSummary({"counters.count", "opening", "shifts_h"},
                     {{2, "early", Json::array({4.5, 3})}, {3, "late <&>", Json::array({8})}},
                     {{10, 20, 30}, {13, 21, 35}});
    const ReportData data = ReadReportData(WriteSummary(summary, dir, "sweep.json"));
    EXPECT_EQ(data.SweepKeys, (std::vector<std::string>{"counters.count", "opening", "shifts_h"}));
    ASSERT_EQ(data.Points.size(), 2u);
    EXPECT_EQ(data.Points[0].Values, (std::vector<std::string>{"2", "early", "[4.5, 3]"}));
    EXPECT_EQ(data.Points[1].Values, (std::vector<std::string>{"3", "late <&>", "[8]"}));
    EXPECT_TRUE(data.Points[1].Histograms.empty());
    // Differences 3, 1, 5: mean 3 ± t(0.975; 2) × 2 / √3.
    const MeanInterval paired = PairedToFirst(data, 1, 0);
    EXPECT_DOUBLE_EQ(paired.Mean, 3.0);
    EXPECT_NEAR(paired.HalfWidth, 4.968275, 1e-6);
    const MeanInterval self = PairedToFirst(data, 0, 0);
    EXPECT_EQ(self.Mean, 0.0);
}

} // namespace

namespace {

// What the engine's tool writes, its reader takes back: the figures with the kinds the model
// declared, and every replication's value of every metric.
TEST(SummaryJson, WhatAToolWritesReadsBackWithTheDeclaredKinds)
{
    const std::string path = ::testing::TempDir() + "summary-json-counter.json";
    const Result r =
        RunTool(counter::Description(), {"--replications", "3", "--sweep", "service.servers=1,2",
                                         "--charts", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const ReportData data = ReadReportData(path);
    const ModelDescription& model = counter::Description();
    ASSERT_EQ(data.Figures.size(), model.Figures.size());
    for (std::size_t f = 0; f < model.Figures.size(); ++f) {
        EXPECT_EQ(data.Figures[f].Name, model.Figures[f].Name);
        EXPECT_EQ(data.Figures[f].Kind, model.Figures[f].Kind);
    }
    EXPECT_EQ(data.SweepKeys, std::vector<std::string>{"service.servers"});
    ASSERT_EQ(data.Points.size(), 2u);
    const nlohmann::json j = nlohmann::json::parse(slurp(path));
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t m = 0; m < data.Metrics.size(); ++m)
            for (std::size_t rep = 0; rep < 3; ++rep) {
                const auto& value = j["points"][p]["per_replication"][rep][data.Metrics[m].Key];
                const double read = data.Points[p].Columns[m][rep];
                if (value.is_null())
                    EXPECT_TRUE(std::isnan(read)) << data.Metrics[m].Key;
                else
                    EXPECT_EQ(read, value.get<double>()) << data.Metrics[m].Key;
            }
}

} // namespace
