/*
 * Passes a signal from handler to run through file-wide atomics: the handler records its number in
 * received and raises the flag watched points to. StopOnSignals fills all that the handler reads
 * before installing it. This state is one per process, so only one StopOnSignals may live at a
 * time.
 */
#include "experiment/tool/Signals.h"

#include "persistence/FileOutput.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constinit std::atomic<int> received{0};
constinit std::atomic<std::atomic<bool>*> watched{nullptr};
// The line a second signal writes, made before any signal can come.
constinit char lastWords[2][256] = {};
constinit std::size_t lastWordsSize[2] = {};
struct sigaction before[2];
constinit std::atomic<bool> atOnce{false};

constexpr int handled[2] = {SIGINT, SIGTERM};

int indexOf(int Signal) noexcept
{
    return Signal == SIGINT ? 0 : 1;
}

void onSignal(int Signal)
{
    int none = 0;
    // The exchange succeeds only from 0, so StopSignal keeps the first signal: after SIGINT then
    // SIGTERM it still gives SIGINT, while the exit status is 143.
    if (received.compare_exchange_strong(none, Signal) && !atOnce.load()) {
        if (std::atomic<bool>* flag = watched.load())
            flag->store(true);
        return;
    }
    RemoveTemporariesNow();
    const int i = indexOf(Signal);
    (void)!::write(STDERR_FILENO, lastWords[i], lastWordsSize[i]);
    ::_exit(128 + Signal);
}

} // namespace

StopOnSignals::StopOnSignals(const std::string& Program, bool AtOnce)
{
    atOnce.store(AtOnce);
    for (int i = 0; i < 2; ++i) {
        const std::string line =
            Program + ": stopped by " + SignalName(handled[i]) + "; nothing written\n";
        // A line over 256 bytes loses its end; write takes the size, so no terminating null is
        // needed.
        lastWordsSize[i] = std::min(line.size(), sizeof lastWords[i]);
        std::memcpy(lastWords[i], line.data(), lastWordsSize[i]);
    }
    received.store(0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on, so that no write or wait of the run fails for it.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(handled[i], &action, &before[i]);
}

StopOnSignals::~StopOnSignals()
{
    for (int i = 0; i < 2; ++i)
        ::sigaction(handled[i], &before[i], nullptr);
}

int StopSignal() noexcept
{
    return received.load();
}

std::string SignalName(int Signal)
{
    if (Signal == SIGINT)
        return "SIGINT";
    if (Signal == SIGTERM)
        return "SIGTERM";
    return "signal " + std::to_string(Signal);
}

SignalWatch::SignalWatch(std::atomic<bool>& Flag) noexcept
{
    watched.store(&Flag);
    // Read after watched is set: a signal before that store is found here, a later one reaches
    // Flag through the handler.
    if (received.load() != 0)
        Flag.store(true);
}

SignalWatch::~SignalWatch()
{
    watched.store(nullptr);
}
