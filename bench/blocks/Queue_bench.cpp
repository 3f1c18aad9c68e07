// The M/M/3 queue (arrivals at rate 2.4, three servers at rate 1, about a million customers
// a run) as a block model against examples/queue's hand-written model of it: customers per
// CPU second, both bare and as the experiment engine runs a replication of each, with its
// figures recorded.

#include "Queue.h"
#include "Replication.h"

#include "blocks/Description.h"
#include "blocks/FlowSimulation.h"
#include "experiment/model/Bindings.h"
#include "experiment/results/Summary.h"
#include "experiment/run/Replication.h"
#include "kernel/Time.h"
#include "random/Generator.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Model time that brings about 10^6 customers at rate 2.4.
constexpr double length = 1e6 / 2.4;

std::shared_ptr<FlowModel> blockModel()
{
    auto model = std::make_shared<FlowModel>("M/M/3 queue", "minute");
    model->Length = length;
    model->Source("arrivals").Gap(Exponential(1 / 2.4)).To("desk");
    model->Server("desk").Capacity(3).Duration(Exponential(1.0)).To("out");
    model->Sink("out");
    return model;
}

void BM_HandWrittenQueue(benchmark::State& State)
{
    std::int64_t customers = 0;
    for (auto _ : State) {
        SetGlobalSeed(0);
        TQueueSimulation queue({3, 2.4, 1.0});
        queue.Run(ToTimeUnits(length, UnitsPerTime));
        // A serial per message made: one per customer, and a few to start.
        customers += queue.MessageManager->LastSerial;
    }
    State.SetItemsProcessed(customers);
}
BENCHMARK(BM_HandWrittenQueue)->Unit(benchmark::kMillisecond);

// Runs of Model over its length with its defaults, bare; counts a customer per message made.
void bareRuns(benchmark::State& State, const std::shared_ptr<FlowModel>& Model)
{
    const ModelDescription d = DescribeFlow(Model);
    std::vector<ParameterValue> values;
    for (const Parameter& p : d.Parameters)
        values.push_back(p.Type == ParameterType::Distribution
                             ? ParameterValue(p.DefaultDistribution)
                             : ParameterValue(p.Default));
    std::int64_t customers = 0;
    for (auto _ : State) {
        SetGlobalSeed(0);
        tFlowSimulation run(Model, values, ToTimeUnits(Model->Length, FlowUnitsPerTime));
        run.Run(ToTimeUnits(Model->Length, FlowUnitsPerTime));
        customers += run.MessageManager->LastSerial;
    }
    State.SetItemsProcessed(customers);
}

void BM_BlockQueue(benchmark::State& State)
{
    bareRuns(State, blockModel());
}
BENCHMARK(BM_BlockQueue)->Unit(benchmark::kMillisecond);

// An overloaded single server (arrivals at rate 1, services at rate 1 / 1.2) whose line
// grows to about 17,000 by the end of 10^5 arrivals, first in first out or by a priority
// drawn uniformly for each customer.
void overloadedLine(benchmark::State& State, const std::string& Discipline)
{
    auto model = std::make_shared<FlowModel>("Overloaded line", "minute");
    model->Length = 1e5;
    Distribution priority;
    priority.Kind = DistributionKind::Uniform;
    priority.High = 10;
    model->Source("arrivals").Gap(Exponential(1.0)).Set("rank", priority).To("desk");
    model->Server("desk")
        .Discipline(Discipline)
        .Priority("rank")
        .Duration(Exponential(1.2))
        .To("out");
    model->Sink("out");
    bareRuns(State, model);
}

void BM_OverloadedLineFifo(benchmark::State& State)
{
    overloadedLine(State, "fifo");
}
BENCHMARK(BM_OverloadedLineFifo)->Unit(benchmark::kMillisecond);

void BM_OverloadedLineByPriority(benchmark::State& State)
{
    overloadedLine(State, "priority");
}
BENCHMARK(BM_OverloadedLineByPriority)->Unit(benchmark::kMillisecond);

// One replication as the engine runs it, its figures recorded, for Model.
std::int64_t replications(benchmark::State& State, const ModelDescription& Model,
                          const std::string& Count)
{
    ExperimentSummary summary(Model);
    summary.Points.push_back({{}, Scenario(WithEngineParameters(Model.Parameters)), {}, {}});
    summary.LayOut();
    RunPlan plan;
    plan.Model = &Model;
    plan.Horizon = static_cast<tSimTime>(length * Model.Run.UnitsPerLength);
    std::int64_t customers = 0;
    const RecordField* served = summary.Layout.Find(Count);
    for (auto _ : State) {
        SetGlobalSeed(0);
        ReplicationResult r = RunReplication(plan, summary.Points.front().Scenario, summary.Layout,
                                             {1, 1, ""}, nullptr, nullptr);
        customers += static_cast<std::int64_t>(r.Figures.at(served->Offset));
    }
    return customers;
}

void BM_HandWrittenReplication(benchmark::State& State)
{
    ModelDescription d;
    Bindings<TQueueParameters> bind(d);
    bind.Integer("queue.servers", &TQueueParameters::Servers, "servers");
    bind.Number("queue.arrival_rate", &TQueueParameters::ArrivalRate, "arrivals");
    bind.Number("queue.service_rate", &TQueueParameters::ServiceRate, "services");
    QueueFigures f;
    f.Wait = d.Tally("wait", "wait in the queue");
    f.Waiting = d.Level("waiting", "number waiting").ShowMax();
    f.Servers = d.Busy("servers", "the servers");
    f.Served = d.Count("served", "Customers served");
    d.Run.UnitsPerLength = d.Run.UnitsPerTime = UnitsPerTime;
    d.Build = [f](const ReplicationContext& C) { return BuildQueueReplication(C, f); };
    const TQueueParameters mm3{3, 2.4, 1.0};
    d.Parameters[0].Default = std::int64_t{mm3.Servers};
    d.Parameters[1].Default = mm3.ArrivalRate;
    State.SetItemsProcessed(replications(State, d, "served"));
}
BENCHMARK(BM_HandWrittenReplication)->Unit(benchmark::kMillisecond);

void BM_BlockReplication(benchmark::State& State)
{
    const ModelDescription d = DescribeFlow(blockModel());
    State.SetItemsProcessed(replications(State, d, "out_count"));
}
BENCHMARK(BM_BlockReplication)->Unit(benchmark::kMillisecond);

// CPU time per customer: the block model is at least 0.8 times as fast while these stay
// at most 1.25.
RENDOVA_RATIO("time per customer, block model / hand-written, bare", "BM_BlockQueue",
              "BM_HandWrittenQueue");
RENDOVA_RATIO("time per customer, block model / hand-written, a replication of the engine",
              "BM_BlockReplication", "BM_HandWrittenReplication");
// A line by priority finds each place in time logarithmic in its length: this stays below 2.
RENDOVA_RATIO("time per customer, a long line by priority / first in first out",
              "BM_OverloadedLineByPriority", "BM_OverloadedLineFifo");

} // namespace
