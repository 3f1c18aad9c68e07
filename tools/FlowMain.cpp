// rendova-flow MODEL.toml [OPTIONS]: replications of a block model read from a model file,
// with every option of the experiment engine.  rendova-flow --draw MODEL.toml PICTURE.svg
// draws its blocks and routes through Graphviz instead, and rendova-flow --window MODEL.toml
// [--scenario FILE] [--set KEY=VALUE]... opens the model's window (the window every model
// gets from its description) with the picture of its blocks.

#include "blocks/Description.h"
#include "blocks/Drawing.h"
#include "blocks/FlowTool.h"
#include "blocks/ModelFile.h"
#include "experiment/files/Text.h"
#include "experiment/tool/Signals.h"
#include "flowwindow/BlocksPicture.h"
#include "tools/DrawDot.h"
#include "window/Window.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* program = "rendova-flow";

int draw(const std::string& File, const std::string& Picture)
{
    std::error_code same;
    if (std::filesystem::equivalent(File, Picture, same)) {
        std::cerr << program << ": --draw: the picture '" << PrintablePath(Picture)
                  << "' is the model file it draws\n";
        return 2;
    }
    std::shared_ptr<FlowModel> model;
    try {
        model = ReadFlowModelFile(File);
    } catch (const FlowError& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return 2;
    }
    if (const std::string failure = DrawDot(FlowDot(*model), File, Picture); !failure.empty()) {
        std::cerr << program << ": " << failure << '\n';
        return 1;
    }
    std::cout << Picture << ": the blocks of " << File << ", " << model->Blocks.size()
              << " blocks\n";
    return 0;
}

// The window of the model in File; Argv[0] and what follows the model file are the window's
// command line.
int window(const std::string& File, int Argc, char** Argv)
{
    ModelDescription description;
    std::shared_ptr<const FlowModel> blocks;
    try {
        auto model = ReadFlowModelFile(File);
        model->Program = program;
        blocks = model;
        description = DescribeFlow(std::move(model));
    } catch (const FlowError& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return 2;
    }
    std::vector<char*> args{Argv[0]};
    args.insert(args.end(), Argv + 3, Argv + Argc);
    args.push_back(nullptr);
    return WindowMain(description, static_cast<int>(args.size()) - 1, args.data(),
                      {[blocks] { return std::make_unique<BlocksPicture>(blocks); }});
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--window") {
        if (args.size() < 2) {
            std::cerr << program << ": --window needs MODEL.toml; see " << program << " --help\n";
            return 2;
        }
        return window(args[1], argc, argv);
    }
    if (!args.empty() && args.front() == "--draw") {
        if (args.size() != 3) {
            std::cerr << program << ": --draw needs MODEL.toml and PICTURE.svg; see " << program
                      << " --help\n";
            return 2;
        }
        // Nothing to stop but one drawing: a signal removes the picture's temporary and ends
        // it.
        const StopOnSignals signals(program, true);
        return draw(args[1], args[2]);
    }
    return FlowFileMain(argc, argv);
}
