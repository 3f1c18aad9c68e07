#pragma once

#include "kernel/Assistant.h"
#include "model/Entity.h"
#include "random/Distributions.h"

#include <cstdint>
#include <memory>

class TSimulaciaOpravovne;
class TSprava;
class TProcesOpravy;
class TProcesPripravy;

// The scenario's service pits (standard: four).  A pit request that finds no free pit waits in
// Cakajuce; a released pit goes to the longest-waiting request.
class TAgentServisnychJam : public tAgent {
public:
    TAgentServisnychJam(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    // Stored form: the agent's, then the number of pits (4) and each pit (object),
    // ProcesOpravy and ProcesPripravy (objects) and Cakajuce (a list of depot messages,
    // written in full).
    explicit TAgentServisnychJam(tKVLStream& Stream);
    ~TAgentServisnychJam() override;
    void Store(tKVLStream& Stream) const override;

    // Number of pit requests waiting, from a counter of its own (Cakajuce's 16-bit Count
    // wraps and walks the queue).  Constant time.
    std::int64_t PocetCakajucich() const noexcept { return waitingCount; }
    // Appends Request to Cakajuce, which owns it from then on, and counts it.
    void Zarad(TSprava* Request);
    // Takes the oldest waiting request out of Cakajuce; null when none waits.
    [[nodiscard]] std::unique_ptr<TSprava> VyberNajstarsiu() noexcept;

    // Jamy[i] has Id i and is shown as pit i+1.
    TServisneJamy Jamy;
    // Owned through Assistants.
    TProcesOpravy* ProcesOpravy = nullptr;
    TProcesPripravy* ProcesPripravy = nullptr;
    // Pit requests (1006) waiting for a free pit, oldest first; owns them.  Changed only
    // through Zarad and VyberNajstarsiu, which keep PocetCakajucich.
    tKVLList Cakajuce;

private:
    std::int64_t waitingCount = 0;
};

// Registered as "ManagerServisnychJam".  Calls OznamSpravu after every message.
class TManazerServisnychJam : public tManager {
public:
    TManazerServisnychJam(std::int32_t Id, TAgentServisnychJam* Agent);
    // Loaded, it is in the name registry already (the simulation's stored form has it).
    explicit TManazerServisnychJam(tKVLStream& Stream) : tManager(Stream) {}

    // 1006 assigns the lowest free pit (1007) or queues the request; 1015 runs the
    // preparation and then the repair, answered with 1016; 1020 frees the pit or hands it
    // to the oldest waiting request, and destroys the message.
    void ProcessMessage(tMessageForm*& Msg) override;

private:
    void handle(tMessageForm*& Msg);
};

// Registered as "ProcesOpravy".  Repairs for a time drawn from the scenario's repair
// distribution (standard: exponential, mean 1000 s).
class TProcesOpravy : public tContinualAssistant {
public:
    // Creates the scenario's generator and seeds it with RandomBelow(1234567) of the
    // shared generator.
    TProcesOpravy(std::int32_t Id, TAgentServisnychJam* Agent);
    // Stored form: the assistant's, then Rozdelenie (object) and CutDraws (8).
    explicit TProcesOpravy(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    void ProcessMessage(tMessageForm*& Msg) override;

    std::unique_ptr<tRndm> Rozdelenie;
    // Negative repair times drawn and taken as 0.
    std::int64_t CutDraws = 0;
};

// Registered as "ProcesPripravy".  Prepares for the scenario's fixed time (standard:
// 500 s).
class TProcesPripravy : public tContinualAssistant {
public:
    TProcesPripravy(std::int32_t Id, TAgentServisnychJam* Agent);
    // Stored form: the assistant's, then PreparationUnits (8).
    explicit TProcesPripravy(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    void ProcessMessage(tMessageForm*& Msg) override;

    // The preparation time in time units.
    tSimTime PreparationUnits;
};
