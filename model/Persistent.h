#pragma once

#include "model/Scenario.h"
#include "persistence/ObjectStream.h"

class TSimulaciaOpravovne;

// The depot's classes in object streams, so that a running depot can be saved whole and
// resumed (checkpoint/SavedSimulation.h).

// Registers every class of the depot's objects under its own name: the simulation, the
// six agents with their managers and assistants (the repair shop's net-driven one too),
// TSprava, TLoko, TPresuvna, tServisnaJama and TPrioritnyFront, after the net classes
// (RegisterNetComponentClasses).  With RegisterCheckpointClasses, all that a saved depot
// holds; a second call changes nothing.
void RegisterDepotClasses();

// A saved depot keeps no scenario of its own (the experiment engine keeps it beside): raises
// EKarvel unless Depot is the depot Scenario builds, in its pits, its repair shop, its legs,
// shifts and preparations and the distributions its generators draw from.
void RequireBuiltFrom(const TSimulaciaOpravovne& Depot, const DepotScenario& Scenario);
