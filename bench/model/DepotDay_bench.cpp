// One simulated day of the depot per iteration, headless, against a kernel-only day that
// hands over about as many messages.  Also measures the heap a day needs above what the
// process held before it.

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include "CountingNew.h"
#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Counts the messages handed to a ProcessMessage.
class Counter : public tDeliveryListener {
public:
    void Delivered(const tMsgComponent&, const tMessageForm&) override { ++Count; }
    std::int64_t Count = 0;
};

// ---- Baseline: the kernel alone ------------------------------------------------------

// An assistant that holds one message again and again: one calendar delivery per hold,
// 7,260 a day, about what the depot hands over.
class Ticker : public tContinualAssistant {
public:
    using tContinualAssistant::tContinualAssistant;
    void ProcessMessage(tMessageForm*& Msg) override { Hold(Msg, UnitsPerDay / 7260); }
};

class TickerManager : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*& Msg) override
    {
        Msg->Addressee = Assistant;
        StartAssistant(Msg);
    }
    tContinualAssistant* Assistant = nullptr;
};

class KernelDay : public tSimulation {
public:
    KernelDay()
    {
        auto* agent = new tAgent(1, nullptr, this);
        auto* manager = new TickerManager(2, "", agent);
        agent->RegisterService(1);
        manager->Assistant = new Ticker(3, "", agent);
        auto* start = new tMessageForm(this);
        start->Addressee = agent;
        start->Code = 1;
        manager->Send(start);
    }
};

void BM_KernelEmptyDay(benchmark::State& State)
{
    Counter counter;
    for (auto _ : State) {
        auto sim = std::make_unique<KernelDay>();
        sim->MessageManager->DeliveryListener = &counter;
        sim->Run(UnitsPerDay);
        sim.reset();
    }
    State.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["messages_per_day"] =
        static_cast<double>(counter.Count) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_KernelEmptyDay)->Unit(benchmark::kMicrosecond);

// ---- The depot -----------------------------------------------------------------------

void BM_DepotDay(benchmark::State& State)
{
    SetGlobalSeed(0); // the first day is program start's; later days continue from it
    Counter counter;
    std::size_t peakAbove = 0;
    for (auto _ : State) {
        const std::size_t before = LiveBytes();
        ResetPeakBytes();
        auto depot = std::make_unique<TSimulaciaOpravovne>();
        depot->MessageManager->DeliveryListener = &counter;
        depot->Run(UnitsPerDay);
        depot.reset();
        if (PeakLiveBytes() - before > peakAbove)
            peakAbove = PeakLiveBytes() - before;
    }
    State.counters["days_per_s"] =
        benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["messages_per_day"] =
        static_cast<double>(counter.Count) / static_cast<double>(State.iterations());
    State.counters["peak_heap_KiB"] = static_cast<double>(peakAbove) / 1024.0;
}
BENCHMARK(BM_DepotDay)->Unit(benchmark::kMicrosecond);
RENDOVA_RATIO("depot day / kernel-only day", "BM_DepotDay", "BM_KernelEmptyDay");

} // namespace
