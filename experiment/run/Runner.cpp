#include "experiment/run/Runner.h"

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace {

// Where a task's result waits for its commit.
struct Place {
    std::atomic<bool> Ready{false};
    ReplicationResult Result;
    std::exception_ptr Error;
};

} // namespace

void Runner::Go(const Run& RunTask, const Commit& CommitTask, std::ostream* Rows,
                std::ostream* Trace, Task& Failed)
{
    if (jobs <= 1) {
        for (const Task& t : tasks) {
            Failed = t;
            CommitTask(t, RunTask(t, Rows, Trace));
        }
        Failed = {};
        return;
    }
    const std::size_t count = tasks.size();
    const std::size_t window = Window(jobs);
    std::vector<Place> ring(window);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> committed{0};
    std::atomic<bool> stop{false};
    auto run = [&](std::size_t K) {
        Place& place = ring[K % window];
        try {
            place.Result = RunTask(tasks[K], nullptr, nullptr);
        } catch (...) {
            place.Error = std::current_exception();
        }
        place.Ready.store(true, std::memory_order_release);
        place.Ready.notify_one();
    };
    auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count)
                return;
            for (std::size_t c = committed.load(); k >= c + window; c = committed.load())
                committed.wait(c);
            if (stop.load())
                return;
            run(k);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j)
        threads.emplace_back(work);
    auto halt = [&] {
        stop.store(true);
        // Frees every thread that waits for the window.
        committed.store(count + window);
        committed.notify_all();
        for (std::thread& t : threads)
            t.join();
    };
    try {
        for (std::size_t c = 0; c < count;) {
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
            const std::exception_ptr error = std::exchange(place.Error, nullptr);
            place.Ready.store(false, std::memory_order_relaxed);
            Failed = tasks[c];
            if (error)
                std::rethrow_exception(error);
            CommitTask(tasks[c], std::move(result));
            committed.store(++c);
            committed.notify_all();
        }
    } catch (...) {
        halt();
        throw;
    }
    halt();
    Failed = {};
}
