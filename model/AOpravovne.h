#pragma once

#include "kernel/Agent.h"

class TSimulaciaOpravovne;

// The repair shop: drives each locomotive through its four legs by requests to the moves,
// pits and transfer table agents, its children, and answers the boss agent at the end.
class TAgentOpravovne : public tAgent {
public:
    TAgentOpravovne(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    explicit TAgentOpravovne(tKVLStream& Stream) : tAgent(Stream) {}
};

// Keeps no state between messages: the passage is in the message (Jama, Pozicia) and the
// locomotive (Presun, Stav).  Calls OznamSpravu after every message.
class TManazerOpravovne : public tManager {
public:
    TManazerOpravovne(std::int32_t Id, TAgentOpravovne* Agent);
    explicit TManazerOpravovne(tKVLStream& Stream) : tManager(Stream) {}

    void ProcessMessage(tMessageForm*& Msg) override;

private:
    void handle(tMessageForm* Msg);
    void legDone(tMessageForm* Msg);
};
