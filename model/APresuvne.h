#pragma once

#include "kernel/Assistant.h"
#include "model/Entity.h"

#include <memory>

class TSimulaciaOpravovne;
class TProcesPosunPresuvne;

// The waiting queue of transfer requests: filled with LastIn, emptied with FirstOut only,
// so requests are served in arrival order (their Priority is not consulted).
class TPrioritnyFront : public tKVLList {
public:
    TPrioritnyFront() noexcept = default;
    using tKVLList::tKVLList;
};

// The transfer table, lent to one locomotive at a time.
class TAgentPresuvne : public tAgent {
public:
    TAgentPresuvne(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    // Stored form: the agent's, then Presuvna and ProcesPosunu (objects).
    explicit TAgentPresuvne(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    std::unique_ptr<TPresuvna> Presuvna;
    // Owned through Assistants.
    TProcesPosunPresuvne* ProcesPosunu = nullptr;
};

// Calls OznamSpravu after every message.
class TManazerPresuvne : public tManager {
public:
    TManazerPresuvne(std::int32_t Id, TAgentPresuvne* Agent);
    // Stored form: the manager's, then Front (a list of depot messages, written in full).
    explicit TManazerPresuvne(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // 1008 reserves the free table and shifts it (answered with 1009) or queues the
    // request; 1010 carries the locomotive (answered with 1011); 1019 frees the table,
    // destroys the message and serves the oldest waiting request.
    void ProcessMessage(tMessageForm*& Msg) override;

    // Transfer requests waiting for the table, oldest first; owns them.
    TPrioritnyFront Front;

private:
    void handle(tMessageForm*& Msg);
};

// Shifts the table at the scenario's time per position (standard: 10 s).  While it
// moves, Pozicia keeps the position it left and takes the target when the move ends.
class TProcesPosunPresuvne : public tContinualAssistant {
public:
    TProcesPosunPresuvne(std::int32_t Id, TAgentPresuvne* Agent);
    // Stored form: the assistant's, then ShiftSeconds (8).
    explicit TProcesPosunPresuvne(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    void ProcessMessage(tMessageForm*& Msg) override;

    // Seconds per position moved.
    double ShiftSeconds;
};
