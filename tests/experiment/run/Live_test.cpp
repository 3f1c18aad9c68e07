// A replication run by its caller (a window) is the one the runner runs: the same record,
// rows and trace; stopped early, its record covers the run up to the clock.

#include "CounterModel.h"

#include "experiment/figures/Records.h"
#include "experiment/run/Replication.h"
#include "random/Generator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Counting final : tDeliveryListener {
    void Delivered(const tMsgComponent&, const tMessageForm&) override
    {
        if (++seen == StopAt && Simulation)
            Simulation->Stop();
    }
    std::uint64_t seen = 0;
    std::uint64_t StopAt = 0;
    tSimulation* Simulation = nullptr;
};

TEST(LiveReplication, IsTheRunnersReplication)
{
    const ModelDescription& model = counter::Description();
    const Scenario values(WithEngineParameters(model.Parameters));
    RunPlan plan;
    plan.Model = &model;
    plan.WarmUp = 2000;
    plan.Horizon = 22000;
    plan.Trace = true;
    plan.StartSeed = 7;
    const RecordLayout layout(model.Figures, MaxUnits(model.Figures, {&values}));
    for (const Seeding mode : {Seeding::Consecutive, Seeding::PerReplication}) {
        plan.Mode = mode;
        SetGlobalSeed(7);
        const ReplicationResult whole =
            RunReplication(plan, values, layout, {1, 2, ""}, nullptr, nullptr);
        SetGlobalSeed(7);
        LiveReplication live(plan, values, layout, {1, 2, ""});
        Counting counting;
        live.Watch(&counting);
        live.Run();
        const ReplicationResult result = live.Finish();
        EXPECT_EQ(result.Figures, whole.Figures);
        EXPECT_EQ(result.Trace, whole.Trace);
        EXPECT_EQ(counting.seen + 1, static_cast<std::uint64_t>(
                                         std::count(whole.Trace.begin(), whole.Trace.end(), '\n')));
    }

    // Stopped after the warm-up, or in it: the levels' averages cover the run up to the
    // clock, from the warm-up's end or, stopped before it, from the start.
    for (const std::uint64_t stopAt : {100, 3}) {
        SCOPED_TRACE(stopAt);
        SetGlobalSeed(7);
        LiveReplication live(plan, values, layout, {1, 1, ""});
        Counting counting;
        counting.StopAt = stopAt;
        counting.Simulation = &live.Simulation();
        live.Watch(&counting);
        live.Run();
        const tSimTime now = live.Simulation().MessageManager->Now;
        ASSERT_LT(now, plan.Horizon);
        const tLevel& queue = live.Figures()[counter::Figures().Queue].Level;
        if (stopAt == 3) {
            ASSERT_LT(now, plan.WarmUp);
        }
        EXPECT_EQ(queue.Start == 0, now < plan.WarmUp);
        ASSERT_GT(now, queue.Start);
        const double area = queue.Area + queue.Current * static_cast<double>(now - queue.Last);
        const double average = area / static_cast<double>(now - queue.Start);
        const ReplicationResult result = live.Finish();
        const RecordField* mean = layout.Find(counter::Figures().Queue.Index, FigureField::Mean);
        ASSERT_NE(mean, nullptr);
        EXPECT_DOUBLE_EQ(result.Figures[mean->Offset], average);
    }
}

} // namespace
