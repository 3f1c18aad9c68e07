// The hold model in ns-3: N entities, each an event that schedules itself again after a
// duration (whole nanoseconds of ns-3 time), on the scheduler named (ns3::MapScheduler, its
// default, ns3::HeapScheduler, ns3::ListScheduler, ns3::CalendarScheduler or
// ns3::PriorityQueueScheduler).  After N events, counts the CPU time of EVENTS more.
// Usage: peer_ns3_hold SCHEDULER N EVENTS

#include "HoldDurations.h"
#include "PeerOutput.h"

#include <ns3/core-module.h>

#include <cstdlib>
#include <vector>

namespace {

HoldDurations durations;
std::uint64_t handled = 0;
std::uint64_t stopAt = 0;

class Entity {
public:
    void Fire()
    {
        if (++handled == stopAt)
            ns3::Simulator::Stop();
        ns3::Simulator::Schedule(ns3::NanoSeconds(durations.Next()), &Entity::Fire, this);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    ns3::ObjectFactory scheduler;
    scheduler.SetTypeId(argv[1]);
    ns3::Simulator::SetScheduler(scheduler);
    const int n = std::atoi(argv[2]);
    const std::uint64_t events = std::strtoull(argv[3], nullptr, 10);
    std::vector<Entity> entities(static_cast<std::size_t>(n));
    for (Entity& e : entities)
        ns3::Simulator::Schedule(ns3::NanoSeconds(durations.Next()), &Entity::Fire, &e);
    stopAt = std::uint64_t(n);
    ns3::Simulator::Run();
    stopAt = handled + events;
    const double start = CpuSeconds();
    ns3::Simulator::Run();
    PrintHoldResult(events, CpuSeconds() - start);
    ns3::Simulator::Destroy();
    return 0;
}
