#pragma once

#include "kernel/Agent.h"

class TSimulaciaOpravovne;

// The boss agent: hands every new locomotive to the repair shop and, when the repair
// shop answers that it has left, tells the environment to remove it.
class TAgentModelu : public tAgent {
public:
    TAgentModelu(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    explicit TAgentModelu(tKVLStream& Stream) : tAgent(Stream) {}
};

class TManazerModelu : public tManager {
public:
    TManazerModelu(std::int32_t Id, TAgentModelu* Agent);
    explicit TManazerModelu(tKVLStream& Stream) : tManager(Stream) {}

    // 1001 starts the arrivals (1002 to the environment), 1004 requests the repair shop
    // (1005), 1014 sends the departure (1018) routed by code.  Other codes are ignored.
    void ProcessMessage(tMessageForm*& Msg) override;
};
