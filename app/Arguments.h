#pragma once

// The window program's command line, read without the window: rendova [--scenario FILE]
// [--set KEY=VALUE]... [--model-window], the same scenario options and checks as
// rendova-batch.

#include "experiment/model/Question.h"
#include "model/Scenario.h"

#include <optional>
#include <string>
#include <vector>

struct WindowArguments {
    DepotScenario Scenario;
    // The --scenario file; empty for none.
    std::string File;
    // The question asked with the scenario (the file's [objective] and [service_levels]),
    // for the experiments.
    Question Asked;
    // --model-window: the depot in the window every model gets, instead of the depot window.
    bool ModelWindow = false;
    // Set when the program is to end at once with this status: 0 after --help (Message
    // is the usage), 2 for a bad command line or scenario (Message is the one-line error).
    std::optional<int> Exit;
    std::string Message;
};

class Scenario;

// Why the window's Start cannot run Values (the window draws from the standard generator),
// or empty.
[[nodiscard]] std::string WindowRefusal(const Scenario& Values);

// Reads Args (after the program name, with the window toolkit's own options removed).
[[nodiscard]] WindowArguments ParseWindowArguments(const std::vector<std::string>& Args);
