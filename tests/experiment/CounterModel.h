// A small model of its own for the engine's tests: customers come to a counter at gaps of
// a distribution and are served by one of its servers (an exponential time plus an extra
// from a table), in order of arrival or the latest first; the others wait in the
// counter's queue.  Its description has parameters of every type and figures of every
// kind, a table of customers, a trace, and replications that can be saved and resumed.
#pragma once

#include "experiment/model/Model.h"

namespace counter {

// The description.
[[nodiscard]] const ModelDescription& Description();

// The customers a replication served, from its record (for tests that break the model).
inline constexpr const char* ServedFigure = "served";

} // namespace counter
