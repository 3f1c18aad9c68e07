#include "experiment/tool/OutputFiles.h"

#include "experiment/results/ReportPage.h"
#include "experiment/shards/Merge.h"

namespace {

NamedFile reportFolder(const std::string& Dir)
{
    return {"--report", Dir, IsReportFile};
}

std::vector<NamedFile> modelInputs(const ModelDescription& Model)
{
    std::vector<NamedFile> inputs;
    for (const ModelInput& input : Model.Inputs)
        inputs.push_back({input.What, input.Path, {}});
    return inputs;
}

} // namespace

std::vector<NamedFile> InputsOf(const ModelDescription& Model, const ExperimentOptions& Options)
{
    std::vector<NamedFile> inputs = modelInputs(Model);
    inputs.push_back({"the --scenario file", Options.Scenario.File, {}});
    inputs.push_back({"the --resume file", Options.ResumePath, {}});
    return inputs;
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

std::vector<NamedFile> InputsOf(const ModelDescription& Model, const MergeOptions& Options)
{
    std::vector<NamedFile> inputs = modelInputs(Model);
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
