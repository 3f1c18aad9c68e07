#pragma once

#include "kernel/Simulation.h"

#include <functional>

// Every message that waits in a simulation, for checks that need to see them all (a loaded
// simulation's, a model's own after a load).

// Calls Visit with each message waiting in Simulation's calendar (in release order), its
// immediate list and each registered manager's mailbox (the managers in creation order),
// and with the calendar or list it waits in.  The calendar is built again on the way: each
// message is taken out and scheduled anew by its Time and CalendarSeq, so that the walk
// also puts right a calendar whose keys were set after its messages went in.  Visit may
// read the messages and raise; it must not move them.
void ForEachWaitingMessage(
    tSimulation& Simulation,
    const std::function<void(tMessageForm& Msg, const tDummy& Where)>& Visit);
