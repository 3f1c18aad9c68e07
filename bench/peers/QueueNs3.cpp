// The M/M/c queue in ns-3, as its users write one without a network: events scheduled on
// the simulator (its default scheduler), a hand-written queue of arrival times, and ns-3's
// own exponential random variables.  R replications (Simulator::Destroy between them, run
// number r), each LENGTH time units after a warm-up; 1 time unit is 1 s of ns-3 time.
// Usage: peer_ns3 SERVERS ARRIVAL_RATE SERVICE_RATE REPLICATIONS LENGTH WARM_UP

#include "PeerOutput.h"

#include <ns3/core-module.h>

#include <cstdlib>
#include <deque>

namespace {

class Queue {
public:
    Queue(int Servers, double Arrival, double Service, double From, double To)
        : servers(Servers), from(From), to(To)
    {
        gap = ns3::CreateObject<ns3::ExponentialRandomVariable>();
        gap->SetAttribute("Mean", ns3::DoubleValue(1.0 / Arrival));
        service = ns3::CreateObject<ns3::ExponentialRandomVariable>();
        service->SetAttribute("Mean", ns3::DoubleValue(1.0 / Service));
        ns3::Simulator::Schedule(ns3::Seconds(gap->GetValue()), &Queue::Arrive, this);
    }

    void Arrive()
    {
        const double now = ns3::Simulator::Now().GetSeconds();
        if (busy < servers)
            Start(now, now);
        else
            waiting.push_back(now);
        ns3::Simulator::Schedule(ns3::Seconds(gap->GetValue()), &Queue::Arrive, this);
    }

    void Depart()
    {
        --busy;
        if (!waiting.empty()) {
            const double arrived = waiting.front();
            waiting.pop_front();
            Start(ns3::Simulator::Now().GetSeconds(), arrived);
        }
    }

    double sum = 0.0;
    std::uint64_t count = 0;

private:
    void Start(double Now, double Arrived)
    {
        ++busy;
        if (Now > from && Now <= to) {
            sum += Now - Arrived;
            ++count;
        }
        ns3::Simulator::Schedule(ns3::Seconds(service->GetValue()), &Queue::Depart, this);
    }

    int servers;
    int busy = 0;
    double from;
    double to;
    std::deque<double> waiting;
    ns3::Ptr<ns3::ExponentialRandomVariable> gap;
    ns3::Ptr<ns3::ExponentialRandomVariable> service;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    const int replications = std::atoi(argv[4]);
    const double length = std::atof(argv[5]);
    const double warmUp = std::atof(argv[6]);
    std::vector<double> means;
    std::uint64_t customers = 0;
    for (int r = 0; r < replications; ++r) {
        ns3::RngSeedManager::SetSeed(1);
        ns3::RngSeedManager::SetRun(r + 1);
        Queue queue(std::atoi(argv[1]), std::atof(argv[2]), std::atof(argv[3]), warmUp,
                    warmUp + length);
        ns3::Simulator::Stop(ns3::Seconds(warmUp + length));
        ns3::Simulator::Run();
        ns3::Simulator::Destroy();
        means.push_back(queue.sum / double(queue.count));
        customers += queue.count;
    }
    PrintQueueResult(customers, means);
    return 0;
}
