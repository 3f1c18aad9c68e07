#pragma once

#include "experiment/run/Replication.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

// The replications of an experiment on every core: tasks run on a few threads at once and
// are committed one by one in task order, so that every output is the same whatever the
// number of threads, and memory stays flat whatever the number of tasks.

// One replication to run or resume.
struct Task {
    std::size_t Point = 0; // from 0
    std::int64_t Replication = 0;
};

// The end of a run that was asked to stop from outside (Stop set by another than the
// runner): no task failed.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("the run was stopped") {}
};

// Runs the tasks on Jobs threads (this one and Jobs - 1 others) and hands each result to
// Commit in task order, as soon as every earlier one was committed.  With one thread, Rows
// and Trace receive the outputs as the run gives them out.  A task that fails stops the
// run at once: the runner sets Stop, which the tasks' simulations read
// (tMessageManager::Cancel), so that the tasks in flight end within moments, and the
// error passes on once the threads have stopped, with Failed set to the task that failed
// first.  Stop set from outside (a signal) ends the run so too, raising RunStopped.
//
// The threads take tasks in order and may run at most Window(Jobs) tasks ahead of the
// oldest one not committed; each result goes to the task's place in a ring of that size.
// This thread commits every result that is ready, in order, between tasks of its own, and
// takes a task only while the window has room, so it seldom waits and the others seldom
// wait for it.  Nothing is locked but the record of the first failure: a task's number is
// taken by one atomic step, and a thread sleeps only while its place or the window is not
// ready.  Run is called on any of the threads; Commit only on this one.
class Runner {
public:
    using Run =
        std::function<ReplicationResult(const Task&, std::ostream* Rows, std::ostream* Trace)>;
    using Commit = std::function<void(const Task&, ReplicationResult&&)>;

    Runner(std::vector<Task> Tasks, unsigned Jobs) : tasks(std::move(Tasks)), jobs(Jobs) {}

    // How many tasks Jobs threads may run ahead of the oldest one not committed: the most
    // results held at once.
    [[nodiscard]] static constexpr std::size_t Window(unsigned Jobs) noexcept
    {
        return 4 * static_cast<std::size_t>(Jobs);
    }

    void Go(const Run& RunTask, const Commit& CommitTask, std::ostream* Rows, std::ostream* Trace,
            Task& Failed, std::atomic<bool>& Stop);
    // The same with a flag of its own.
    void Go(const Run& RunTask, const Commit& CommitTask, std::ostream* Rows, std::ostream* Trace,
            Task& Failed);

private:
    std::vector<Task> tasks;
    unsigned jobs;
};
