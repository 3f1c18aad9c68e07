#pragma once

#include "experiment/model/Model.h"
#include "experiment/results/Summary.h"
#include "experiment/run/Seeding.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/shards/Shard.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Where a program's scenario comes from: --scenario FILE and --set KEY=VALUE (repeatable).
struct ScenarioArguments {
    // Empty for none.
    std::string File;
    std::vector<std::string> Sets;
};

// Adds --scenario and --set to a command line.
void AddScenarioOptions(CLI::App& App, ScenarioArguments& Into);

// The --set ones as overrides, in their order.
[[nodiscard]] std::vector<ScenarioOverride> SetOverrides(const ScenarioArguments& Arguments);

// Reads the file and applies the overrides (with Extra after the --set ones); raises
// ScenarioError.
[[nodiscard]] Scenario ResolveScenario(const ParameterList& Parameters,
                                       const ScenarioArguments& Arguments,
                                       const std::vector<ScenarioOverride>& Extra = {});

// The command line of a model's experiment tool.
struct ExperimentOptions {
    // The run option's value (--days, --length), and --warm-up's.
    double Length = 1.0;
    double WarmUp = 0.0;
    std::int64_t Replications = 1;
    // Set into the shared generator before the first replication; unset leaves it at its
    // program-start value.
    std::optional<std::uint32_t> GlobalSeed;
    // Empty for none; "-" for standard output.
    std::string CsvPath;
    std::string JsonPath;
    std::string TracePath;
    // Empty for none.
    std::string ReportDir;
    // Keep the chart figures in the JSON (and the shard file), for a report drawn later.
    bool Charts = false;
    ScenarioArguments Scenario;
    bool PrintScenario = false;
    // KEY=V1,V2,... each (see experiment/Sweep.h).
    std::vector<std::string> Sweeps;
    // Unset: consecutive without a sweep, per replication with one.
    std::optional<Seeding> Mode;
    // A checkpoint of the one replication at model time CheckpointAt, written to
    // CheckpointPath: both set or neither.
    std::optional<double> CheckpointAt;
    std::string CheckpointPath;
    // A checkpoint to run on to its end, with the length, seed and scenario it holds.
    std::string ResumePath;
    // Only this shard's block of the replications, at every point.
    std::optional<ShardSpec> Shard;
    // Threads for the replications; unset: the CPUs this process may use.
    std::optional<std::int64_t> Jobs;
    // The most messages a replication holds at once (tSimulation::MaxMessagesAlive).
    std::int64_t MaxMessages = DefaultMaxMessagesAlive;

    // The question beside the scenario: an objective ("minimise EXPR", over the file's).
    std::string Objective;
    // The best point of the sweep by the objective, with its indifference zone (the
    // objective's unit) and confidence (per cent); unset: the scenario's, else 95%.
    bool SelectBest = false;
    std::optional<double> Indifference;
    std::optional<double> Confidence;
    // Replications added until each FIGURE=HALF-WIDTH[%] is met, in batches of Batch
    // (unset: --replications), at most MaxReplications at a point (unset: 1000).
    std::vector<PrecisionTarget> Precision;
    std::vector<std::string> PrecisionTexts; // as given, each checked by ParsePrecision
    std::optional<std::int64_t> Batch;
    std::optional<std::int64_t> MaxReplications;
    // A pilot run that suggests the warm-up for this figure (a tally's or a level's name, or
    // its mean's key).
    std::string SuggestWarmUp;
    // One row per point and figure, for a spreadsheet; empty for none, "-" for standard
    // output.
    std::string SummaryCsvPath;
    bool Help = false;
};

// The most replications at a point of a selection or a run to a precision, unless
// --max-replications says otherwise.
constexpr std::int64_t DefaultMostReplications = 1000;
// The first stage of a selection, unless --replications says otherwise.
constexpr std::int64_t DefaultFirstStage = 10;

// "FIGURE=5%" (relative) or "FIGURE=0.5" (absolute, in the figure's unit); nullopt for
// anything else (a half-width that is not a number above 0).
[[nodiscard]] std::optional<PrecisionTarget> ParsePrecision(const std::string& Text);

// The most threads --jobs takes.
constexpr std::int64_t MaxJobs = 1024;

// A bad command line; what() is the one-line message naming the option or value.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The usage text printed by --help and after an error, with the model's worked examples.
[[nodiscard]] std::string UsageText(const ModelDescription& Model);

// Parses the arguments after the program name.  Options take their value as the next
// argument or after '=' (--days=3); a repeated option keeps its last value, except --set,
// and --sweep, which add one each time.  Raises UsageError for an unknown option, a missing
// or bad value, a stray argument, more than one output sent to standard output,
// consecutive seeding with a sweep or a shard, more shards than replications, a shard
// without --json or with --report, a checkpoint without its instant or file, of more than
// one replication or at or after the end of the run, a checkpoint of a model that cannot
// be saved, and --resume with an option that the checkpoint decides or with --report.
[[nodiscard]] ExperimentOptions ParseOptions(const ModelDescription& Model,
                                             const std::vector<std::string>& Args);

// The command line of merge.
struct MergeOptions {
    // Empty for none; "-" for standard output.
    std::string JsonPath;
    std::string CsvPath;
    std::string ReportDir;
    std::vector<std::string> Files;
    bool Help = false;
};

// The usage text of merge, with a worked example.
[[nodiscard]] std::string MergeUsageText(const ModelDescription& Model);

// Parses the arguments after "merge", as ParseOptions does.  Raises UsageError also
// without a file and when both outputs go to standard output.
[[nodiscard]] MergeOptions ParseMergeOptions(const ModelDescription& Model,
                                             const std::vector<std::string>& Args);
