#pragma once

#include "blocks/Flow.h"

// What makes a block model one that runs as written, checked once when it is read or
// described: completes each block's settings with the defaults of those it does not give
// (so that every one is a scenario key), and refuses with FlowError, naming the place and
// the block: an unknown kind's settings or a missing one, a route to no block or to one
// that takes no entities, a block no route reaches, a queue that does not lead to a seize
// or a server, a resource seized and never released (or entities that can leave holding
// it), a loop that can go round without time passing, an attribute that is used but never
// set, a condition or an expression that does not read.  A delay or a server on a loop must
// let time pass: its durations' draws must move the clock.
void CompleteFlowModel(FlowModel& Model);

// Whether Name can name a block, a type or an attribute: a letter, then letters, digits
// and '_'.
[[nodiscard]] bool IsFlowName(std::string_view Name) noexcept;
