#pragma once

#include "experiment/model/Figure.h"
#include "experiment/model/Parameter.h"
#include "experiment/model/Scenario.h"
#include "experiment/model/Table.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// How a model describes itself to the experiment engine: what it takes (parameters, bound
// to its settings struct), what one replication yields (figures, and optionally a table
// with a row per entity and a trace of deliveries), how long a replication runs, and how
// to build, run, save and resume one.  The engine does everything around it: scenario
// files and --set, sweeps, seeding, replications, shards and merge, summaries with t
// intervals, files, progress.  The engine never names anything of a model: every text it
// shows about the model comes from the description.
//
// Words, as the engine uses them:
//   parameter  a key of the scenario ("pits.count") with its type, range, unit and help,
//              bound to a member of the model's settings struct (experiment/model/Bindings.h)
//   scenario   a value of every parameter (experiment/model/Scenario.h); the model gets it
//              as its settings struct, read and checked once at the edge
//   figure     what a replication yields, declared once by the description (a Count, a
//              Tally, a Level, a Busy share), which returns its typed handle
//   collector  what a figure records into while a replication runs (a count, a tTally with
//              its histogram, a tLevel with its slot averages), one per figure and unit, in
//              the replication's FigureSet (experiment/figures/FigureSet.h)
//   record     one replication's figures as numbers at its end, the input of every summary
//              and what a shard file keeps (experiment/figures/Records.h)
//   field      one number of a record ("in_depot_sum_s"): what it keeps of its figure
//              (FigureField) under a key the engine derives from the figure's name
//   metric     one number of the summary, computed from each record by one function
//              ("in_depot_mean_s"): a column of the table, a key of the JSON
//   slot       one stretch of a period (10 minutes of a day) over which a level's chart
//              averages it in a replication
//   profile    a level's slot averages across the replications: per slot their mean and
//              95% interval, drawn as a chart
//   row        an entity's line of the per-entity table, kept by the engine from its
//              opening to its close (experiment/run/Rows.h)
//
// A model's description, in outline (examples/queue/Main.cpp is a whole one):
//
//   struct QueueSettings { std::int32_t Servers = 2; double ArrivalRate = 1.4; };
//
//   ModelDescription d;
//   Bindings<QueueSettings> bind(d);
//   const ParameterHandle servers =
//       bind.Integer("queue.servers", &QueueSettings::Servers, "servers").Range({1, false, 9});
//   bind.Number("queue.arrival_rate", &QueueSettings::ArrivalRate, "customers per unit of time")
//       .Unit("per time unit").Range({0.0, true, 1e6});
//   const TallyHandle wait = d.Tally("wait", "wait in the queue").Unit("time units");
//   d.Build = [wait](const ReplicationContext& Context) {
//       return std::make_unique<QueueReplication>(Context.SettingsAs<QueueSettings>(),
//                                                 Context.Figures[wait]);
//   };
//
// Each parameter's default is its member's initialiser; adding a key is the member and its
// binding.  A replication records through the handles (Context.Figures[wait].Add(x)), sets
// its rows through the column handles (Context.Rows), and a record check reads a record
// through the same handles (RecordView).  Handles are small values, copied into whatever
// needs them; none is looked up by name.

class FigureSet;
class EntityRows;
class tKVLStream;

// ---- The run ---------------------------------------------------------------------------

struct RunSpec {
    // The command-line option of a replication's length: "days", "length".
    std::string Option = "length";
    std::string Help;
    std::string Noun = "time unit"; // "day"
    std::string Nouns = "time units";
    double Default = 1.0;
    double Most = 1e6;
    bool Integral = false; // the length is a whole number
    // Kernel time units in one unit of the option, and in one unit of the model's time
    // (--checkpoint-at is in model time).
    double UnitsPerLength = 1.0;
    double UnitsPerTime = 1.0;
    std::string TimeNoun = "time unit"; // "second"
    // A warm-up before the figures start counting (--warm-up, in units of the option).
    bool WarmUp = false;
    double DefaultWarmUp = 0.0;
};

// What a replication gets from the engine.
struct ReplicationContext {
    const Scenario& Values;
    // The collectors of the figures, one per figure of the description (and unit).
    FigureSet& Figures;
    // The run's length (after any warm-up), in time units; figures count up to it.
    tSimTime Horizon = 0;
    // The rows of the per-entity table (null for a model without one): the model opens an
    // entity's row, sets its columns and closes it; the engine gives the rows out in order,
    // keeps them across a checkpoint and gives out at the end those still open.
    EntityRows* Rows = nullptr;

    // The scenario as the model's settings struct, to which its parameters are bound.
    // Raises std::invalid_argument when they are bound to another type.
    template <class Settings>
    [[nodiscard]] Settings SettingsAs() const
    {
        return Values.As<Settings>();
    }
};

// One replication's model, built by the description.
class Replication {
public:
    virtual ~Replication() = default;
    virtual tSimulation& Simulation() = 0;
    // The end of the warm-up: the figures' collectors have started again; a model resets
    // what it counts itself.
    virtual void Restarted() {}
    // The end of the run: records what only the end knows (the engine then gives out the
    // rows still open).
    virtual void Finish() {}
    // What a checkpoint keeps beside the simulation, the figures' collectors and the rows,
    // which the engine keeps: the model's own state outside its simulation, or null for
    // none (the usual case).
    virtual tDummy* State() { return nullptr; }
};

// A record as a model's check sees it, read through the figures' handles; a unit of a
// figure with PerKey from 0.  NaN for a value the record does not have.
struct RecordView {
    const Scenario& Values;
    // The run's length in the model's unit of time (RunSpec::UnitsPerTime).
    double Length = 0.0;
    // What the record keeps of the figure with index Figure.
    std::function<double(std::size_t Figure, FigureField What, std::size_t Unit)> Field;
    // The key the engine gives that field ("in_depot_max_s"), for a check's message.
    std::function<std::string(std::size_t Figure, FigureField What)> FieldKey;

    [[nodiscard]] double Count(CountHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::Count, Unit);
    }
    // A Tally's observations, their sum and their largest.
    [[nodiscard]] double Count(TallyHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::TallyCount, Unit);
    }
    [[nodiscard]] double Sum(TallyHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::TallySum, Unit);
    }
    [[nodiscard]] double Max(TallyHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::TallyMax, Unit);
    }
    // A Level's or a Busy figure's time average, and a Level's largest (with ShowMax).
    [[nodiscard]] double Mean(LevelHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::Mean, Unit);
    }
    [[nodiscard]] double Mean(BusyHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::Mean, Unit);
    }
    [[nodiscard]] double Max(LevelHandle F, std::size_t Unit = 0) const
    {
        return Field(F.Index, FigureField::Max, Unit);
    }
    // The key of a figure's field, as the shard files and the summary name it.
    template <FigureKind Kind>
    [[nodiscard]] std::string Key(FigureHandle<Kind> F, FigureField What) const
    {
        return FieldKey(F.Index, What);
    }
};

// ---- The description -----------------------------------------------------------------

// A file the model itself is read from, apart from the command line's files: what messages
// call it ("the model file") and its name.
struct ModelInput {
    std::string What;
    std::string Path;
};

struct ModelDescription {
    // The program's name in messages ("rendova-batch") and its usage text.
    std::string Program;
    std::string About;
    std::string Examples; // the worked examples of --help, each line indented
    // The summary's title ("Depot"), what its note says of units, and the scenario file's
    // title line.
    std::string Title;
    std::string UnitsNote;
    std::string ScenarioTitle;
    std::string ScenarioNote;

    // Declared through Bindings (experiment/model/Bindings.h).
    std::vector<Parameter> Parameters;
    // Declared through Count, Tally, Level, Busy and CutDraws below.
    std::vector<Figure> Figures;
    ReportTexts Report;
    std::optional<TableSpec> Table;
    RunSpec Run;
    // The files the model is read from (its model file, a net it installs): no output of a
    // run or a merge may replace one.
    std::vector<ModelInput> Inputs;

    // Declares a figure of the summary with its caption for reports ("Arrivals", "time in
    // the depot", "pit"); the declaration takes the rest and gives the figure's handle.
    FigureDeclaration<FigureKind::Count> Count(std::string Name, std::string Caption);
    FigureDeclaration<FigureKind::Tally> Tally(std::string Name, std::string Caption);
    FigureDeclaration<FigureKind::Level> Level(std::string Name, std::string Caption);
    FigureDeclaration<FigureKind::Busy> Busy(std::string Name, std::string Caption);
    // The count of a distribution's negative draws taken as 0 (see Parameter::CutFigure),
    // kept with the records and shown only where a distribution can draw them.
    FigureDeclaration<FigureKind::Count> CutDraws(std::string Name, std::string Caption);

    // Builds a replication of the scenario; the shared generator (or the streams) are set
    // for it.  Raises what the model raises.
    std::function<std::unique_ptr<Replication>(const ReplicationContext&)> Build;

    // The trace: the 4th field of a line "time,receiver_id,code,ENTITY" for a message,
    // empty for none.  Null: lines of three fields.
    std::function<std::optional<std::int64_t>(const tMessageForm&)> TraceEntity;

    // Saving and resuming a replication: the checkpoint's kind and version, a function that
    // registers every class a saved simulation of the model holds, and one that rebuilds
    // the replication around a loaded simulation and the state it kept (taking both over;
    // SimulationOf below casts).  The engine keeps the scenario, the figures' collectors and
    // the rows itself.
    std::string CheckpointKind;
    std::uint32_t CheckpointVersion = 0;
    std::function<void()> RegisterClasses;
    std::function<std::unique_ptr<Replication>(
        std::unique_ptr<tSimulation>, std::unique_ptr<tDummy> State, const ReplicationContext&)>
        Resume;

    // The model's own checks of a replication's record (beyond what the figures' kinds
    // imply), as merge reads it from a shard file: the cause when no run can produce it,
    // else empty.  Null: none.
    std::function<std::string(const RecordView&)> CheckRecord;

private:
    template <FigureKind Kind>
    FigureDeclaration<Kind> declare(std::string Name, std::string Caption);
};

// A loaded simulation as the model's class T, taken over; raises EKarvel "the checkpoint
// holds no WHAT" when it is of another class (Simulation is then left as it was).
template <class T>
[[nodiscard]] std::unique_ptr<T> SimulationOf(std::unique_ptr<tSimulation>& Simulation,
                                              std::string_view What)
{
    auto* simulation = dynamic_cast<T*>(Simulation.get());
    if (!simulation)
        throw EKarvel("the checkpoint holds no " + std::string(What));
    (void)Simulation.release();
    return std::unique_ptr<T>(simulation);
}
