// Writes the seed corpus of the checkpoint target: real checkpoints of replications, at
// many instants of days of the standard depot and of other scenarios (one with a repair
// shop that runs its net, one under MRG32k3a streams), as rendova-batch --checkpoint-at
// writes them, and two whose figures lie outside their run (fuzz/seeds/checkpoint holds
// them too).
//   checkpoint_seeds DIR

#include "checkpoint/CheckpointFile.h"
#include "experiment/run/Replication.h"
#include "model/DepotDescription.h"
#include "random/Generator.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: checkpoint_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::vector<std::string> busy = {
        "--set", "pits.count=2",      "--set", "repair.distribution=erlang",
        "--set", "repair.phases=3",   "--set", "repair.mean_s=1300",
        "--set", "table.shift_s=12.5"};
    const std::vector<std::string> wide = {"--set", "pits.count=8",
                                           "--set", "arrivals.distribution=normal",
                                           "--set", "arrivals.mean_s=300",
                                           "--set", "arrivals.sigma_s=200",
                                           "--set", "repair.distribution=linear",
                                           "--set", "repair.values_s=[400,700,1000,2500]",
                                           "--set", "repair.cum_prob=[0,0.3,0.8,1]",
                                           "--set", "moves.leg_s=0"};
    const std::vector<std::string> net = {"--set", "repair_shop.behaviour=net"};
    const std::vector<std::string> streams = {"--set", "random.streams=mrg32k3a"};
    struct Seed {
        const char* Name;
        std::vector<std::string> Scenario;
        int Days;
        std::vector<double> Seconds;
    };
    const Seed seeds[] = {
        {"standard", {}, 1, {0, 1, 3600, 20000, 43200, 70000, 86399}},
        {"three-days", {}, 3, {86400, 86401, 200000}},
        {"busy", busy, 1, {5000, 43200}},
        {"wide", wide, 1, {10000, 60000}},
        {"net", net, 1, {3600, 43200}},
        {"streams", streams, 1, {0, 43200}},
    };
    int written = 0;
    for (const Seed& s : seeds)
        for (double at : s.Seconds) {
            SetGlobalSeed(0);
            const std::string name = std::string(s.Name) + "-" + std::to_string(std::int64_t(at));
            std::vector<std::string> args = s.Scenario;
            args.insert(args.end(), {"--days", std::to_string(s.Days), "--checkpoint-at",
                                     std::to_string(at), "--checkpoint", (dir / name).string()});
            std::ostringstream out, err;
            if (RunBatch(args, out, err, false) != 0) {
                std::cerr << err.str();
                return 1;
            }
            ++written;
        }
    // Checkpoints of figures outside their run, which the reader must refuse: a level last
    // sampled, or counting from, 2^63 time units before the run.
    RegisterReplicationClasses(DepotDescription());
    const std::string wideAtNoon = (dir / "wide-10000").string();
    for (const char* field : {"last", "start"}) {
        std::ifstream in(wideAtNoon, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        SavedReplication saved = LoadReplicationBytes(DepotDescription(), DepotParameters(), bytes);
        tLevel& level = saved.Figures->Levels().front().Level;
        (std::string(field) == "last" ? level.Last : level.Start) =
            std::numeric_limits<tSimTime>::min();
        ReplicationCheckpoint header;
        header.WarmUp = saved.Header->WarmUp;
        header.Horizon = saved.Header->Horizon;
        header.StartSeed = saved.Header->StartSeed;
        header.Mode = saved.Header->Mode;
        header.Replication = saved.Header->Replication;
        header.Scenario = saved.Values.get();
        header.Figures = saved.Figures.get();
        header.Rows = saved.Rows.get();
        std::ofstream out(dir / (std::string("figures-outside-the-run-") + field),
                          std::ios::binary | std::ios::trunc);
        SaveCheckpoint(*out.rdbuf(), ReplicationCheckpointKind, ReplicationCheckpointVersion,
                       saved.Model->Simulation(), &header);
        ++written;
    }
    std::cout << written << " checkpoints in " << dir.string() << '\n';
    return 0;
}
