// The M/M/c queue of examples/queue on the kernel directly, without the experiment engine:
// R replications, each Length units of model time after a warm-up, the mean wait in the
// queue of the customers a server took in that time.
// Usage: peer_rendova_kernel SERVERS ARRIVAL_RATE SERVICE_RATE REPLICATIONS LENGTH WARM_UP

#include "PeerOutput.h"

#include "Queue.h"
#include "random/Generator.h"

#include <cstdlib>

namespace {

class WaitObserver final : public TStationObserver {
public:
    WaitObserver(tSimTime From, tSimTime To) : from(From), to(To) {}
    void Queued(const TStationManager&) override {}
    void ServiceStarted(const TStationManager&, const TCustomer& Customer) override
    {
        const tSimTime t = Customer.ServiceStarted;
        if (t > from && t <= to) {
            sum += double(t - Customer.Arrived) / UnitsPerTime;
            ++count;
        }
    }
    void ServiceEnded(const TStationManager&) override {}

    double sum = 0.0;
    std::uint64_t count = 0;

private:
    tSimTime from;
    tSimTime to;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    TQueueParameters q;
    q.Servers = std::atoi(argv[1]);
    q.ArrivalRate = std::atof(argv[2]);
    q.ServiceRate = std::atof(argv[3]);
    const int replications = std::atoi(argv[4]);
    const auto length = tSimTime(std::atof(argv[5]) * UnitsPerTime);
    const auto warmUp = tSimTime(std::atof(argv[6]) * UnitsPerTime);
    std::vector<double> means;
    std::uint64_t customers = 0;
    for (int r = 0; r < replications; ++r) {
        SetGlobalSeed(std::uint32_t(r) * 2654435761u + 1u);
        TQueueSimulation sim(q);
        WaitObserver observer(warmUp, warmUp + length);
        sim.Station->Observer = &observer;
        sim.Run(warmUp + length);
        means.push_back(observer.sum / double(observer.count));
        customers += observer.count;
    }
    PrintQueueResult(customers, means);
    return 0;
}
