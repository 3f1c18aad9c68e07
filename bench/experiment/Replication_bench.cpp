// One replication of the standard day as rendova-batch runs it, with the observer that
// makes the summary: without chart figures (a run that asks for none) and with them,
// against the bare depot day with no observer at all.  Every iteration runs the first day
// from program start, so all three do the same work.

#include "experiment/results/Summary.h"
#include "experiment/run/Replication.h"
#include "model/DepotDescription.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_BareDay(benchmark::State& State)
{
    for (auto _ : State) {
        SetGlobalSeed(0);
        auto depot = std::make_unique<TSimulaciaOpravovne>();
        depot->Run(UnitsPerDay);
        depot.reset();
    }
}
BENCHMARK(BM_BareDay)->Unit(benchmark::kMicrosecond);

void replications(benchmark::State& State, bool Charts)
{
    ExperimentSummary summary(DepotDescription());
    summary.Points.push_back({{}, Scenario::Of(DepotParameters(), DepotScenario{}), {}, {}});
    summary.LayOut();
    RunPlan plan;
    plan.Model = &DepotDescription();
    plan.Horizon = UnitsPerDay;
    plan.Charts = Charts;
    for (auto _ : State) {
        SetGlobalSeed(0);
        ReplicationResult r = RunReplication(plan, summary.Points.front().Scenario, summary.Layout,
                                             {1, 1, ""}, nullptr, nullptr);
        if (r.Charts)
            summary.Points.front().Charts.Add(*r.Charts, plan.Horizon);
        benchmark::DoNotOptimize(r.Figures);
    }
}

void BM_ReplicationSummaryOnly(benchmark::State& State)
{
    replications(State, false);
}
BENCHMARK(BM_ReplicationSummaryOnly)->Unit(benchmark::kMicrosecond);

void BM_ReplicationWithCharts(benchmark::State& State)
{
    replications(State, true);
}
BENCHMARK(BM_ReplicationWithCharts)->Unit(benchmark::kMicrosecond);

RENDOVA_RATIO("replication, summary only / bare day", "BM_ReplicationSummaryOnly", "BM_BareDay");
RENDOVA_RATIO("replication with chart figures / summary only", "BM_ReplicationWithCharts",
              "BM_ReplicationSummaryOnly");

} // namespace
