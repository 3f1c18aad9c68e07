#pragma once

#include "kernel/Assistant.h"
#include "random/Distributions.h"

#include <memory>

class TSimulaciaOpravovne;
class TPlanovacPrichodov;

// The depot's boundary with the outside world: arrivals and departures.  It owns every
// locomotive present in the depot.
class TAgentOkolia : public tAgent {
public:
    TAgentOkolia(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation);
    // Stored form: the agent's, then PlanovacPrichodov (object) and ZoznamLoko (a list
    // of locomotives, written in full).
    explicit TAgentOkolia(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // Owned through Assistants.
    TPlanovacPrichodov* PlanovacPrichodov = nullptr;
    // The locomotives present, in order of arrival; owns them.
    tKVLList ZoznamLoko;
};

class TManazerOkolia : public tManager {
public:
    TManazerOkolia(std::int32_t Id, TAgentOkolia* Agent);
    // Stored form: the manager's, then PocetPrichodov (4).
    explicit TManazerOkolia(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // 1002 starts the scheduler; 1003 creates the next locomotive and announces it (1004);
    // 1018 removes and destroys the departed locomotive and the message.
    void ProcessMessage(tMessageForm*& Msg) override;

    // Arrivals so far in this run: the Id of the newest locomotive.
    std::int32_t PocetPrichodov = 0;
};

// Sends a clone of its message (1003) to the environment manager at time 0 and then after
// every gap drawn from the scenario's arrival distribution (standard: exponential, mean
// 700 s).  Its message circulates for the whole run.
class TPlanovacPrichodov : public tContinualAssistant {
public:
    // Creates the scenario's generator and seeds it with RandomBelow(7654321) of the
    // shared generator.
    TPlanovacPrichodov(std::int32_t Id, TAgentOkolia* Agent);
    // Stored form: the assistant's, then Rozdelenie (object) and CutDraws (8).
    explicit TPlanovacPrichodov(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    void ProcessMessage(tMessageForm*& Msg) override;

    std::unique_ptr<tRndm> Rozdelenie;
    // Negative gaps drawn and taken as 0.
    std::int64_t CutDraws = 0;
};
