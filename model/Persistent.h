#pragma once

#include "model/Scenario.h"
#include "persistence/ObjectStream.h"

// The depot's classes in object streams, so that a running depot can be saved whole and
// resumed (checkpoint/SavedSimulation.h).

// Registers every class of the depot's objects under its own name: the simulation, the
// six agents with their managers and assistants (the repair shop's net-driven one too),
// TSprava, TLoko, TPresuvna, tServisnaJama and TPrioritnyFront, after the net classes
// (RegisterNetComponentClasses).  With RegisterCheckpointClasses, all that a saved depot
// holds; a second call changes nothing.
void RegisterDepotClasses();

// A scenario in a stream: for each distribution its Kind (1), Mean (8), Phases (4),
// Shape, Scale, Sigma, Shape1, Shape2, Low, High (8 each), Values and CumProb (a
// count (4), then the values (8 each)); the arrival distribution, PreparationS (8), the
// repair distribution, LegS, ShiftS (8 each) and PitCount (4).
void StoreScenario(tKVLStream& Stream, const DepotScenario& Scenario);
// Refuses an unknown distribution kind.
[[nodiscard]] DepotScenario LoadScenario(tKVLStream& Stream);
