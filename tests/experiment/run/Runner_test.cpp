// The runner on its own: results committed in task order whatever the threads and however
// long each task takes, a failure that stops the run and names its task, and no more tasks
// run ahead of the oldest uncommitted one than the window allows.

#include "experiment/run/Runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<Task> tasks(std::size_t Points, std::int64_t Replications)
{
    std::vector<Task> all;
    for (std::size_t p = 0; p < Points; ++p)
        for (std::int64_t r = 1; r <= Replications; ++r)
            all.push_back({p, r});
    return all;
}

std::string name(const Task& T)
{
    return std::to_string(T.Point) + "/" + std::to_string(T.Replication);
}

// A task's result names it, after a pause of up to Pause microseconds that differs from
// task to task, so that results come ready out of order.
ReplicationResult named(const Task& T, int Pause)
{
    if (Pause > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(
            (T.Replication * 7919 + static_cast<std::int64_t>(T.Point) * 104729) % Pause));
    ReplicationResult result;
    result.Rows = name(T);
    return result;
}

TEST(Runner, CommitsComeInTaskOrderWhateverTheThreads)
{
    const std::vector<Task> all = tasks(3, 40);
    for (unsigned jobs : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(jobs);
        std::ostringstream rows, trace;
        std::atomic<int> withStreams{0};
        std::vector<std::string> committed;
        Task failed{9, 9};
        Runner(all, jobs).Go(
            [&](const Task& T, std::ostream* Rows, std::ostream* Trace) {
                // With one thread the outputs go straight to the streams; with more they wait
                // in the results.
                if (Rows == &rows && Trace == &trace)
                    ++withStreams;
                else
                    EXPECT_TRUE(!Rows && !Trace);
                return named(T, 300);
            },
            [&](const Task& T, ReplicationResult&& R) {
                EXPECT_EQ(R.Rows, name(T));
                committed.push_back(R.Rows);
            },
            &rows, &trace, failed);
        std::vector<std::string> expected;
        for (const Task& t : all)
            expected.push_back(name(t));
        EXPECT_EQ(committed, expected);
        EXPECT_EQ(withStreams.load(), jobs == 1 ? 120 : 0);
        EXPECT_EQ(failed.Replication, 0); // none failed
    }
}

TEST(Runner, AFailureStopsTheRunAtOnceAndNamesItsTask)
{
    const std::vector<Task> all = tasks(2, 30);
    const Task broken{1, 7}; // the 37th
    for (bool inCommit : {false, true})
        for (unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(jobs) + (inCommit ? " jobs, in a commit" : " jobs"));
            std::vector<std::string> committed;
            Task failed;
            std::atomic<bool> stop{false};
            try {
                Runner(all, jobs).Go(
                    [&](const Task& T, std::ostream*, std::ostream*) {
                        if (!inCommit && name(T) == name(broken))
                            throw std::runtime_error("broken " + name(T));
                        return named(T, 200);
                    },
                    [&](const Task& T, ReplicationResult&& R) {
                        if (inCommit && name(T) == name(broken))
                            throw std::runtime_error("broken " + name(T));
                        committed.push_back(R.Rows);
                    },
                    nullptr, nullptr, failed, stop);
                ADD_FAILURE() << "the run ended";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "broken 1/7");
            }
            EXPECT_EQ(name(failed), name(broken));
            EXPECT_TRUE(stop.load() || jobs == 1);
            // What was committed came in order, and nothing after the failed task.
            ASSERT_LE(committed.size(), 36u);
            for (std::size_t k = 0; k < committed.size(); ++k)
                EXPECT_EQ(committed[k], name(all[k]));
        }
}

// A failure among long tasks ends the run within moments: the tasks in flight see the flag
// and end, as a replication's kernel does, instead of running to their end.
TEST(Runner, AFailureAmongLongTasksIsReportedAtOnce)
{
    for (unsigned jobs : {2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> stop{false};
        Task failed;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(Runner(tasks(1, 20), jobs)
                         .Go(
                             [&](const Task& T, std::ostream*, std::ostream*) {
                                 if (T.Replication == 2) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     throw std::runtime_error("broken");
                                 }
                                 // Sixty seconds unless stopped.
                                 for (int i = 0; i < 60000 && !stop.load(); ++i)
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 if (stop.load())
                                     throw std::runtime_error("cancelled");
                                 return ReplicationResult{};
                             },
                             [](const Task&, ReplicationResult&&) {}, nullptr, nullptr, failed,
                             stop),
                     std::runtime_error);
        EXPECT_EQ(failed.Replication, 2);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

// A stop asked from outside (a signal) ends the run with RunStopped, no task named.
TEST(Runner, AStopFromOutsideEndsTheRun)
{
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> stop{false};
        Task failed;
        int committed = 0;
        EXPECT_THROW(Runner(tasks(1, 50), jobs)
                         .Go(
                             [&](const Task& T, std::ostream*, std::ostream*) {
                                 if (T.Replication == 5)
                                     stop.store(true);
                                 if (stop.load())
                                     throw std::runtime_error("cancelled");
                                 return ReplicationResult{};
                             },
                             [&](const Task&, ReplicationResult&&) { ++committed; }, nullptr,
                             nullptr, failed, stop),
                     RunStopped);
        EXPECT_LT(committed, 5);
    }
}

TEST(Runner, NoMoreThanTheWindowRunsAheadOfTheOldestUncommittedTask)
{
    // Commits are slow, so that the threads would run far ahead if they could.
    for (unsigned jobs : {2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::atomic<std::int64_t> started{0};
        std::atomic<std::int64_t> committed{0};
        std::atomic<std::int64_t> mostAhead{0};
        std::int64_t mostHeld = 0; // results ready and not committed, seen at each commit
        std::atomic<std::int64_t> finished{0};
        Task failed;
        Runner(tasks(1, 400), jobs)
            .Go(
                [&](const Task& T, std::ostream*, std::ostream*) {
                    const std::int64_t ahead = ++started - committed.load();
                    std::int64_t most = mostAhead.load();
                    while (ahead > most && !mostAhead.compare_exchange_weak(most, ahead))
                        ;
                    ReplicationResult result = named(T, 50);
                    ++finished;
                    return result;
                },
                [&](const Task&, ReplicationResult&&) {
                    mostHeld = std::max(mostHeld, finished.load() - committed.load());
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    ++committed;
                },
                nullptr, nullptr, failed);
        EXPECT_EQ(committed.load(), 400);
        const auto window = static_cast<std::int64_t>(Runner::Window(jobs));
        EXPECT_LE(mostAhead.load(), window);
        EXPECT_LE(mostHeld, window);
        EXPECT_GT(mostAhead.load(), 1); // the other threads did run ahead
    }
}

} // namespace
