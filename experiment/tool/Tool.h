#pragma once

#include "experiment/model/Model.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct ExperimentSummary;

// A model's experiment tool: every option of scenarios, sweeps, seeding, replications on
// every core, shards and merge, tables, traces, checkpoints, reports and progress, for
// the model its description describes.  A model's main is its description and
// ExperimentMain.

// Parses Args (without the program name), runs the replications and writes the outputs;
// Args starting with "merge" merge shard files instead.  Out stands for standard output;
// errors and the progress bar (only when Progress is set) go to Err.  Returns the exit
// status: 0 done, 1 a replication failed or an output could not be written, 2 a bad
// command line, scenario or input file.
//
// Watch, when given, is a front end's hold on the run (a window that runs it in a thread of
// its own): told of each replication committed and of the summary, and able to cancel it.
struct ExperimentWatch {
    // On the experiment's thread, after each replication is committed: how many are, of
    // how many are planned so far (a selection of the best point and a run to a precision
    // plan more as they go).
    std::function<void(std::int64_t Done, std::int64_t Total)> Progress;
    // On the experiment's thread, once the outputs are written and before the report is
    // drawn.
    std::function<void(const ExperimentSummary&)> Finished;
    // Set from any thread: no replication starts after it, those running are not
    // committed, and the run ends with exit status 1 and CancelledText (no output is left
    // under its name).
    std::atomic<bool> Cancel{false};
};

// What the tool says after its name when a watch cancelled the run.
inline constexpr std::string_view CancelledText = "cancelled: no output written";

int RunExperiment(const ModelDescription& Model, const std::vector<std::string>& Args,
                  std::ostream& Out, std::ostream& Err, bool Progress,
                  ExperimentWatch* Watch = nullptr);

// RunExperiment with the process's arguments and standard streams, the progress bar when
// standard error is a terminal.
int ExperimentMain(const ModelDescription& Model, int Argc, char** Argv);

// How many CPUs this process may use (its affinity mask, which Slurm and containers set),
// at least 1.
[[nodiscard]] unsigned UsableCpus() noexcept;
