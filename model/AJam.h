#pragma once

#include "kernel/Assistant.h"
#include "model/Entity.h"
#include "random/Distributions.h"

#include <cstdint>
#include <memory>

class TSimulaciaOpravovne;
class TProcesOpravy;
class TProcesPripravy;

// The four service pits.  A pit request that finds no free pit waits in Cakajuce; a
// released pit goes to the longest-waiting request.
class TAgentServisnychJam : public tAgent {
public:
    TAgentServisnychJam(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    ~TAgentServisnychJam() override;

    // Number of pit requests waiting.  Walks the queue.
    std::int32_t PocetCakajucich() const noexcept { return Cakajuce.Count(); }

    // Jamy[i] has Id i and is shown as pit i+1.
    TServisneJamy Jamy;
    // Owned through Assistants.
    TProcesOpravy* ProcesOpravy = nullptr;
    TProcesPripravy* ProcesPripravy = nullptr;
    // Pit requests (1006) waiting for a free pit, oldest first; owns them.
    tKVLList Cakajuce;
};

// Registered as "ManagerServisnychJam".  Calls OznamSpravu after every message.
class TManazerServisnychJam : public tManager {
public:
    TManazerServisnychJam(std::int32_t Id, TAgentServisnychJam* Agent);

    // 1006 assigns the lowest free pit (1007) or queues the request; 1015 runs the
    // preparation and then the repair, answered with 1016; 1020 frees the pit or hands it
    // to the oldest waiting request, and destroys the message.
    void ProcessMessage(tMessageForm*& Msg) override;

private:
    void handle(tMessageForm*& Msg);
};

// Registered as "ProcesOpravy".  Repairs for an exponential time, mean 1000 s.
class TProcesOpravy : public tContinualAssistant {
public:
    // Seeds its generator with RandomBelow(1234567) of the shared generator.
    TProcesOpravy(std::int32_t Id, TAgentServisnychJam* Agent);

    void ProcessMessage(tMessageForm*& Msg) override;

    std::unique_ptr<tExponential> Rozdelenie;
};

// Registered as "ProcesPripravy".  Prepares for exactly 500 s.
class TProcesPripravy : public tContinualAssistant {
public:
    TProcesPripravy(std::int32_t Id, TAgentServisnychJam* Agent);

    void ProcessMessage(tMessageForm*& Msg) override;
};
