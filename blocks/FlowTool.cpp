#include "blocks/FlowTool.h"

#include "blocks/Description.h"
#include "blocks/ModelFile.h"
#include "experiment/files/Text.h"
#include "experiment/tool/Signals.h"
#include "experiment/tool/Tool.h"

#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

int run(std::shared_ptr<FlowModel> Model, const std::vector<std::string>& Args, std::ostream& Out,
        std::ostream& Err, bool Progress)
{
    const std::string program = Model->Program;
    ModelDescription description;
    try {
        description = DescribeFlow(std::move(Model));
    } catch (const FlowError& e) {
        Err << program << ": " << e.what() << '\n';
        return 2;
    }
    return RunExperiment(description, Args, Out, Err, Progress);
}

} // namespace

int FlowMain(std::shared_ptr<FlowModel> Model, int Argc, char** Argv)
{
    std::ios::sync_with_stdio(false);
    const std::string program = Model->Program;
    ModelDescription description;
    try {
        description = DescribeFlow(std::move(Model));
    } catch (const FlowError& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return 2;
    }
    return ExperimentMain(description, Argc, Argv);
}

std::string FlowFileUsage(const std::string& Program)
{
    return "Usage: " + Program + " MODEL.toml [OPTIONS]\n" + "       " + Program +
           " MODEL.toml merge [OPTIONS] FILES...\n" + "       " + Program +
           " --draw MODEL.toml PICTURE.svg\n" + "       " + Program +
           " --window MODEL.toml [--scenario FILE] [--set KEY=VALUE]...\n\n"
           "Runs replications of the block model in MODEL.toml with every option of the\n"
           "experiment engine: each block's settings are scenario keys (BLOCK.SETTING) and\n"
           "each block's figures are in the summary.  '" +
           Program +
           " MODEL.toml --help'\n"
           "lists the options and the model's keys.  --draw draws the model's blocks and\n"
           "routes with Graphviz, in the format PICTURE's extension names; --window opens\n"
           "the model's window: its scenario as a form, the run with its controls, live\n"
           "figures and charts, and experiments with their summary.\n\n"
           "Example: " +
           Program + " examples/blocks/mm3.toml --replications 10 --sweep desk.capacity=3,4\n";
}

int RunFlowFile(const std::string& Program, const std::vector<std::string>& Args, std::ostream& Out,
                std::ostream& Err, bool Progress,
                const std::vector<std::shared_ptr<const OwnKind>>& Kinds)
{
    if (Args.empty()) {
        Err << Program << ": no model file; see " << Program << " --help\n";
        return 2;
    }
    if (Args.front() == "--help" || Args.front() == "-h") {
        Out << FlowFileUsage(Program);
        return 0;
    }
    if (Args.front().starts_with("-")) {
        Err << Program << ": the model file comes first, not '" << Printable(Args.front())
            << "'; see " << Program << " --help\n";
        return 2;
    }
    std::shared_ptr<FlowModel> model;
    try {
        model = ReadFlowModelFile(Args.front(), Kinds);
    } catch (const FlowError& e) {
        Err << Program << ": " << e.what() << '\n';
        return 2;
    }
    model->Program = Program;
    return run(std::move(model), {Args.begin() + 1, Args.end()}, Out, Err, Progress);
}

int FlowFileMain(int Argc, char** Argv, const std::vector<std::shared_ptr<const OwnKind>>& Kinds)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(Argv + 1, Argv + Argc);
    const std::string program =
        Argc > 0 ? std::filesystem::path(Argv[0]).filename().string() : "rendova-flow";
    const StopOnSignals signals(program);
    return RunFlowFile(program, args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, Kinds);
}
