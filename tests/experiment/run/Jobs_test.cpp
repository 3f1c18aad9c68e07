// Replications on several threads: the same outputs whatever the number of threads, and a
// replication that fails on one thread stops the run with nothing that looks finished.

#include "CounterModel.h"

#include "experiment/run/Seeding.h"
#include "experiment/tool/Tool.h"
#include "persistence/Exceptions.h"
#include "random/Generator.h"

#include "TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run(const ModelDescription& Model, const std::vector<std::string>& Args)
{
    SetGlobalSeed(0);
    std::ostringstream out, err;
    const int status = RunExperiment(Model, Args, out, err, false);
    return {status, out.str(), err.str()};
}

std::string temp(const std::string& Name)
{
    return ::testing::TempDir() + "jobs-" + Name;
}

// Every output of a run with Jobs threads, the wall time left out.
std::string outputs(const std::vector<std::string>& Args, int Jobs, const std::string& Tag)
{
    const std::string dir = temp(Tag + "-" + std::to_string(Jobs) + "-");
    std::vector<std::string> args = Args;
    args.insert(args.end(), {"--jobs", std::to_string(Jobs), "--json", dir + "json", "--csv",
                             dir + "csv", "--trace", dir + "trace"});
    const Result r = run(counter::Description(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    return without(r.out, "Wall time") + without(slurp(dir + "json"), "wall_time_s") +
           slurp(dir + "csv") + slurp(dir + "trace");
}

TEST(Jobs, EveryNumberOfThreadsGivesTheSameOutputs)
{
    const std::vector<std::vector<std::string>> experiments = {
        {"--replications", "7", "--sweep", "service.servers=1,2", "--sweep",
         "service.order=fifo,lifo"},
        {"--replications", "9", "--shard", "2/3"},
        {"--replications", "5", "--seeding", "per-replication", "--set", "random.streams=mrg32k3a",
         "--charts"},
    };
    int k = 0;
    for (const auto& args : experiments) {
        SCOPED_TRACE(++k);
        const std::string one = outputs(args, 1, std::to_string(k));
        for (int jobs : {2, 3, 8})
            EXPECT_EQ(outputs(args, jobs, std::to_string(k)), one) << jobs << " threads";
    }
}

TEST(Jobs, ConsecutiveSeedingRunsOnOneThreadAndSaysSo)
{
    const Result one = run(counter::Description(), {"--replications", "4", "--jobs", "1"});
    const Result four = run(counter::Description(), {"--replications", "4", "--jobs", "4"});
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_NE(four.out.find("\nOne thread: with consecutive seeding each replication continues "
                            "the one before it (--seeding per-replication runs them on 4)\n"),
              std::string::npos);
    std::string told = four.out;
    told.erase(told.find("One thread:"),
               told.find('\n', told.find("One thread:")) + 1 - told.find("One thread:"));
    EXPECT_EQ(without(told, "Wall time"), without(one.out, "Wall time"));
}

TEST(Jobs, AReplicationThatFailsStopsTheRunWithNothingFinished)
{
    // The counter, but replication 3 breaks as it is built (known by the state the shared
    // generator starts it from).
    ModelDescription breaking = counter::Description();
    breaking.Build = [build = breaking.Build](const ReplicationContext& Context) {
        if (GlobalSeed == ReplicationSeed(0, 3))
            throw EKarvel("replication three breaks");
        return build(Context);
    };
    const std::string dir = temp("fail-");
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        const Result r = run(breaking, {"--replications", "8", "--seeding", "per-replication",
                                        "--jobs", std::to_string(jobs), "--json", dir + "json",
                                        "--csv", dir + "csv", "--global-seed", "0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "counter: replication 3 failed: replication three breaks\n");
        for (const char* name : {"json", "json.part", "csv", "csv.part"})
            EXPECT_FALSE(std::filesystem::exists(dir + name)) << name;
    }
}

} // namespace
