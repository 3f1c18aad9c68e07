#include "experiment/tool/OutputFiles.h"

#include "experiment/results/ReportPage.h"
#include "experiment/shards/Merge.h"

namespace {

NamedFile reportFolder(const std::string& Dir)
{
    return {"--report", Dir, IsReportFile};
}

} // namespace

std::vector<NamedFile> InputsOf(const ExperimentOptions& Options)
{
    return {{"the --scenario file", Options.Scenario.File, {}},
            {"the --resume file", Options.ResumePath, {}}};
}

std::vector<NamedFile> OutputsOf(const ExperimentOptions& Options)
{
    return {{"--csv", Options.CsvPath, {}},
            {"--json", Options.JsonPath, {}},
            {"--trace", Options.TracePath, {}},
            {"--summary-csv", Options.SummaryCsvPath, {}},
            {"--checkpoint", Options.CheckpointPath, {}},
            reportFolder(Options.ReportDir)};
}

std::vector<NamedFile> InputsOf(const MergeOptions& Options)
{
    std::vector<NamedFile> inputs;
    for (const std::string& file : Options.Files) {
        inputs.push_back({"the shard file", file, {}});
        if (!Options.CsvPath.empty())
            inputs.push_back({"the shard table", ShardCsvPath(file), {}});
    }
    return inputs;
}

std::vector<NamedFile> OutputsOf(const MergeOptions& Options)
{
    return {{"--json", Options.JsonPath, {}},
            {"--csv", Options.CsvPath, {}},
            reportFolder(Options.ReportDir)};
}
