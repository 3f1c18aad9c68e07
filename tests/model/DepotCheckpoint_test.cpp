// The depot's replications saved with --checkpoint-at and resumed with --resume, in process:
// a checkpoint changes nothing the run gives out, a resumed depot gives the whole
// replication's table and summary and the trace after the checkpoint, whatever drives its
// repair shop and wherever it draws from, and a depot that its scenario did not build, or
// whose figures no depot reaches, is refused.

#include "experiment/run/Replication.h"
#include "experiment/run/Rows.h"
#include "experiment/tool/Options.h"
#include "model/DepotDescription.h"
#include "model/DepotReplication.h"

#include "checkpoint/CheckpointFile.h"
#include "model/AJam.h"
#include "model/AOkolia.h"
#include "model/AOpravovne.h"
#include "model/Simulacia.h"
#include "persistence/ObjectFile.h"
#include "petri/Loader.h"
#include "random/Generator.h"

#include "DepotRuns.h"
#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DepotCheckpoint : public ToolOutputs {
protected:
    DepotCheckpoint() : ToolOutputs(DepotDescription(), "depot_checkpoint") {}
};

TEST_F(DepotCheckpoint, ACheckpointChangesNothingAndTheResumedRunEndsAsTheWholeRun)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> instants; // seconds
    };
    const Case cases[] = {
        {{}, {"0", "0.00005", "12345.6", "43200", "86399.9999"}},
        {{"--days", "3"}, {"86400", "86400.5", "172801"}},
        {{"--global-seed", "77", "--seeding", "per-replication", "--set", "pits.count=2", "--set",
          "arrivals.mean_s=500", "--set", "repair.distribution=erlang", "--set", "repair.phases=3",
          "--set", "repair.mean_s=1200", "--set", "table.shift_s=12.5"},
         {"7000", "50000"}},
        // a repair shop that runs its net, saved with the instances of its locomotives
        {{"--days", "2", "--set", "repair_shop.behaviour=net"}, {"0", "43200", "86400.5"}},
        {{"--days", "2", "--set", "random.streams=mrg32k3a", "--seeding", "per-replication"},
         {"0", "50000", "100000"}},
    };
    for (const Case& c : cases)
        expectResumedAsWhole(c.args, c.instants);
}

TEST_F(DepotCheckpoint, ADepotItsScenarioDidNotBuildOrWithFiguresNoDepotReachesIsRefused)
{
    RegisterReplicationClasses(DepotDescription());
    // A depot at its start with figures or a scenario that no run of it could have.
    const DepotFigures& f = DepotFiguresOf();
    auto impossible = [&](const std::string& Name, auto Spoil, const DepotScenario& Depot = {},
                          const std::function<void(TSimulaciaOpravovne&)>& SpoilDepot = {}) {
        std::stringbuf bytes(std::ios_base::out);
        SetGlobalSeed(0);
        TSimulaciaOpravovne depot(Depot);
        if (SpoilDepot)
            SpoilDepot(depot);
        Scenario values = depotValues(Depot);
        FigureSet figures(DepotDescription().Figures, values, UnitsPerDay, false);
        EntityRows rows(*DepotDescription().Table);
        ReplicationCheckpoint header;
        header.Horizon = UnitsPerDay;
        header.Figures = &figures;
        header.Rows = &rows;
        Spoil(figures, values);
        header.Scenario = &values;
        SaveCheckpoint(bytes, ReplicationCheckpointKind, ReplicationCheckpointVersion, depot,
                       &header);
        std::ofstream(path(Name), std::ios::binary) << std::move(bytes).str();
        return path(Name);
    };
    // Spoils the scenario's Key with Value.
    auto scenario = [](const std::string& Key, ParameterValue Value) {
        return [=](auto&, Scenario& S) { S.Set(S.IndexOf(Key), Value); };
    };
    // The repair shop's net with one Notice place more, where the installed net has none.
    DepotScenario byNet;
    byNet.RepairShop = RepairShopBehaviour::Net;
    auto foreignNet = [](TSimulaciaOpravovne& Depot) {
        std::string net = slurp(RepairShopNetFile());
        net.replace(net.find("19;22"), 5, "19;23");
        net.replace(net.find("1;1;ST;CodeRepairLoko"), 3, "1;2");
        const std::size_t place = net.find("pit assigned;");
        net.insert(place, "extra;0;Notice;AgentPresuvne;CodeReleaseTable;-;Exec;-;A\n");
        Depot.RunUntil(0);
        std::istringstream in(net);
        LoadPetriNet(*Depot.AgentOpravovne->Manager, in);
    };
    auto noChange = [](auto&, auto&) {};
    struct Case {
        std::string file;
        std::string cause;
    };
    const std::string fourLoads = " in tKVLStream.LoadObject, tKVLStream.LoadObject, "
                                  "tKVLStream.LoadObject, tKVLStream.LoadObject";
    const std::string built =
        "the checkpoint's depot was built from another scenario than it names";
    const Case cases[] = {
        {impossible("leg", scenario("moves.leg_s", ScenarioValue(45.0))), built},
        {impossible("shift", scenario("table.shift_s", ScenarioValue(12.0))), built},
        {impossible("preparation", scenario("preparation.duration_s", ScenarioValue(400.0))),
         built},
        {impossible("net", scenario("repair_shop.behaviour", ScenarioValue(std::string("net")))),
         built},
        {impossible("repairs", scenario("repair", ExponentialSeconds(900.0))),
         "the checkpoint's generators do not draw what its scenario says"},
        {impossible("counts", [&](FigureSet& F, auto&) { F[f.Departures] = 1; }),
         "the checkpoint's figures: 0 arrivals, 1 departures, 0 times in the depot and 0 waits "
         "for a pit"},
        // A count the summary would turn into a float and back.
        {impossible("cut arrivals", noChange, {},
                    [](TSimulaciaOpravovne& Depot) {
                        Depot.AgentOkolia->PlanovacPrichodov->CutDraws =
                            std::numeric_limits<std::int64_t>::min();
                    }),
         "Trace: TPlanovacPrichodov.CutDraws: a count of -9223372036854775808" + fourLoads},
        {impossible("cut repairs", noChange, {},
                    [](TSimulaciaOpravovne& Depot) {
                        Depot.AgentServisnychJam->ProcesOpravy->CutDraws = -1;
                    }),
         "Trace: TProcesOpravy.CutDraws: a count of -1" + fourLoads},
        {impossible("foreign net", noChange, byNet, foreignNet),
         "Trace: the net of component ID=501 is not the installed net '" + RepairShopNetFile() +
             "': it has 23 places, not 22 in tKVLStream.LoadObject"},
    };
    for (const Case& c : cases)
        expectResumeRefused(c.file, c.cause);
}

} // namespace
