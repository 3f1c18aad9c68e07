// rendova-batch with --checkpoint-at and --resume, in process: a checkpoint changes
// nothing the run gives out, a resumed run gives the whole replication's table and
// summary and the trace after the checkpoint, and anything else is refused by name.

#include "experiment/run/Replication.h"
#include "experiment/run/Rows.h"
#include "experiment/tool/Options.h"
#include "model/DepotDescription.h"
#include "model/DepotReplication.h"

#include "checkpoint/CheckpointFile.h"
#include "model/Simulacia.h"
#include "persistence/ObjectFile.h"
#include "random/Generator.h"

#include "TextFiles.h"
#include "model/DepotRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything one run of the tool gives out.
struct Outputs {
    int Status;
    std::string Summary, Csv, Trace, Json, Err;
};

class BatchCheckpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("batch_checkpoint_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& Name) const { return (dir / Name).string(); }

    // Runs the tool from program start's generator state with every output to a file.
    Outputs run(std::vector<std::string> Args)
    {
        for (const char* output : {"csv", "trace", "json"})
            Args.insert(Args.end(), {std::string("--") + output, path(output)});
        SetGlobalSeed(0);
        std::ostringstream out, err;
        const int status = RunBatch(Args, out, err, false);
        return {status,
                without(out.str(), "Wall time"),
                slurp(path("csv")),
                slurp(path("trace")),
                without(slurp(path("json")), "wall_time_s"),
                err.str()};
    }

    std::filesystem::path dir;
};

// The trace of a whole run from Instant on, as a resumed run writes it.
std::string traceAfter(const std::string& Trace, tSimTime Instant)
{
    std::istringstream in(Trace);
    std::string line, kept;
    std::getline(in, line);
    kept = line + '\n'; // "# replication 1"
    while (std::getline(in, line))
        if (std::stoll(line.substr(0, line.find(','))) > Instant)
            kept += line + '\n';
    return kept;
}

TEST_F(BatchCheckpoint, ACheckpointChangesNothingAndTheResumedRunEndsAsTheWholeRun)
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
    for (const Case& c : cases) {
        const Outputs whole = run(c.args);
        ASSERT_EQ(whole.Status, 0) << whole.Err;
        for (const char* at : c.instants) {
            SCOPED_TRACE(testing::PrintToString(c.args) + " at " + at);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--checkpoint-at", at, "--checkpoint", path("ckpt")});
            const Outputs saving = run(args);
            EXPECT_EQ(saving.Status, 0) << saving.Err;
            EXPECT_EQ(saving.Summary, whole.Summary);
            EXPECT_EQ(saving.Csv, whole.Csv);
            EXPECT_EQ(saving.Trace, whole.Trace);
            EXPECT_EQ(saving.Json, whole.Json);
            EXPECT_FALSE(std::filesystem::exists(path("ckpt.part")));

            const Outputs resumed = run({"--resume", path("ckpt")});
            EXPECT_EQ(resumed.Status, 0) << resumed.Err;
            EXPECT_EQ(resumed.Summary, whole.Summary);
            EXPECT_EQ(resumed.Csv, whole.Csv);
            EXPECT_EQ(resumed.Json, whole.Json);
            EXPECT_EQ(resumed.Trace, traceAfter(whole.Trace, SecondsToUnits(std::stod(at))));
        }
    }
}

TEST_F(BatchCheckpoint, ACheckpointOfAnotherKindVersionOrShapeIsRefusedByName)
{
    ASSERT_EQ(run({"--checkpoint-at", "43200", "--checkpoint", path("noon")}).Status, 0);
    const std::string noon = slurp(path("noon"));
    auto write = [&](const std::string& Name, const std::string& Bytes) {
        std::ofstream(path(Name), std::ios::binary) << Bytes;
        return path(Name);
    };
    std::string otherVersion = noon;
    otherVersion[19 + 4 + 1 + ReplicationCheckpointKind.size()] = 9;
    std::stringbuf otherKind(std::ios_base::out);
    {
        SetGlobalSeed(0);
        TSimulaciaOpravovne depot;
        SaveCheckpoint(otherKind, "depot", 1, depot);
    }
    // A depot at its start with figures, rows or a scenario that no run of it could have.
    const DepotFigures& f = DepotFiguresOf();
    auto impossible = [](auto Spoil) {
        std::stringbuf bytes(std::ios_base::out);
        SetGlobalSeed(0);
        TSimulaciaOpravovne depot;
        Scenario values = depotValues();
        FigureSet figures(DepotDescription().Figures, values, UnitsPerDay, false);
        EntityRows rows(*DepotDescription().Table);
        ReplicationCheckpoint header;
        header.Horizon = UnitsPerDay;
        header.Figures = &figures;
        header.Rows = &rows;
        Spoil(header, figures, rows, values);
        header.Scenario = &values;
        SaveCheckpoint(bytes, ReplicationCheckpointKind, ReplicationCheckpointVersion, depot,
                       &header);
        return std::move(bytes).str();
    };
    // Spoils the scenario's Key with Value.
    auto scenario = [](const std::string& Key, ParameterValue Value) {
        return [=](auto&, auto&, auto&, Scenario& S) { S.Set(S.IndexOf(Key), Value); };
    };
    Distribution extra = Exponential(700.0);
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
         "a checkpoint of 'depot', not of 'depot replication'"},
        {write("version", otherVersion),
         "'depot replication' checkpoint version 9, this program reads 3"},
        {write("cut", noon.substr(0, noon.size() - 10)),
         "Trace: Read beyond end of file: iostream error in tKVLStream.LoadValue, "
         "tKVLStream.LoadObject"},
        {write("before", impossible([&](auto&, FigureSet& F, auto&, auto&) {
                   F[f.Table].Level.Last = std::numeric_limits<tSimTime>::min() + 1;
               })),
         "Trace: tLevel: a last change at -9223372036854775807 outside the window 0 to 864000000 "
         "in tKVLStream.LoadObject, tKVLStream.LoadObject, tKVLStream.LoadObject"},
        {write("ahead", impossible([&](auto&, FigureSet& F, auto&, auto&) {
                   F[f.Waiting].Level.Last = 600;
               })),
         "the checkpoint's figures run ahead of its clock"},
        {write("row", impossible([&](auto&, auto&, EntityRows& R, auto&) {
                   R.Open(1);
                   R.Set(1, f.Columns.Arrival, 5000);
               })),
         "the checkpoint's rows run ahead of its clock"},
        {write("unarrived", impossible([&](auto&, auto&, EntityRows& R, auto&) { R.Open(1); })),
         "EntityRows: a row without its arrival"},
        {write("counts",
               impossible([&](auto&, FigureSet& F, auto&, auto&) { F[f.Departures] = 1; })),
         "the checkpoint's figures: 0 arrivals, 1 departures, 0 times in the depot and 0 waits "
         "for a pit"},
        {write("nan", impossible(scenario("arrivals", Exponential(std::nan(""))))),
         "the checkpoint's scenario:6:10: arrivals.mean_s must be a number > 0 and at most 1e9, "
         "got nan"},
        {write("leg", impossible(scenario("moves.leg_s", ScenarioValue(-40.0)))),
         "the checkpoint's scenario:16:9: moves.leg_s must be a number from 0 to 1e9, got -40"},
        {write("extra", impossible(scenario("arrivals", extra))),
         "the checkpoint's scenario: a value does not read back as it was stored"},
        {write("type", impossible(scenario("moves.leg_s", ScenarioValue(std::int64_t{40})))),
         "the checkpoint's scenario holds moves.leg_s of another type"},
        {write("other", impossible(scenario("moves.leg_s", ScenarioValue(45.0)))),
         "the checkpoint's depot was built from another scenario than it names"},
        {write("pits", impossible(scenario("pits.count", ScenarioValue(std::int64_t{5})))),
         "FigureSet: 5 counts, 2 tallies and 7 levels, not the model's 5, 2 and 8"},
        {write("horizon",
               impossible([](ReplicationCheckpoint& H, auto&, auto&, auto&) { H.Horizon = 0; })),
         "a run from 0 to 0 time units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove(path("csv"));
        const Outputs r = run({"--resume", c.file});
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Summary, "");
        EXPECT_EQ(r.Err, "rendova-batch: " + c.file + ": " + c.cause + "\n");
        EXPECT_EQ(r.Csv, ""); // nothing was run or written
    }
}

TEST_F(BatchCheckpoint, ACheckpointThatCannotBeWrittenIsRefusedBeforeTheRun)
{
    std::ostringstream out, err;
    EXPECT_EQ(
        RunBatch({"--checkpoint-at", "5", "--checkpoint", "/nonexistent-dir/c"}, out, err, false),
        2);
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')),
              "rendova-batch: cannot write '/nonexistent-dir/c.part' for --checkpoint: No such "
              "file or directory");
}

} // namespace
