// The M/M/c queue in SystemC, as its users write one: an arrivals thread that waits for
// each exponential gap, and one thread per server that waits for a customer (an event)
// and then for its service time.  One long run in BATCHES batches of LENGTH time units
// after a warm-up (batch means); 1 time unit is 1 s of SystemC time, at 1 ps resolution.
// Durations come from std::mt19937_64 through std::exponential_distribution.
// Usage: peer_systemc SERVERS ARRIVAL_RATE SERVICE_RATE BATCHES LENGTH WARM_UP

#include "PeerOutput.h"

#define SC_INCLUDE_DYNAMIC_PROCESSES
#include <systemc>

#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

SC_MODULE(Queue)
{
    SC_HAS_PROCESS(Queue);

    Queue(sc_core::sc_module_name Name, int Servers, double Arrival, double Service, double WarmUp,
          double Length, int Batches)
        : sc_core::sc_module(Name), gap(Arrival), service(Service), warmUp(WarmUp), length(Length),
          sums(Batches, 0.0), counts(Batches, 0)
    {
        SC_THREAD(arrivals);
        for (int s = 0; s < Servers; ++s)
            sc_core::sc_spawn(sc_core::sc_bind(&Queue::server, this));
    }

    void arrivals()
    {
        for (;;) {
            wait(sc_core::sc_time(gap(rng), sc_core::SC_SEC));
            waiting.push_back(sc_core::sc_time_stamp().to_seconds());
            arrived.notify();
        }
    }

    void server()
    {
        for (;;) {
            while (waiting.empty())
                wait(arrived);
            const double now = sc_core::sc_time_stamp().to_seconds();
            record(now, now - waiting.front());
            waiting.pop_front();
            wait(sc_core::sc_time(service(rng), sc_core::SC_SEC));
        }
    }

    void record(double Now, double Wait)
    {
        if (Now <= warmUp)
            return;
        const auto batch = std::size_t((Now - warmUp) / length);
        if (batch < sums.size()) {
            sums[batch] += Wait;
            ++counts[batch];
        }
    }

    std::mt19937_64 rng{20240601};
    std::exponential_distribution<double> gap;
    std::exponential_distribution<double> service;
    std::deque<double> waiting;
    sc_core::sc_event arrived;
    double warmUp;
    double length;
    std::vector<double> sums;
    std::vector<std::uint64_t> counts;
};

} // namespace

int sc_main(int argc, char* argv[])
{
    if (argc != 7)
        return 2;
    const int batches = std::atoi(argv[4]);
    const double length = std::atof(argv[5]);
    const double warmUp = std::atof(argv[6]);
    Queue queue("queue", std::atoi(argv[1]), std::atof(argv[2]), std::atof(argv[3]), warmUp, length,
                batches);
    sc_core::sc_start(sc_core::sc_time(warmUp + length * batches, sc_core::SC_SEC));
    std::vector<double> means;
    std::uint64_t customers = 0;
    for (int b = 0; b < batches; ++b) {
        means.push_back(queue.sums[b] / double(queue.counts[b]));
        customers += queue.counts[b];
    }
    PrintQueueResult(customers, means);
    return 0;
}
