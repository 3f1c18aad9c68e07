#pragma once

#include "kernel/Assistant.h"

class TSimulaciaOpravovne;
class TProcesPohybu;

// Moves a locomotive along one leg of its route under its own power (the scenario's time
// a leg; standard: 40 s).
class TAgentPresunov : public tAgent {
public:
    TAgentPresunov(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    // Stored form: the agent's, then ProcesPohybu (object).
    explicit TAgentPresunov(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // Owned through Assistants.
    TProcesPohybu* ProcesPohybu = nullptr;
};

class TManazerPresunov : public tManager {
public:
    TManazerPresunov(std::int32_t Id, TAgentPresunov* Agent);
    explicit TManazerPresunov(tKVLStream& Stream) : tManager(Stream) {}

    // 1012 starts the movement process; its finish is answered with 1013.
    void ProcessMessage(tMessageForm*& Msg) override;
};

// One leg: 200 pixels on the picture in the scenario's leg time, towards the pits on legs
// 1 and 2 and back on legs 3 and 4.  Calls OznamSpravu after every message.
class TProcesPohybu : public tContinualAssistant {
public:
    TProcesPohybu(std::int32_t Id, TAgentPresunov* Agent);
    // Stored form: the assistant's, then LegSeconds (8).
    explicit TProcesPohybu(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    void ProcessMessage(tMessageForm*& Msg) override;

    // Seconds a leg takes.
    double LegSeconds;

private:
    void handle(tMessageForm* Msg);
};
