#pragma once

#include "experiment/model/Model.h"

#include <ostream>
#include <string>
#include <vector>

// A model's experiment tool: every option of scenarios, sweeps, seeding, replications on
// every core, shards and merge, tables, traces, checkpoints, reports and progress, for
// the model its description describes.  A model's main is its description and
// ExperimentMain.

// Parses Args (without the program name), runs the replications and writes the outputs;
// Args starting with "merge" merge shard files instead.  Out stands for standard output;
// errors and the progress bar (only when Progress is set) go to Err.  Returns the exit
// status: 0 done, 1 a replication failed or an output could not be written, 2 a bad
// command line, scenario or input file.
int RunExperiment(const ModelDescription& Model, const std::vector<std::string>& Args,
                  std::ostream& Out, std::ostream& Err, bool Progress);

// RunExperiment with the process's arguments and standard streams, the progress bar when
// standard error is a terminal.
int ExperimentMain(const ModelDescription& Model, int Argc, char** Argv);

// How many CPUs this process may use (its affinity mask, which Slurm and containers set),
// at least 1.
[[nodiscard]] unsigned UsableCpus() noexcept;
