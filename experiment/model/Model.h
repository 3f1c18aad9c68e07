#pragma once

#include "experiment/model/Distribution.h"
#include "kernel/Collectors.h"
#include "kernel/Simulation.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// How a model describes itself to the experiment engine: what it takes (parameters), what
// one replication yields (figures, and optionally a table with a row per entity and a
// trace of deliveries), how long a replication runs, and how to build, run, save and
// resume one.  The engine does everything around it: scenario files and --set, sweeps,
// seeding, replications, shards and merge, summaries with t intervals, files, progress.
//
// The engine never names anything of a model: every text it shows about the model comes
// from the description.

class Scenario;
class FigureSet;
class tKVLStream;

// ---- Parameters ----------------------------------------------------------------------

enum class ParameterType : std::uint8_t {
    Number,       // a double within Bounds
    Integer,      // an integer within Bounds
    Text,         // one of Choices
    Array,        // numbers, each within Bounds
    Distribution, // one of the framework's families, with its parameters (a whole table)
};

// Where a number may lie: from Low (excluded when LowOpen) to High.
struct Bounds {
    double Low = 0.0;
    bool LowOpen = false;
    double High = std::numeric_limits<double>::max();
};

// A value of a scenario key as a file holds it: numbers of a Number or of an array are
// doubles, an Integer's an integer.
using ScenarioValue = std::variant<std::int64_t, double, std::string, std::vector<double>>;

// One parameter of a model.  Keys are "table.key"; a distribution takes a whole table,
// whose key "distribution" names the family and whose other keys are its parameters
// (mean, phases, shape, scale, sigma, shape1, shape2, low, high, values, cum_prob, those
// of time with TimeSuffix added: mean_s).
struct Parameter {
    std::string Key; // "moves.leg_s"; for a distribution its table, "arrivals"
    ParameterType Type = ParameterType::Number;
    ScenarioValue Default;              // all but a distribution
    ::Distribution DefaultDistribution; // a distribution
    Bounds Range;                       // Number, Integer, Array
    std::vector<std::string> Choices;   // Text
    std::string Unit;                   // shown in --help: "s"
    std::string Help;                   // one line
    // A distribution's time parameters: the suffix of their keys and their largest value.
    std::string TimeSuffix;
    double MaxTime = 1e9;
    // A distribution of gaps that must move the clock: refused when fewer than one draw
    // in a hundred would reach half a time unit (UnitsPerTime time units make one unit of
    // the distribution's values).
    bool MustAdvance = false;
    double UnitsPerTime = 1.0;
    // Shown in the JSON and in the summary's "Scenario:" line only when not the default
    // (a choice of how a run is computed rather than of what is modelled).
    bool Quiet = false;
    // A distribution whose negative draws a model takes as 0 and counts: the figure that
    // counts them (a Count figure) and what the summary calls one and several such draws.
    std::string CutFigure;
    std::string CutNoun;
    std::string CutNouns;
    // A rule that ties this key to others, checked once every key is read: what is wrong
    // when Values break it, said after the key ("must be below ..."), else empty.  The
    // refusal names where the last given of Key and RuleKeys came from.  Null: none.
    std::function<std::string(const Scenario& Values)> Rule;
    std::vector<std::string> RuleKeys;
};

[[nodiscard]] Parameter NumberParameter(std::string Key, double Default, Bounds Range,
                                        std::string Unit, std::string Help);
[[nodiscard]] Parameter IntegerParameter(std::string Key, std::int64_t Default, Bounds Range,
                                         std::string Help);
[[nodiscard]] Parameter TextParameter(std::string Key, std::string Default,
                                      std::vector<std::string> Choices, std::string Help);
[[nodiscard]] Parameter ArrayParameter(std::string Key, std::vector<double> Default, Bounds Range,
                                       std::string Unit, std::string Help);
[[nodiscard]] Parameter DistributionParameter(std::string Table, ::Distribution Default,
                                              std::string TimeSuffix, std::string Help);

// ---- Figures -------------------------------------------------------------------------

enum class FigureKind : std::uint8_t {
    Count, // an integer per replication: NAME
    Tally, // observations (tTally): NAME_mean_UNIT and NAME_max_UNIT
    Level, // a value over time (tLevel): NAME_mean_UNIT and, with ShowMax, NAME_max_UNIT
    Busy,  // a share of time busy (a tLevel of 0 and 1): NAME_util
};

enum class FigureRole : std::uint8_t {
    Summary,   // a figure of the summary, the JSON, the shard files
    CutDraws,  // a Count of a distribution's negative draws taken as 0 (Parameter::CutFigure):
               // kept with the records, shown only where the distribution can draw them
    ChartOnly, // collected for the report's charts only; not a record
};

// One figure of a replication.  Its keys in the summary and JSON are made from Name and
// UnitSuffix as FigureKind says; a figure with PerKey is one figure per unit of that
// integer parameter, numbered from 1: NAME1_util, NAME2_util, ...
struct Figure {
    std::string Name;
    FigureKind Kind = FigureKind::Count;
    FigureRole Role = FigureRole::Summary;
    // Added to the keys of means and maxima: "s" gives in_depot_mean_s.
    std::string UnitSuffix;
    // The unit as a reader sees it: "s", "locomotives".
    std::string Unit;
    // Digits after the point in the summary's per-replication table (its mean gets two more).
    int Decimals = 0;
    // Shown on a sweep's one line per point (for a Tally or Level: its mean).
    bool Headline = false;
    // A Level: whether its maximum is a figure too.
    bool ShowMax = false;
    // One figure per unit of this Integer parameter; empty for one figure.
    std::string PerKey;
    // For reports: what one value is ("time in the depot", "the transfer table", "pit"),
    // and for a Tally its observations ("departed locomotives").
    std::string Caption;
    std::string Observed;
    // The report's charts: a Tally's histogram (bins of FirstWidth, doubled as needed), a
    // Level's means per slot of SlotLength time units over a period of SlotPeriod.
    double HistogramWidth = 0.0; // 0: none
    tSimTime SlotLength = 0;     // 0: none
    tSimTime SlotPeriod = 0;
    // The file name of its histogram chart in a report ("time-in-depot": letters, digits,
    // '-', '_' and '.'); empty: Name with '-' for '_'.
    std::string ChartName;
};

// The texts of the report's charts that belong to the model as a whole.
struct ReportTexts {
    std::string Title;          // the page's: "Rendova: depot report"
    std::string BusyTitle;      // every Busy figure as bars: "Busy share of each pit and of ..."
    std::string BusyAxis;       // "Pit or transfer table"
    std::string ProfileTitle;   // every Level with slots: "Locomotives over the day: ..."
    std::string ProfileAxis;    // its value axis: "Locomotives (count)"
    std::string SlotAxis;       // its time axis: "Time of day (h)"
    double SlotAxisUnits = 1.0; // time units per unit of that axis
    // The file names of the Busy figures' chart and of the slot chart in a report.
    std::string BusyChart = "busy";
    std::string ProfileChart = "profiles";
};

// ---- The table of entities and the trace ----------------------------------------------

// One column of the per-entity table (after "replication").  Values are integers;
// optional ones are empty where the run ended first.
struct TableColumn {
    enum class Kind : std::uint8_t {
        Id,   // 1, 2, 3 ... in order within a replication
        Time, // time units, from 0 to the end of the run, never before the time columns left of it
        Integer, // from 1 to the value of UpToKey
    };
    std::string Name;
    Kind Type = Kind::Time;
    bool Optional = false;
    std::string UpToKey;
    // The number of rows where this column is set equals this figure (a Count, or a
    // Tally's count) of the replication (in a run without a warm-up, whose table and
    // figures cover the same time); empty for no such rule.
    std::string CountedBy;
};

struct TableSpec {
    // What the rows are, for --help: "per-locomotive table".
    std::string What;
    std::vector<TableColumn> Columns;
    // Every replication (without a warm-up) has as many rows as this Count figure.
    std::string RowsCountedBy;
};

using TableRow = std::vector<std::optional<std::int64_t>>;
using RowSink = std::function<void(const TableRow&)>;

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
    // The collectors of the figures, one per figure of the description.
    FigureSet& Figures;
    // The run's length (after any warm-up), in time units; figures count up to it.
    tSimTime Horizon = 0;
    // Receives each entity's row once it is final; may be empty.
    RowSink Rows;
};

// One replication's model, built by the description.
class Replication {
public:
    virtual ~Replication() = default;
    virtual tSimulation& Simulation() = 0;
    // The end of the warm-up: the figures' collectors have started again; a model resets
    // what it counts itself.
    virtual void Restarted() {}
    // The end of the run: records what only the end knows and gives out the rows still
    // open.
    virtual void Finish() {}
    // What a checkpoint keeps beside the simulation (the model's own progress: open rows,
    // the state it compares against); null for nothing.  The figures' collectors are kept
    // by the engine.
    virtual tDummy* Progress() { return nullptr; }
    // While Keep is set, the rows given out are also kept, for a checkpoint: a resumed
    // replication gives them out again (ReplayRows) before it goes on.
    virtual void KeepRows(bool Keep) { (void)Keep; }
    virtual void ReplayRows() {}
};

// A replication's record as a model's check sees it.
struct RecordView {
    const Scenario& Values;
    // The run's length in the model's unit of time (RunSpec::UnitsPerTime).
    double Length = 0.0;
    // The value of a stored field ("arrivals", "in_depot_max_s"; a unit of an array field
    // from 0); NaN for none.
    std::function<double(std::string_view Key, std::size_t Unit)> Field;
};

// ---- The description -----------------------------------------------------------------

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

    std::vector<Parameter> Parameters;
    std::vector<Figure> Figures;
    ReportTexts Report;
    std::optional<TableSpec> Table;
    RunSpec Run;

    // Builds a replication of the scenario; the shared generator (or the streams) are set
    // for it.  Raises what the model raises.
    std::function<std::unique_ptr<Replication>(const ReplicationContext&)> Build;

    // The trace: the 4th field of a line "time,receiver_id,code,ENTITY" for a message,
    // empty for none.  Null: lines of three fields.
    std::function<std::optional<std::int64_t>(const tMessageForm&)> TraceEntity;

    // Saving and resuming a replication: the checkpoint's kind and version, a function that
    // registers every class a saved simulation of the model holds, and one that rebuilds
    // the replication around a loaded simulation and its progress (taking both over).
    std::string CheckpointKind;
    std::uint32_t CheckpointVersion = 0;
    std::function<void()> RegisterClasses;
    std::function<std::unique_ptr<Replication>(
        std::unique_ptr<tSimulation>, std::unique_ptr<tDummy> Progress, const ReplicationContext&)>
        Resume;

    // The model's own checks of a replication's record (beyond what the figures' kinds
    // imply), as merge reads it from a shard file: the cause when no run can produce it,
    // else empty.  Null: none.
    std::function<std::string(const RecordView&)> CheckRecord;
};
