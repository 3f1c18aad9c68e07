#pragma once

#include <atomic>
#include <string>

// SIGINT and SIGTERM (what Ctrl-C and a cluster's scheduler send) end a model's tool
// cleanly: the first asks the running experiment to stop, which then removes its
// temporaries, says "stopped by SIGTERM; nothing written" and exits with 128 + the
// signal (130, 143); a second ends the process at once, after removing the temporaries
// (RemoveTemporariesNow) and saying so.  The handlers only set flags, remove files and
// write one line: all async-signal-safe.

class StopOnSignals {
public:
    // Installs the handlers of SIGINT and SIGTERM for Program (named in the line of a
    // second signal).  AtOnce: a program with no run to stop ends at the first signal as
    // at a second.
    explicit StopOnSignals(const std::string& Program, bool AtOnce = false);
    // Puts back the handlers there were before.
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// The signal that asked to stop since the handlers were installed, or 0.
[[nodiscard]] int StopSignal() noexcept;

// "SIGINT", "SIGTERM", else "signal N".
[[nodiscard]] std::string SignalName(int Signal);

// While it lives, a signal that asks to stop sets Flag (also one that came before).  One
// at a time.
class SignalWatch {
public:
    explicit SignalWatch(std::atomic<bool>& Flag) noexcept;
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
};
