#pragma once

#include "persistence/Dummy.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tAgent;
class tSimComponent;

// One code of the yellow pages and the agents that serve it, in registration order,
// without duplicates.
class tService {
public:
    explicit tService(std::int32_t Code) : Code(Code) {}

    void AddAgent(tAgent* Agent);

    std::int32_t Code;
    std::vector<tAgent*> Agents;
};

// Code-to-agent directory: at most one service per code, in order of first registration.
class tYellowPages {
public:
    [[nodiscard]] tService* FindService(std::int32_t Code) const;
    void Register(std::int32_t Code, tAgent* Agent);
    // The first agent registered for Code.  Raises "No service for message with code "
    // <code> " is registered!" when nothing was registered for it, and "No serving agent
    // for service with message code " <code> " is registered!" when its list is empty.
    [[nodiscard]] tAgent* ServingAgent(std::int32_t Code) const;

    std::vector<std::unique_ptr<tService>> Services;
};

// One entry of the simulation's name registry.
class tAddrStr : public tDummy {
public:
    tAddrStr() = default;
    tAddrStr(tSimComponent* Component, std::string Name, std::int32_t Value)
        : Component(Component), Name(std::move(Name)), Value(Value)
    {
    }
    // Reads Name, Component and Value.
    explicit tAddrStr(tKVLStream& Stream);

    void Store(tKVLStream& Stream) const override;

    tSimComponent* Component = nullptr;
    std::string Name;
    std::int32_t Value = 0;
};
