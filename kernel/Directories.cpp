#include "kernel/Directories.h"

#include "persistence/Exceptions.h"

#include <algorithm>

void tService::AddAgent(tAgent* Agent)
{
    if (std::find(Agents.begin(), Agents.end(), Agent) == Agents.end())
        Agents.push_back(Agent);
}

tService* tYellowPages::FindService(std::int32_t Code) const
{
    for (const auto& service : Services)
        if (service->Code == Code)
            return service.get();
    return nullptr;
}

void tYellowPages::Register(std::int32_t Code, tAgent* Agent)
{
    if (tService* service = FindService(Code)) {
        service->AddAgent(Agent);
        return;
    }
    auto service = std::make_unique<tService>(Code);
    service->AddAgent(Agent);
    Services.push_back(std::move(service));
}

tAgent* tYellowPages::ServingAgent(std::int32_t Code) const
{
    const tService* service = FindService(Code);
    if (!service)
        throw EKarvel("No service for message with code " + std::to_string(Code) +
                      " is registered!");
    if (service->Agents.empty())
        throw EKarvel("No serving agent for service with message code " + std::to_string(Code) +
                      " is registered!");
    return service->Agents.front();
}
