#pragma once

#include "kernel/Agent.h"
#include "kernel/Simulation.h"

#include <initializer_list>
#include <string_view>
#include <typeinfo>
#include <utility>

// The shape a model's loaded simulation must have, as its AfterLoad checks it: the agents
// its constructor builds, each with the manager and assistants of its own.  A file may hold
// any objects of registered classes in any arrangement; these refuse the ones the model's
// handlers could not run.

// Raises EKarvel "NAME has another manager than its own" unless Agent's manager is of the
// class Manager exactly, and "NAME has other assistants than its own" unless its assistants
// are Assistants, in order (a null among them is never its own).
void RequireComponents(const tAgent& Agent, const std::type_info& Manager,
                       std::initializer_list<const tDummy*> Assistants, std::string_view Name);

// Raises EKarvel Cause unless Simulation's agents are Agents in order, each under the parent
// beside it (null for the boss) and none of them null.
void RequireAgents(const tSimulation& Simulation,
                   std::initializer_list<std::pair<const tAgent*, const tAgent*>> Agents,
                   std::string_view Cause);
