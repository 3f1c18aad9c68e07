#pragma once

#include "checkpoint/SavedSimulation.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/figures/Records.h"
#include "experiment/model/Model.h"
#include "experiment/run/Rows.h"
#include "experiment/run/Seeding.h"
#include "kernel/Simulation.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// One replication of a model, run by the engine: built from its scenario with the
// generator seeded as the experiment says, run for the warm-up and the length, its table
// rows and trace lines written or kept, its record taken at the end; saved at a chosen
// instant and resumed from such a checkpoint.

// Writes one line "time,receiver_id,code[,ENTITY]" per message handed to a
// ProcessMessage, into a buffer that goes to Out (when set) each time it fills.
class TraceWriter : public tDeliveryListener {
public:
    TraceWriter(const ModelDescription& Model, std::ostream* Out);
    ~TraceWriter() override;
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override;
    void Mark(std::string_view Line);
    // What is not written yet; empty after Flush.
    [[nodiscard]] std::string Take();
    void Flush();

private:
    const ModelDescription& model;
    std::ostream* out;
    std::string buffer;
};

// The most replications of an experiment, over all its points.
constexpr std::int64_t MaxReplications = 1000000;

// The most messages a replication may be allowed to hold at once (tSimulation::
// MaxMessagesAlive, whose default is DefaultMaxMessagesAlive): some 45 GB of a depot's.
constexpr std::int64_t MostMessagesAlive = 100000000;

// What every replication of an experiment shares.
struct RunPlan {
    const ModelDescription* Model = nullptr;
    // In time units: the warm-up, and the end of the run (the warm-up included).
    tSimTime WarmUp = 0;
    tSimTime Horizon = 0;
    Seeding Mode = Seeding::Consecutive;
    std::uint32_t StartSeed = 0;
    bool Charts = false;
    // The table's rows go out through WriteRow (the CSV writer, experiment/results/Csv.h):
    // after the point's columns and the replication, the row's fields.  Null: no table.
    void (*WriteRow)(std::string& Out, std::string_view PointColumns, std::int64_t Replication,
                     const TableRow& Row) = nullptr;
    bool Trace = false;
    bool Sweeping = false;
    // The figure whose course over the run a pilot collects (FigureSet::WatchSeries), or
    // NoFigure.
    std::size_t SeriesFigure = NoFigure;
    // A checkpoint of the one replication after every message due at or before At,
    // written to Checkpoint.
    std::optional<tSimTime> CheckpointAt;
    std::streambuf* Checkpoint = nullptr;
    // Read by each replication's simulation as it runs (tMessageManager::Cancel): set, the
    // replication ends at once.  Null for none.
    const std::atomic<bool>* Stop = nullptr;
    // The most messages each replication's simulation holds at once.
    std::int64_t MaxMessagesAlive = DefaultMaxMessagesAlive;
};

// Where a replication is and what it gives out.
struct ReplicationTask {
    std::size_t Point = 0;        // from 1
    std::int64_t Replication = 0; // from 1
    // The CSV columns of the point ("" without a sweep).
    std::string Columns;
};

struct ReplicationResult {
    Record Figures;
    // The table rows and trace lines not written yet (all of them without a stream).
    std::string Rows;
    std::string Trace;
    // The chart collectors (with the plan's Charts).
    std::unique_ptr<FigureSet> Charts;
    // The course of the plan's SeriesFigure over the run.
    std::optional<FigureSeries> Series;
};

// Runs one replication of Scenario as Plan says, its figures laid out and watched as Layout
// says (its service levels).  Rows and Trace, when set, receive the
// table's rows and the trace as the run gives them out; otherwise they are kept in the
// result.  Under per-replication seeding the shared generator is set for the replication
// first; under consecutive seeding draws continue from its state.  The model's simulation
// is destroyed before this returns, also when the run fails (the error then passes on).
[[nodiscard]] ReplicationResult RunReplication(const RunPlan& Plan, const Scenario& Scenario,
                                               const RecordLayout& Layout,
                                               const ReplicationTask& Task, std::ostream* Rows,
                                               std::ostream* Trace);

// One replication built as RunReplication builds it, for a front end that runs it itself
// and watches it while it runs (a window): the generator seeded, the streams set for the
// replication as long as it lives (on the thread that built it), the collectors, the rows
// and the trace ready.  Run ends where RunReplication's run ends; Finish takes the record.
class LiveReplication {
public:
    // Raises what the model's Build raises.
    // Plan and Scenario are copied; Layout must outlive it.
    LiveReplication(const RunPlan& Plan, const Scenario& Scenario, const RecordLayout& Layout,
                    const ReplicationTask& Task);
    ~LiveReplication();
    LiveReplication(const LiveReplication&) = delete;
    LiveReplication& operator=(const LiveReplication&) = delete;

    [[nodiscard]] Replication& Model() noexcept { return *model; }
    [[nodiscard]] tSimulation& Simulation() noexcept { return model->Simulation(); }
    [[nodiscard]] FigureSet& Figures() noexcept { return *figures; }
    [[nodiscard]] const RunPlan& Plan() const noexcept { return plan; }

    // Told of every delivery before the trace is (null: none).
    void Watch(tDeliveryListener* Watcher) noexcept;

    // Runs on to the end of the run (the warm-up's restart on the way), as RunReplication
    // does; returns early when the simulation is stopped.  Raises what the run raises.
    void Run();

    // The record of the run and what it gave out, once it ended.  A run that ended before
    // its horizon (stopped, or failed) is taken as if it had been that long: the levels'
    // windows end at the clock, the rows still open are given out.  Call once.
    [[nodiscard]] ReplicationResult Finish();

private:
    struct Parts;
    RunPlan plan;
    std::unique_ptr<Parts> parts;
    FigureSet* figures;
    Replication* model;
};

// What a checkpoint file of a replication holds beside the simulation: the experiment's
// part of the run (horizon, warm-up, seeding, the replication's number and scenario), the
// figures' collectors, the table's rows and the model's own state, if any.
//
// Stored form: WarmUp, Horizon (8 each), StartSeed (4), Mode (1), Replication (8), the
// scenario (StoreScenario), the collectors (object), the rows (object or nil) and the
// model's state (object or nil).
class ReplicationCheckpoint final : public tDummy {
public:
    ReplicationCheckpoint() = default;
    explicit ReplicationCheckpoint(tKVLStream& Stream);
    ~ReplicationCheckpoint() override;
    void Store(tKVLStream& Stream) const override;

    tSimTime WarmUp = 0;
    tSimTime Horizon = 0;
    std::uint32_t StartSeed = 0;
    Seeding Mode = Seeding::Consecutive;
    std::int64_t Replication = 1;
    // Saving: referred to.
    const ::Scenario* Scenario = nullptr;
    const FigureSet* Figures = nullptr;
    const EntityRows* Rows = nullptr;
    const tDummy* State = nullptr;
    // Loading: owned.
    StoredScenario LoadedScenario;
    std::unique_ptr<FigureSet> LoadedFigures;
    std::unique_ptr<EntityRows> LoadedRows;
    std::unique_ptr<tDummy> LoadedState;
};

// Registers what a replication's checkpoint holds: the framework's classes, the engine's
// and the model's (RegisterClasses).  A second call changes nothing.
void RegisterReplicationClasses(const ModelDescription& Model);

// A replication loaded from its checkpoint, rebuilt by the model around the loaded
// simulation and ready to run on.
struct SavedReplication {
    std::unique_ptr<ReplicationCheckpoint> Header;
    std::unique_ptr<::Scenario> Values;
    std::unique_ptr<FigureSet> Figures;
    // Null for a model without a table.
    std::unique_ptr<EntityRows> Rows;
    // Destroyed first: it refers to the above.
    std::unique_ptr<Replication> Model;
};

// Reads a replication's checkpoint file for Model.  Refuses anything else with one line:
// what the file is not, the stream's trace chain, a scenario the model's parameters
// refuse, a run no experiment of the model can be in, figures or rows taken after the
// clock, and what the model's Resume refuses.
[[nodiscard]] SavedReplication LoadReplication(const ModelDescription& Model,
                                               const ParameterList& Parameters,
                                               const std::string& Path);
// The same from bytes in memory.
[[nodiscard]] SavedReplication LoadReplicationBytes(const ModelDescription& Model,
                                                    const ParameterList& Parameters,
                                                    std::string_view Bytes);

// Runs a saved replication on to its end, for at most Limit more time units; the rows it
// gave out before the checkpoint first.  The result is that of the whole replication.
[[nodiscard]] ReplicationResult
ResumeReplication(const RunPlan& Plan, SavedReplication Saved, const RecordLayout& Layout,
                  const ReplicationTask& Task, std::ostream* Rows, std::ostream* Trace,
                  tSimTime Limit = std::numeric_limits<tSimTime>::max());
