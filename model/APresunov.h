#pragma once

#include "kernel/Assistant.h"

class TSimulaciaOpravovne;
class TProcesPohybu;

// Moves a locomotive along one leg of its route under its own power (40 s a leg).
class TAgentPresunov : public tAgent {
public:
    TAgentPresunov(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);

    // Owned through Assistants.
    TProcesPohybu* ProcesPohybu = nullptr;
};

class TManazerPresunov : public tManager {
public:
    TManazerPresunov(std::int32_t Id, TAgentPresunov* Agent);

    // 1012 starts the movement process; its finish is answered with 1013.
    void ProcessMessage(tMessageForm*& Msg) override;
};

// One leg: 200 pixels at 5 pixels per second, towards the pits on legs 1 and 2 and back
// on legs 3 and 4.  Calls OznamSpravu after every message.
class TProcesPohybu : public tContinualAssistant {
public:
    TProcesPohybu(std::int32_t Id, TAgentPresunov* Agent);

    void ProcessMessage(tMessageForm*& Msg) override;

private:
    void handle(tMessageForm* Msg);
};
