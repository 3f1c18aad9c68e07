// Depots on several threads at once: each gives exactly what it gives alone, and a new
// thread starts like a new program.  Built also under ThreadSanitizer (./test.sh --tsan).

#include "kernel/Agent.h"
#include "model/DepotDescription.h"
#include "model/Simulacia.h"
#include "random/Generator.h"
#include "random/Streams.h"

#include "TextFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct Day {
    std::vector<std::tuple<std::int32_t, Milestone, tSimTime>> milestones;
    std::uint32_t seedAfter = 0;
    std::int32_t serialAfter = 0;
    bool operator==(const Day&) const = default;
};

class Recorder : public MilestoneObserver {
public:
    explicit Recorder(Day& Into) : into(Into) {}
    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        into.milestones.emplace_back(Loko.Id, What, Time);
    }

private:
    Day& into;
};

// One day of the standard depot on the calling thread: from the shared generator at Seed
// and a fresh entity counter (where both stand without a seed), under the streams of Kind
// for replication Replication.
Day runDay(std::optional<std::uint32_t> Seed, tStreamKind Kind, std::uint64_t Replication)
{
    if (Seed) {
        SetGlobalSeed(*Seed);
        SetLastEntitySerial(0);
    }
    const tStreamScope streams(Kind, 17, Replication);
    Day day;
    Recorder recorder(day);
    auto depot = std::make_unique<TSimulaciaOpravovne>();
    depot->Milestones = &recorder;
    depot->Run(UnitsPerDay);
    depot.reset();
    day.seedAfter = GlobalSeed;
    day.serialAfter = LastEntitySerial();
    return day;
}

struct Job {
    std::uint32_t seed;
    tStreamKind kind;
    std::uint64_t replication;
};

TEST(DepotThreads, EveryThreadStartsLikeAFreshProgram)
{
    // Three consecutive days, as the standard batch run makes them from program start.
    auto threeDays = [] {
        std::vector<Day> days;
        for (int d = 0; d < 3; ++d)
            days.push_back(runDay(std::nullopt, tStreamKind::Standard, 0));
        return days;
    };
    std::vector<std::vector<Day>> results(3);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r, &threeDays] { r = threeDays(); });
    for (auto& t : threads)
        t.join();

    // The pinned standard day (see WholeDay.GoldenRunFromProgramStart).
    const Day& first = results[0][0];
    int arrived = 0, departed = 0;
    for (const auto& [loko, what, time] : first.milestones) {
        arrived += what == Milestone::Arrived;
        departed += what == Milestone::Departed;
    }
    EXPECT_EQ(arrived, 99);
    EXPECT_EQ(departed, 97);
    EXPECT_NE(results[0][1], first);
    for (const auto& r : results)
        EXPECT_EQ(r, results[0]);
}

TEST(DepotThreads, DaysOnFourThreadsGiveWhatTheyGiveAlone)
{
    std::vector<Job> jobs;
    for (std::uint32_t r = 1; r <= 6; ++r) {
        jobs.push_back({r * 7919u, tStreamKind::Standard, 0});
        jobs.push_back({r * 7919u, tStreamKind::Mrg32k3a, r});
    }
    std::vector<Day> alone;
    for (const Job& j : jobs)
        alone.push_back(runDay(j.seed, j.kind, j.replication));

    constexpr std::size_t threadCount = 4;
    std::vector<Day> together(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = t; k < jobs.size(); k += threadCount)
                together[k] = runDay(jobs[k].seed, jobs[k].kind, jobs[k].replication);
        });
    for (auto& t : threads)
        t.join();
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(alone[k].milestones.empty());
        EXPECT_EQ(together[k], alone[k]);
    }
    // The two sources give different days from the same shared generator state.
    EXPECT_NE(alone[0].milestones, alone[1].milestones);
}

// rendova-batch's replications on threads: every output the same whatever their number.
TEST(DepotThreads, ASweepAndAShardGiveTheSameOutputsOnAnyNumberOfThreads)
{
    const std::string dir = ::testing::TempDir() + "depot-jobs-";
    auto outputs = [&](std::vector<std::string> Args, int Jobs) {
        Args.insert(Args.end(), {"--jobs", std::to_string(Jobs), "--json", dir + "json", "--csv",
                                 dir + "csv", "--trace", dir + "trace"});
        SetGlobalSeed(0);
        std::ostringstream out, err;
        EXPECT_EQ(RunBatch(Args, out, err, false), 0) << err.str();
        return without(out.str(), "Wall time") + without(slurp(dir + "json"), "wall_time_s") +
               slurp(dir + "csv") + slurp(dir + "trace");
    };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--replications", "6", "--sweep", "pits.count=3,4"},
          std::vector<std::string>{"--replications", "7", "--shard", "2/2", "--set",
                                   "random.streams=mrg32k3a"}}) {
        const std::string one = outputs(args, 1);
        for (int jobs : {2, 3, 8})
            EXPECT_EQ(outputs(args, jobs), one) << jobs << " threads";
    }
}

} // namespace
