// A small model of its own for the engine's tests: customers come to a counter at gaps of
// a distribution and are served by one of its servers (an exponential time plus an extra
// from a table), in order of arrival or the latest first; the others wait in the
// counter's queue.  Its description has parameters of every type and figures of every
// kind, a table of customers, a trace, and replications that can be saved and resumed.
#pragma once

#include "experiment/model/Model.h"

#include <memory>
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

// What a replication records into: the handles of the figures and the table's columns.
struct CounterFigures {
    CountHandle Customers, Served, CutGaps;
    TallyHandle Wait;
    LevelHandle Queue, InShop;
    BusyHandle Server;
    ColumnHandle Arrived, Started, Left;
};

// The description and its handles.
[[nodiscard]] const ModelDescription& Description();
[[nodiscard]] const CounterFigures& Figures();

// A counter's simulation as a replication builds it (for tests that save one by hand).
[[nodiscard]] std::unique_ptr<tSimulation> NewSimulation(const CounterSettings& Settings);

// The same counter run by the day: its run is whole days (--days, no warm-up), its time a
// second, for the tests of a run of that shape.
[[nodiscard]] const ModelDescription& DailyDescription();

} // namespace counter
