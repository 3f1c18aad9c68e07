// Writes the seed corpus of the checkpoint target: real checkpoints of replications, at
// many instants of days of the standard depot and of other scenarios, one of them with a
// repair shop that runs its net.
//   checkpoint_seeds DIR

#include "experiment/Replication.h"
#include "random/Generator.h"

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: checkpoint_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    RegisterReplicationClasses();

    DepotScenario busy;
    busy.PitCount = 2;
    busy.Repair.Kind = DistributionKind::Erlang;
    busy.Repair.Phases = 3;
    busy.Repair.MeanS = 1300.0;
    busy.ShiftS = 12.5;
    DepotScenario wide;
    wide.PitCount = 8;
    wide.Arrivals.Kind = DistributionKind::Normal;
    wide.Arrivals.MeanS = 300.0;
    wide.Arrivals.SigmaS = 200.0;
    wide.Repair.Kind = DistributionKind::Linear;
    wide.Repair.ValuesS = {400.0, 700.0, 1000.0, 2500.0};
    wide.Repair.CumProb = {0.0, 0.3, 0.8, 1.0};
    wide.LegS = 0.0;
    DepotScenario net; // the repair shop runs its net: instances in the checkpoint
    net.RepairShop = RepairShopBehaviour::Net;

    struct Seed {
        const char* Name;
        DepotScenario Scenario;
        std::int64_t Days;
        std::vector<double> Seconds;
    };
    const Seed seeds[] = {
        {"standard", {}, 1, {0, 1, 3600, 20000, 43200, 70000, 86399}},
        {"three-days", {}, 3, {86400, 86401, 200000}},
        {"busy", busy, 1, {5000, 43200}},
        {"wide", wide, 1, {10000, 60000}},
        {"net", net, 1, {3600, 43200}},
    };
    int written = 0;
    for (const Seed& s : seeds)
        for (double at : s.Seconds) {
            SetGlobalSeed(0);
            const std::string name = std::string(s.Name) + "-" + std::to_string(std::int64_t(at));
            const CheckpointPlan plan{SecondsToUnits(at), (dir / name).string(), 0,
                                      Seeding::Consecutive};
            (void)RunReplication(s.Scenario, s.Days * UnitsPerDay, {}, nullptr, &plan);
            ++written;
        }
    std::cout << written << " checkpoints in " << dir.string() << '\n';
    return 0;
}
