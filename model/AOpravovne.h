#pragma once

#include "kernel/Agent.h"
#include "petri/Components.h"

#include <string>

class TSimulaciaOpravovne;

// The repair shop: drives each locomotive through its four legs by requests to the moves,
// pits and transfer table agents, its children, and answers the boss agent at the end.
class TAgentOpravovne : public tAgent {
public:
    // Its manager is a TManazerOpravovne, or a TManazerOpravovneSiet when the depot's
    // scenario asks for the net.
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

// The same manager as a net: RepairShopNetFile() with the routines RepairShopPrograms()
// for the locomotive's milestones, its state and the table's target position.  Calls
// OznamSpravu after every message.  Its net's names are those RegisterRepairShopNetNames
// enters, and its routines'.
class TManazerOpravovneSiet : public tNetManager {
public:
    TManazerOpravovneSiet(std::int32_t Id, TAgentOpravovne* Agent);
    // Loaded, its routines are set again; its names came with the simulation.
    explicit TManazerOpravovneSiet(tKVLStream& Stream);

    void ProcessMessage(tMessageForm*& Msg) override;
};

// The routines of the repair shop's net, in their registered order.
[[nodiscard]] tNetPrograms RepairShopPrograms() noexcept;

// Enters the names the repair shop's net refers to: the three agents it sends to and the
// message codes it sets, each with its agent or code as the value.
void RegisterRepairShopNetNames(TSimulaciaOpravovne& Depot);

// The repair shop's net file: share/rendova/nets/repair-shop.net beside the folder of the
// running program (bin/), where the build tree and an installed depot both keep it.
[[nodiscard]] std::string RepairShopNetFile();
