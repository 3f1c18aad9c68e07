// The hold model: N continual assistants under one manager, each holding its own message
// for an exponential duration (mean 1000 units) and holding it again whenever it comes
// back.  The figure is messages handed over per second, against the same workload on a
// bare calendar and on a std::priority_queue, the floor of what any calendar costs.

#include "CountingNew.h"
#include "Ratios.h"

#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "kernel/Simulation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

namespace {

constexpr double meanHold = 1000.0;

// Exponential durations in whole time units, drawn inside the benchmark.
class Durations {
public:
    tSimTime next() { return static_cast<tSimTime>(std::llround(dist(rng))); }

private:
    std::mt19937_64 rng{42};
    std::exponential_distribution<double> dist{1.0 / meanHold};
};

class HoldManager : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*&) override {}
};

class HoldAssistant : public tContinualAssistant {
public:
    HoldAssistant(std::int32_t Id, tAgent* Agent, Durations& durations, std::int64_t& handled)
        : tContinualAssistant(Id, "", Agent), durations(durations), handled(handled)
    {
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        ++handled;
        Hold(Msg, durations.next());
    }

private:
    Durations& durations;
    std::int64_t& handled;
};

void BM_KernelHold(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    Durations durations;
    std::int64_t handled = 0;
    tSimulation sim;
    auto* agent = new tAgent(1, nullptr, &sim);
    auto* manager = new HoldManager(2, "", agent);
    for (int i = 0; i < n; ++i) {
        auto* assistant = new HoldAssistant(3 + i, agent, durations, handled);
        auto* msg = new tMessageForm(&sim);
        msg->Addressee = assistant;
        manager->StartAssistant(msg);
    }
    sim.Run(1); // start every assistant and let the first holds settle
    // Each Run of meanHold units hands over about n messages.
    const std::int64_t before = handled;
    const std::size_t allocsBefore = AllocationCount();
    for (auto _ : state)
        sim.Run(static_cast<tSimTime>(meanHold));
    const std::int64_t messages = handled - before;
    state.SetItemsProcessed(messages);
    state.counters["allocs_per_msg"] =
        double(AllocationCount() - allocsBefore) / double(messages ? messages : 1);
}

void BM_CalendarHold(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    Durations durations;
    tHeapCalendar calendar;
    std::uint32_t seq = 0;
    for (int i = 0; i < n; ++i) {
        auto* msg = new tMessageForm(nullptr);
        msg->Time = durations.next();
        msg->CalendarSeq = ++seq;
        calendar.Insert(msg);
    }
    for (auto _ : state) {
        tMessageForm* msg = calendar.ExtractFirst();
        msg->Time += durations.next();
        msg->CalendarSeq = ++seq;
        calendar.Insert(msg);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareQueueHold(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    Durations durations;
    using Event = std::pair<tSimTime, std::uint32_t>;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> queue;
    std::uint32_t seq = 0;
    for (int i = 0; i < n; ++i)
        queue.emplace(durations.next(), ++seq);
    for (auto _ : state) {
        Event e = queue.top();
        queue.pop();
        queue.emplace(e.first + durations.next(), ++seq);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_KernelHold)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_CalendarHold)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_BareQueueHold)->Arg(10)->Arg(1000)->Arg(100000);

RENDOVA_RATIO("kernel over bare calendar, N=1000", "BM_KernelHold/1000", "BM_CalendarHold/1000");
RENDOVA_RATIO("kernel over bare calendar, N=100000", "BM_KernelHold/100000",
              "BM_CalendarHold/100000");
RENDOVA_RATIO("calendar over priority_queue, N=1000", "BM_CalendarHold/1000",
              "BM_BareQueueHold/1000");
RENDOVA_RATIO("calendar over priority_queue, N=100000", "BM_CalendarHold/100000",
              "BM_BareQueueHold/100000");

} // namespace
