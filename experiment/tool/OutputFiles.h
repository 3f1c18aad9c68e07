#pragma once

#include "experiment/files/SameFile.h"
#include "experiment/tool/Options.h"

#include <vector>

// The files a run of a model's tool reads and writes, as the checks before the run compare
// them (experiment/files/SameFile.h): no output may be an input or another output.

// The model's own files, the scenario file and the checkpoint to resume.
[[nodiscard]] std::vector<NamedFile> InputsOf(const ModelDescription& Model,
                                              const ExperimentOptions& Options);
// The table, the JSON, the trace, the summary CSV, the checkpoint and the report's folder.
[[nodiscard]] std::vector<NamedFile> OutputsOf(const ExperimentOptions& Options);
// The model's own files, the shard files and, with --csv, the tables beside them.
[[nodiscard]] std::vector<NamedFile> InputsOf(const ModelDescription& Model,
                                              const MergeOptions& Options);
// The JSON, the table and the report's folder.
[[nodiscard]] std::vector<NamedFile> OutputsOf(const MergeOptions& Options);
