#include "experiment/run/Runner.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Where a task's result waits for its commit; Ready also when the task failed or was
// skipped, as the run stops then.
struct Place {
    std::atomic<bool> Ready{false};
    ReplicationResult Result;
};

// The first task that failed and its error.
struct FirstFailure {
    std::mutex Mutex;
    std::exception_ptr Error;
    Task Of;
};

} // namespace

void Runner::Go(const Run& RunTask, const Commit& CommitTask, std::ostream* Rows,
                std::ostream* Trace, Task& Failed)
{
    std::atomic<bool> stop{false};
    Go(RunTask, CommitTask, Rows, Trace, Failed, stop);
}

void Runner::Go(const Run& RunTask, const Commit& CommitTask, std::ostream* Rows,
                std::ostream* Trace, Task& Failed, std::atomic<bool>& Stop)
{
    if (jobs <= 1) {
        for (const Task& t : tasks) {
            if (Stop.load())
                throw RunStopped();
            Failed = t;
            ReplicationResult result;
            try {
                result = RunTask(t, Rows, Trace);
            } catch (...) {
                if (Stop.load())
                    throw RunStopped();
                throw;
            }
            CommitTask(t, std::move(result));
        }
        Failed = {};
        return;
    }
    const std::size_t count = tasks.size();
    const std::size_t window = Window(jobs);
    std::vector<Place> ring(window);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> committed{0};
    FirstFailure first;
    auto ready = [&](Place& P) {
        P.Ready.store(true, std::memory_order_release);
        P.Ready.notify_one();
    };
    auto run = [&](std::size_t K) {
        Place& place = ring[K % window];
        try {
            if (!Stop.load())
                place.Result = RunTask(tasks[K], nullptr, nullptr);
        } catch (...) {
            // The first failure stops the others; what they raise then is their cancellation.
            const std::lock_guard lock(first.Mutex);
            if (!Stop.load()) {
                first.Error = std::current_exception();
                first.Of = tasks[K];
                Stop.store(true);
            }
        }
        ready(place);
    };
    auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count)
                return;
            for (std::size_t c = committed.load(); k >= c + window && !Stop.load();
                 c = committed.load())
                committed.wait(c);
            if (Stop.load()) {
                ready(ring[k % window]);
                return;
            }
            run(k);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j)
        threads.emplace_back(work);
    auto halt = [&](bool Early) {
        if (Early) {
            Stop.store(true);
            // Frees every thread that waits for the window.
            committed.store(count + window);
            committed.notify_all();
        }
        for (std::thread& t : threads)
            t.join();
    };
    try {
        for (std::size_t c = 0; c < count;) {
            if (Stop.load())
                break;
            Place& place = ring[c % window];
            if (!place.Ready.load(std::memory_order_acquire)) {
                // A task of this thread's own while the window has room, else a wait.
                std::size_t k = next.load();
                while (k < count && k < c + window && !next.compare_exchange_weak(k, k + 1))
                    ;
                if (k < count && k < c + window)
                    run(k);
                else
                    place.Ready.wait(false, std::memory_order_acquire);
                continue;
            }
            ReplicationResult result = std::move(place.Result);
            place.Ready.store(false, std::memory_order_relaxed);
            if (Stop.load())
                break;
            Failed = tasks[c];
            CommitTask(tasks[c], std::move(result));
            committed.store(++c);
            committed.notify_all();
        }
    } catch (...) {
        halt(true);
        throw;
    }
    const bool stopped = Stop.load();
    halt(stopped);
    if (first.Error) {
        Failed = first.Of;
        std::rethrow_exception(first.Error);
    }
    if (stopped)
        throw RunStopped();
    Failed = {};
}
