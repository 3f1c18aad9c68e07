// A model's experiment tool as the experiment tests run it, in process, and the texts of its
// outputs as they read them.
#pragma once

#include "TextFiles.h"

#include "experiment/model/Model.h"
#include "experiment/tool/Tool.h"
#include "random/Generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// What one run of the tool gave: its exit status, standard output and standard error.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs Model's tool with Args from the shared generator's state Seed (program start's is 0).
inline Result RunTool(const ModelDescription& Model, const std::vector<std::string>& Args,
                      std::uint32_t Seed = 0, bool Progress = false)
{
    SetGlobalSeed(Seed);
    std::ostringstream out, err;
    const int status = RunExperiment(Model, Args, out, err, Progress);
    return {status, out.str(), err.str()};
}

inline std::vector<std::string> lines(const std::string& Text)
{
    std::vector<std::string> result;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The comma-separated fields of a line of a table.
inline std::vector<std::string> field(const std::string& Line)
{
    std::vector<std::string> result;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = Line.find(',', start);
        result.push_back(Line.substr(start, comma - start));
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

// The CSV rows of one replication, with the replication column dropped.
inline std::vector<std::string> rowsOf(const std::string& Csv, const std::string& Replication)
{
    std::vector<std::string> result;
    for (const std::string& line : lines(Csv))
        if (line.rfind(Replication + ",", 0) == 0)
            result.push_back(line.substr(Replication.size()));
    return result;
}

// The trace of a whole run from Instant on, as a resumed run writes it.
inline std::string traceAfter(const std::string& Trace, tSimTime Instant)
{
    std::istringstream in(Trace);
    std::string line, kept;
    std::getline(in, line);
    kept = line + '\n'; // "# replication 1"
    while (std::getline(in, line))
        if (std::stoll(line.substr(0, line.find(','))) > Instant)
            kept += line + '\n';
    return kept;
}

// A distribution of Kind with no parameter set yet, and a uniform one.
inline Distribution DistributionOf(DistributionKind Kind)
{
    Distribution d;
    d.Kind = Kind;
    return d;
}

inline Distribution Uniform(double Low, double High)
{
    Distribution d = DistributionOf(DistributionKind::Uniform);
    d.Low = Low;
    d.High = High;
    return d;
}

// Everything one run of the tool gives out, each output written to a file.
struct Outputs {
    int Status;
    std::string Summary, Csv, Trace, Json, Err;
};

// A test with a folder of its own, whose runs of Model's tool write every output there.
class ToolOutputs : public ::testing::Test {
protected:
    ToolOutputs(const ModelDescription& Model, const std::string& Name)
        : model(Model), dir(std::filesystem::path(::testing::TempDir()) /
                            (Name + "_" + std::to_string(::getpid())))
    {
    }
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& Name) const { return (dir / Name).string(); }

    // Runs the tool from program start's generator state with every output to a file.
    Outputs run(std::vector<std::string> Args)
    {
        for (const char* output : {"csv", "trace", "json"})
            Args.insert(Args.end(), {std::string("--") + output, path(output)});
        const Result r = RunTool(model, Args);
        return {r.status,
                without(r.out, "Wall time"),
                slurp(path("csv")),
                slurp(path("trace")),
                without(slurp(path("json")), "wall_time_s"),
                r.err};
    }

    // Runs Args whole, then saved at each of Instants (in model time) and resumed from the
    // file: saving changes no output, and the resumed run gives the whole run's summary,
    // table and JSON, and its trace after the instant.
    void expectResumedAsWhole(const std::vector<std::string>& Args,
                              const std::vector<const char*>& Instants)
    {
        const Outputs whole = run(Args);
        ASSERT_EQ(whole.Status, 0) << whole.Err;
        for (const char* at : Instants) {
            SCOPED_TRACE(testing::PrintToString(Args) + " at " + at);
            std::vector<std::string> args = Args;
            args.insert(args.end(), {"--checkpoint-at", at, "--checkpoint", path("ckpt")});
            const Outputs saving = run(args);
            EXPECT_EQ(saving.Status, 0) << saving.Err;
            EXPECT_EQ(saving.Summary, whole.Summary);
            EXPECT_EQ(saving.Csv, whole.Csv);
            EXPECT_EQ(saving.Trace, whole.Trace);
            EXPECT_EQ(saving.Json, whole.Json);
            EXPECT_FALSE(std::filesystem::exists(path("ckpt.part")));

            const Outputs resumed = run({"--resume", path("ckpt")});
            EXPECT_EQ(resumed.Status, 0) << resumed.Err;
            EXPECT_EQ(resumed.Summary, whole.Summary);
            EXPECT_EQ(resumed.Csv, whole.Csv);
            EXPECT_EQ(resumed.Json, whole.Json);
            const auto instant =
                static_cast<tSimTime>(std::nearbyint(std::stod(at) * model.Run.UnitsPerTime));
            EXPECT_EQ(resumed.Trace, traceAfter(whole.Trace, instant));
        }
    }

    // Resuming File is refused with exit status 2 and the one line "PROGRAM: FILE: Cause",
    // before anything runs or any output is written.
    void expectResumeRefused(const std::string& File, const std::string& Cause)
    {
        SCOPED_TRACE(File);
        std::filesystem::remove(path("csv"));
        const Outputs r = run({"--resume", File});
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Summary, "");
        EXPECT_EQ(r.Err, model.Program + ": " + File + ": " + Cause + "\n");
        EXPECT_EQ(r.Csv, "");
    }

    const ModelDescription& model;
    std::filesystem::path dir;
};
