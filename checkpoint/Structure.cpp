#include "checkpoint/Structure.h"

#include "persistence/Exceptions.h"

#include <string>

void RequireComponents(const tAgent& Agent, const std::type_info& Manager,
                       std::initializer_list<const tDummy*> Assistants, std::string_view Name)
{
    if (!Agent.Manager || typeid(*Agent.Manager) != Manager)
        throw EKarvel(std::string(Name) + " has another manager than its own");
    const tBase* a = Agent.Assistants.First();
    for (const tDummy* expected : Assistants) {
        if (!expected || a != expected)
            throw EKarvel(std::string(Name) + " has other assistants than its own");
        a = a->NextItem();
    }
    if (a)
        throw EKarvel(std::string(Name) + " has other assistants than its own");
}

void RequireAgents(const tSimulation& Simulation,
                   std::initializer_list<std::pair<const tAgent*, const tAgent*>> Agents,
                   std::string_view Cause)
{
    const tBase* listed = Simulation.AgentList.First();
    for (const auto& [agent, parent] : Agents) {
        if (!agent || listed != agent || agent->Parent != parent)
            throw EKarvel(std::string(Cause));
        listed = listed->NextItem();
    }
    if (listed)
        throw EKarvel(std::string(Cause));
}
