// A replication saved with --checkpoint-at and resumed with --resume, in process, for the
// engine's own model run by the day: a checkpoint changes nothing the run gives out, a resumed
// run gives the whole replication's table and summary and the trace after the checkpoint,
// and anything else is refused by name.

#include "CounterModel.h"

#include "checkpoint/CheckpointFile.h"
#include "experiment/run/Replication.h"
#include "experiment/run/Rows.h"
#include "experiment/tool/Tool.h"
#include "kernel/Agent.h"
#include "persistence/ObjectFile.h"
#include "random/Generator.h"

#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Checkpoint : public ToolOutputs {
protected:
    Checkpoint() : ToolOutputs(counter::DailyDescription(), "checkpoint") {}
};

TEST_F(Checkpoint, ACheckpointChangesNothingAndTheResumedRunEndsAsTheWholeRun)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> instants; // seconds
    };
    const Case cases[] = {
        {{}, {"0", "0.004", "12345.6", "43200", "86399.99"}},
        {{"--days", "3"}, {"86400", "86400.5", "172801"}},
        {{"--global-seed", "77", "--seeding", "per-replication", "--set", "service.servers=1",
          "--set", "arrivals.distribution=erlang", "--set", "arrivals.phases=3", "--set",
          "arrivals.mean=6", "--set", "service.time=2.5", "--set", "service.order=lifo", "--set",
          "service.extra=[0,1.5]"},
         {"7000", "50000"}},
        // negative gaps taken as 0, counted before and after the checkpoint
        {{"--set", "arrivals.distribution=normal", "--set", "arrivals.mean=5", "--set",
          "arrivals.sigma=4"},
         {"30000"}},
        {{"--days", "2", "--set", "random.streams=mrg32k3a", "--seeding", "per-replication"},
         {"0", "50000", "100000"}},
    };
    for (const Case& c : cases)
        expectResumedAsWhole(c.args, c.instants);
}

TEST_F(Checkpoint, ACheckpointOfAnotherKindVersionOrShapeIsRefusedByName)
{
    ASSERT_EQ(run({"--checkpoint-at", "43200", "--checkpoint", path("noon")}).Status, 0);
    const std::string noon = slurp(path("noon"));
    auto write = [&](const std::string& Name, const std::string& Bytes) {
        std::ofstream(path(Name), std::ios::binary) << Bytes;
        return path(Name);
    };
    const std::string kind = model.CheckpointKind;
    std::string otherVersion = noon;
    otherVersion[35 + 1 + kind.size()] = 9;
    otherVersion = WithFreshChecksum(otherVersion);
    std::string flipped = noon;
    flipped[noon.size() / 2] ^= 0x10;
    std::stringbuf otherKind(std::ios_base::out);
    {
        SetGlobalSeed(0);
        SaveCheckpoint(otherKind, "counter", 1, *counter::NewSimulation({}));
    }
    // A counter at its start with figures, rows, a state or a scenario that no run of it
    // could have.
    const counter::CounterFigures& f = counter::Figures();
    tEntity stranger(7);
    auto impossible = [&](auto Spoil) {
        std::stringbuf bytes(std::ios_base::out);
        SetGlobalSeed(0);
        const std::unique_ptr<tSimulation> simulation = counter::NewSimulation({});
        Scenario values(WithEngineParameters(model.Parameters));
        const tSimTime day = static_cast<tSimTime>(model.Run.UnitsPerLength);
        FigureSet figures(model.Figures, values, day, false);
        EntityRows rows(*model.Table);
        ReplicationCheckpoint header;
        header.Horizon = day;
        header.Figures = &figures;
        header.Rows = &rows;
        Spoil(header, figures, rows, values);
        header.Scenario = &values;
        SaveCheckpoint(bytes, kind, model.CheckpointVersion, *simulation, &header);
        return std::move(bytes).str();
    };
    // Spoils the scenario's Key with Value.
    auto scenario = [](const std::string& Key, ParameterValue Value) {
        return [=](auto&, auto&, auto&, Scenario& S) { S.Set(S.IndexOf(Key), Value); };
    };
    Distribution extra = Exponential(5.0);
    extra.Sigma = 3.0;
    tEntity entity(1);
    struct Case {
        std::string file;
        std::string cause;
    };
    const std::string fifo = path("fifo");
    std::filesystem::remove(fifo);
    ::mkfifo(fifo.c_str(), 0600);
    const Case cases[] = {
        {path("missing"), "cannot be opened: No such file or directory"},
        {fifo, "cannot be opened: not a regular file (a FIFO, a device or a socket)"},
        {path(""), "cannot be opened: Is a directory"},
        {write("empty", ""), "not a Rendova checkpoint"},
        {write("graph", SaveGraphBytes(&entity)), "not a Rendova checkpoint"},
        {write("kind", std::move(otherKind).str()),
         "a checkpoint of 'counter', not of 'counter replication'"},
        {write("version", otherVersion),
         "'counter replication' checkpoint version 9, this program reads 2"},
        {write("cut", noon.substr(0, noon.size() - 10)),
         "the checkpoint is cut short: " + std::to_string(noon.size() - 45) + " of its " +
             std::to_string(noon.size() - 35) + " bytes"},
        {write("flipped", flipped), std::string(CheckpointDamagedText)},
        {write("stream cut", WithFreshChecksum(noon.substr(0, noon.size() - 10))),
         "Trace: Read beyond end of file: iostream error in tKVLStream.LoadValue, "
         "tKVLStream.LoadObject"},
        {write("before", impossible([&](auto&, FigureSet& F, auto&, auto&) {
                   F[f.Queue].Level.Last = std::numeric_limits<tSimTime>::min() + 1;
               })),
         "Trace: tLevel: a last change at -9223372036854775807 outside the window 0 to 8640000 "
         "in tKVLStream.LoadObject, tKVLStream.LoadObject, tKVLStream.LoadObject"},
        {write("start", impossible([&](auto&, FigureSet& F, auto&, auto&) {
                   F[f.Queue].Level.Start = F[f.Queue].Level.Last =
                       std::numeric_limits<tSimTime>::min();
               })),
         "Trace: tLevel: a window from -9223372036854775808 to 8640000 "
         "in tKVLStream.LoadObject, tKVLStream.LoadObject, tKVLStream.LoadObject"},
        {write("ahead",
               impossible([&](auto&, FigureSet& F, auto&, auto&) { F[f.Queue].Level.Last = 600; })),
         "the checkpoint's figures run ahead of its clock"},
        {write("row", impossible([&](auto&, auto&, EntityRows& R, auto&) {
                   R.Open(1);
                   R.Set(1, f.Arrived, 5000);
               })),
         "the checkpoint's rows run ahead of its clock"},
        {write("unarrived", impossible([&](auto&, auto&, EntityRows& R, auto&) { R.Open(1); })),
         "EntityRows: a row without its arrived"},
        {write("rowless",
               impossible([](ReplicationCheckpoint& H, auto&, auto&, auto&) { H.Rows = nullptr; })),
         "the checkpoint holds no rows of the customer table"},
        {write("state", impossible([&](ReplicationCheckpoint& H, auto&, auto&, auto&) {
                   H.State = &stranger;
               })),
         "not a counter's replication"},
        {write("nan", impossible(scenario("arrivals", Exponential(std::nan(""))))),
         "the checkpoint's scenario:6:8: arrivals.mean must be a number > 0 and at most 1e6, "
         "got nan"},
        {write("time", impossible(scenario("service.time", ScenarioValue(-40.0)))),
         "the checkpoint's scenario:9:8: service.time must be a number > 0 and at most 100, "
         "got -40"},
        {write("extra", impossible(scenario("arrivals", extra))),
         "the checkpoint's scenario: a value does not read back as it was stored"},
        {write("type", impossible(scenario("service.time", ScenarioValue(std::int64_t{3})))),
         "the checkpoint's scenario holds service.time of another type"},
        {write("servers", impossible(scenario("service.servers", ScenarioValue(std::int64_t{3})))),
         "FigureSet: 3 counts, 1 tallies and 4 levels, not the model's 3, 1 and 5"},
        {write("horizon",
               impossible([](ReplicationCheckpoint& H, auto&, auto&, auto&) { H.Horizon = 0; })),
         "a run from 0 to 0 time units"},
    };
    for (const Case& c : cases)
        expectResumeRefused(c.file, c.cause);
}

TEST_F(Checkpoint, ACheckpointThatCannotBeWrittenIsRefusedBeforeTheRun)
{
    std::ostringstream out, err;
    EXPECT_EQ(RunExperiment(model, {"--checkpoint-at", "5", "--checkpoint", "/nonexistent-dir/c"},
                            out, err, false),
              2);
    EXPECT_EQ(err.str(), "counter: cannot write '/nonexistent-dir/c' for --checkpoint: No such "
                         "file or directory\n");
}

} // namespace
