// The hold model: N continual assistants under one manager, each holding its own message
// for an exponential duration (mean 1000 units) and holding it again whenever it comes
// back.  The figure is messages handed over per second, against the same workload on the
// bare calendar and on a std::priority_queue of (time, sequence) pairs, a plain binary heap
// with no messages behind it.

#include "CountingNew.h"
#include "HoldModel.h"
#include "Ratios.h"

#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "kernel/Simulation.h"

#include <benchmark/benchmark.h>

#include <queue>
#include <string>
#include <vector>

namespace {

constexpr double meanHold = HoldDurations::Mean;

void BM_KernelHold(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    HoldDurations durations;
    std::int64_t handled = 0;
    tSimulation sim;
    StartHoldModel(sim, n, durations, handled);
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
    HoldDurations durations;
    tHeapCalendar calendar;
    std::uint32_t seq = 0;
    std::vector<tMessageForm*> messages;
    for (int i = 0; i < n; ++i)
        messages.push_back(new tMessageForm(nullptr));
    // What the calendar holds beyond the messages, its array's growth included.
    const std::size_t bytesBefore = LiveBytes();
    for (tMessageForm* msg : messages) {
        msg->Time = durations.Next();
        msg->CalendarSeq = ++seq;
        calendar.Insert(msg);
    }
    const double bytesPerMsg = double(LiveBytes() - bytesBefore) / double(messages.size());
    const std::size_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        tMessageForm* msg = calendar.ExtractFirst();
        msg->Time += durations.Next();
        msg->CalendarSeq = ++seq;
        calendar.Insert(msg);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_msg"] =
        double(AllocationCount() - allocsBefore) / double(state.iterations());
    state.counters["bytes_per_msg"] = bytesPerMsg;
}

void BM_BareQueueHold(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    HoldDurations durations;
    using Event = std::pair<tSimTime, std::uint32_t>;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> queue;
    std::uint32_t seq = 0;
    for (int i = 0; i < n; ++i)
        queue.emplace(durations.Next(), ++seq);
    for (auto _ : state) {
        Event e = queue.top();
        queue.pop();
        queue.emplace(e.first + durations.Next(), ++seq);
    }
    state.SetItemsProcessed(state.iterations());
}

// N = 10 to 100,000 waiting messages.
BENCHMARK(BM_KernelHold)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_CalendarHold)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_BareQueueHold)->RangeMultiplier(10)->Range(10, 100000);

// Time per message of one over another; the first set reads as the kernel's throughput as a
// share of the bare priority queue's.
const bool ratiosRegistered = [] {
    for (const char* n : {"10", "100", "1000", "10000", "100000"}) {
        const std::string at = std::string("/") + n;
        BenchRatios().push_back({std::string("kernel throughput / priority_queue's, N=") + n,
                                 "BM_BareQueueHold" + at, "BM_KernelHold" + at});
    }
    for (const char* n : {"1000", "100000"}) {
        const std::string at = std::string("/") + n;
        BenchRatios().push_back({std::string("kernel over bare calendar, N=") + n,
                                 "BM_KernelHold" + at, "BM_CalendarHold" + at});
        BenchRatios().push_back({std::string("calendar over priority_queue, N=") + n,
                                 "BM_CalendarHold" + at, "BM_BareQueueHold" + at});
    }
    return true;
}();

} // namespace
