#include "window/LiveFigures.h"

#include "CounterModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A line keeps its steps, and stays bounded however many points come, ending at the last.
TEST(LiveLine, StepsAndABoundedSize)
{
    LiveLine line;
    line.Step(0, 1);
    line.Step(2, 1);
    line.Step(3, 4);
    ASSERT_EQ(line.Points().size(), 3u);
    EXPECT_EQ(line.Points()[1].Time, 3);
    EXPECT_EQ(line.Points()[1].Value, 1);
    EXPECT_EQ(line.Points()[2].Value, 4);
    for (int i = 0; i < 3 * static_cast<int>(LiveLine::MaxPoints); ++i)
        line.Add(10 + i, i);
    EXPECT_LT(line.Points().size(), LiveLine::MaxPoints);
    EXPECT_GT(line.Thinned(), 0u);
    EXPECT_EQ(line.Points().back().Value, 3 * static_cast<int>(LiveLine::MaxPoints) - 1);
}

// Each collector is an item (a figure of several units one per unit); a level's time
// average up to now and a tally's mean and histogram follow what was recorded.
TEST(LiveFigures, ReadTheCollectorsAsTheyAre)
{
    const ModelDescription& model = counter::Description();
    const Scenario values(WithEngineParameters(model.Parameters));
    FigureSet set(model.Figures, values, 1000, false);
    LiveFigures live(model.Figures, set, 10.0);
    std::vector<std::string> names;
    for (const LiveItem& item : live.Items())
        names.push_back(item.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Customers", "Customers served", "Wait", "Queue",
                                               "Busy share: server 1", "Busy share: server 2",
                                               "Cut_gaps"}));
    const counter::CounterFigures& f = counter::Figures();
    live.Sample(0);
    set[f.Queue].Set(100, 2.0);
    set[f.Wait].Add(3.0);
    live.Sample(100);
    set[f.Wait].Add(5.0);
    set[f.Queue].Set(300, 0.0);
    live.Sample(300);
    const std::size_t wait = 2, queue = 3;
    EXPECT_EQ(live.Current(wait), 5.0);
    EXPECT_EQ(live.Mean(wait, 300), 4.0);
    EXPECT_EQ(live.Observations(wait), 2u);
    ASSERT_TRUE(live.HistogramOf(wait));
    EXPECT_EQ(live.HistogramOf(wait)->Total(), 2u);
    EXPECT_EQ(live.Mean(queue, 400), 400.0 / 400.0); // 2 over [100, 300]
    EXPECT_EQ(live.Current(queue), 0.0);
    ASSERT_EQ(live.Line(queue).Points().size(), 5u); // 0; 0 to 2 at 10; 2 to 0 at 30
    EXPECT_EQ(live.Line(queue).Points()[4].Time, 30.0);
    EXPECT_TRUE(std::isnan(live.Mean(0, 300)));
    // The end of a warm-up starts the tally's mean and histogram again.
    set.Restart(400);
    set[f.Wait].Add(1.0);
    live.Sample(500);
    EXPECT_EQ(live.Mean(wait, 500), 1.0);
    EXPECT_EQ(live.HistogramOf(wait)->Total(), 1u);
    ASSERT_EQ(live.Line(wait).Points().size(), 1u);
    EXPECT_EQ(live.Line(wait).Points()[0].Value, 1.0);
    EXPECT_EQ(FirstBinWidth(10.0), 2.0);
    EXPECT_EQ(FirstBinWidth(0.0), 1.0);
}

} // namespace
