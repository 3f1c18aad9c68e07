// One replication of the standard day as rendova-batch runs it, with the observer that
// makes the summary: without chart figures (a run that asks for none) and with them,
// against the bare depot day with no observer at all.  Every iteration runs the first day
// from program start, so all three do the same work.

#include "experiment/ChartData.h"
#include "experiment/Replication.h"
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

void BM_ReplicationSummaryOnly(benchmark::State& State)
{
    for (auto _ : State) {
        SetGlobalSeed(0);
        benchmark::DoNotOptimize(RunReplication({}, UnitsPerDay, {}, nullptr));
    }
}
BENCHMARK(BM_ReplicationSummaryOnly)->Unit(benchmark::kMicrosecond);

void BM_ReplicationWithCharts(benchmark::State& State)
{
    PointCharts charts;
    for (auto _ : State) {
        SetGlobalSeed(0);
        benchmark::DoNotOptimize(RunReplication({}, UnitsPerDay, {}, nullptr, nullptr, &charts));
    }
}
BENCHMARK(BM_ReplicationWithCharts)->Unit(benchmark::kMicrosecond);

RENDOVA_RATIO("replication, summary only / bare day", "BM_ReplicationSummaryOnly", "BM_BareDay");
RENDOVA_RATIO("replication with chart figures / summary only", "BM_ReplicationWithCharts",
              "BM_ReplicationSummaryOnly");

} // namespace
