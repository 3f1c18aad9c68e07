// A front end's watch on an experiment in a thread of its own: each replication committed
// and the summary told on that thread, the outputs unchanged by watching, and Cancel from
// another thread ending the run with nothing written under its names.

#include "CounterModel.h"

#include "TextFiles.h"
#include "experiment/results/Summary.h"
#include "experiment/tool/Tool.h"
#include "random/Generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace {

struct Ran {
    int Status = -1;
    std::string Out, Err;
};

Ran runIn(const std::vector<std::string>& Args, ExperimentWatch* Watch)
{
    Ran r;
    std::thread worker([&] {
        std::ostringstream out, err;
        r.Status = RunExperiment(counter::Description(), Args, out, err, false, Watch);
        r.Out = out.str();
        r.Err = err.str();
    });
    worker.join();
    return r;
}

TEST(ExperimentWatch, ToldOfEachReplicationAndTheSummaryOnTheExperimentsThread)
{
    const std::string json = ::testing::TempDir() + "watch.json";
    const std::vector<std::string> args{"--replications", "5", "--sweep", "service.servers=1,2",
                                        "--jobs",         "3", "--json",  json};
    ExperimentWatch watch;
    std::vector<std::int64_t> done;
    std::thread::id progressThread, finishedThread;
    std::size_t points = 0;
    watch.Progress = [&](std::int64_t Done, std::int64_t Total) {
        EXPECT_EQ(Total, 10);
        done.push_back(Done);
        progressThread = std::this_thread::get_id();
    };
    watch.Finished = [&](const ExperimentSummary& Summary) {
        points = Summary.Points.size();
        finishedThread = std::this_thread::get_id();
    };
    const Ran watched = runIn(args, &watch);
    ASSERT_EQ(watched.Status, 0) << watched.Err;
    const std::string watchedJson = slurp(json);
    EXPECT_EQ(done, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(points, 2u);
    EXPECT_NE(progressThread, std::this_thread::get_id());
    EXPECT_EQ(progressThread, finishedThread);
    const Ran plain = runIn(args, nullptr);
    ASSERT_EQ(plain.Status, 0);
    EXPECT_EQ(without(watchedJson, "wall_time_s"), without(slurp(json), "wall_time_s"));
    EXPECT_EQ(without(watched.Out, "Wall time"), without(plain.Out, "Wall time"));
}

TEST(ExperimentWatch, CancelFromAnotherThreadLeavesNoOutput)
{
    const std::string json = ::testing::TempDir() + "cancelled.json";
    std::filesystem::remove(json);
    for (const char* jobs : {"1", "4"}) {
        ExperimentWatch watch;
        watch.Progress = [&](std::int64_t Done, std::int64_t) {
            if (Done == 3)
                std::thread([&] { watch.Cancel.store(true); }).join();
        };
        const Ran r = runIn({"--replications", "100000", "--seeding", "per-replication", "--jobs",
                             jobs, "--json", json},
                            &watch);
        EXPECT_EQ(r.Status, 1) << jobs;
        EXPECT_EQ(r.Err, "counter: " + std::string(CancelledText) + "\n") << jobs;
        EXPECT_FALSE(std::filesystem::exists(json)) << jobs;
        EXPECT_FALSE(std::filesystem::exists(json + ".part")) << jobs;
    }
}

} // namespace
