// A small model of its own for the engine's tests: customers come to a counter at gaps of
// a distribution and are served by one of its servers (an exponential time plus an extra
// from a table), in order of arrival or the latest first; the others wait in the
// counter's queue.  Its description has parameters of every type and figures of every
// kind, a table of customers, a trace, and replications that can be saved and resumed.
#pragma once

#include "experiment/model/Model.h"

#include <string>
#include <vector>

namespace counter {

// What a counter is built from: its parameters are bound to these members, whose
// initialisers are their defaults.
struct CounterSettings {
    Distribution Arrivals = Exponential(5.0);
    double ServiceTime = 3.0;
    std::int32_t Servers = 2;
    std::string Order = "fifo";
    std::vector<double> Extra = {0.0};
};

// The description.
[[nodiscard]] const ModelDescription& Description();

} // namespace counter
