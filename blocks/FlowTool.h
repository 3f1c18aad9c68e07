#pragma once

#include "blocks/Flow.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A block model's experiment tool: every option of the experiment engine (replications,
// --jobs, streams, scenarios and sweeps, shards and merge, reports, checkpoints and
// resume, progress) for a model built in C++ or read from a model file.

// Model's tool: its main is the model and this call.  A model that cannot run as written is
// refused with one line, "PROGRAM: place: cause", and exit status 2.
int FlowMain(std::shared_ptr<FlowModel> Model, int Argc, char** Argv);

// The tool of a model file: Args are MODEL.toml and then the engine's options (or merge
// and its files), Kinds the program's own kinds of blocks.  A model file that cannot be
// read is refused with "Program: FILE:LINE:COLUMN: cause" and exit status 2; without a
// model file, or with --help alone, the usage.
int RunFlowFile(const std::string& Program, const std::vector<std::string>& Args, std::ostream& Out,
                std::ostream& Err, bool Progress,
                const std::vector<std::shared_ptr<const OwnKind>>& Kinds = {});

// RunFlowFile with the process's arguments and standard streams.
int FlowFileMain(int Argc, char** Argv,
                 const std::vector<std::shared_ptr<const OwnKind>>& Kinds = {});

// The usage of a model file's tool named Program.
[[nodiscard]] std::string FlowFileUsage(const std::string& Program);
