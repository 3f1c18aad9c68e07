// Block models as the block tests run them: a model file written to a temporary folder and
// its tool run in process, or a model built in C++ described to the engine.
#pragma once

#include "ToolRuns.h"

#include "blocks/Description.h"
#include "blocks/FlowTool.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A file of the test's own in the temporary folder.
inline std::string TestFile(const std::string& Name)
{
    const std::string dir = ::testing::TempDir() + "blocks-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(dir);
    return dir + Name;
}

// The tool of the model file Toml with Args after it.
inline Result RunFlow(const std::string& Toml, const std::vector<std::string>& Args,
                      const std::vector<std::shared_ptr<const OwnKind>>& Kinds = {})
{
    const std::string path = TestFile("model.toml");
    std::ofstream(path) << Toml;
    std::vector<std::string> args{path};
    args.insert(args.end(), Args.begin(), Args.end());
    SetGlobalSeed(0);
    std::ostringstream out, err;
    const int status = RunFlowFile("rendova-flow", args, out, err, false, Kinds);
    return {status, out.str(), err.str()};
}

// The summary JSON of a run that writes it to standard output, without its wall time.
inline nlohmann::json SummaryOf(const Result& Run)
{
    EXPECT_EQ(Run.status, 0) << Run.err;
    nlohmann::json j = nlohmann::json::parse(Run.out);
    j.erase("wall_time_s");
    return j;
}

// The M/M/3 queue of examples/blocks/mm3.toml.
inline const char* MM3Toml = R"([model]
title = "M/M/3 queue"
time_unit = "minute"
length = 100000
warm_up = 1000

[arrivals]
kind = "source"
gap = { distribution = "exponential", mean = 0.4166666666666667 }
to = "desk"

[desk]
kind = "server"
capacity = 3
duration = { distribution = "exponential", mean = 1 }
to = "out"

[out]
kind = "sink"
)";
