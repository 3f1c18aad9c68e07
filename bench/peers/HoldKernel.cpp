// The hold model on the kernel: N continual assistants under one manager, each holding its
// own message for a duration and holding it again whenever it comes back.  After every
// assistant has been started and N deliveries more, counts the CPU time of EVENTS more.
// Usage: peer_rendova_hold N EVENTS

#include "HoldModel.h"
#include "PeerOutput.h"

#include "kernel/Simulation.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int n = std::atoi(argv[1]);
    const std::uint64_t events = std::strtoull(argv[2], nullptr, 10);
    HoldDurations durations;
    std::int64_t handled = 0;
    tSimulation sim;
    StartHoldModel(sim, n, durations, handled);
    const std::int64_t warm = handled + n;
    while (handled < warm)
        sim.Run(1000);
    const std::int64_t from = handled;
    const double start = CpuSeconds();
    while (std::uint64_t(handled - from) < events)
        sim.Run(1000);
    PrintHoldResult(std::uint64_t(handled - from), CpuSeconds() - start);
    return 0;
}
