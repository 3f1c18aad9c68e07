#pragma once

// The hold model, shared by the kernel's benchmark and the peers benchmark: N continual
// assistants under one manager, each holding its own message for an exponential duration
// (HoldDurations) and holding it again whenever it comes back.

#include "HoldDurations.h"

#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "kernel/Simulation.h"

#include <cstdint>

class HoldManager : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*&) override {}
};

class HoldAssistant : public tContinualAssistant {
public:
    HoldAssistant(std::int32_t Id, tAgent* Agent, HoldDurations& Durations, std::int64_t& Handled)
        : tContinualAssistant(Id, "", Agent), durations(Durations), handled(Handled)
    {
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        ++handled;
        Hold(Msg, durations.Next());
    }

private:
    HoldDurations& durations;
    std::int64_t& handled;
};

// Builds the model in Sim with N assistants, starts them all and lets the first holds
// settle (Run of 1 unit).
inline void StartHoldModel(tSimulation& Sim, int N, HoldDurations& Durations, std::int64_t& Handled)
{
    auto* agent = new tAgent(1, nullptr, &Sim);
    auto* manager = new HoldManager(2, "", agent);
    for (int i = 0; i < N; ++i) {
        auto* assistant = new HoldAssistant(3 + i, agent, Durations, Handled);
        auto* msg = new tMessageForm(&Sim);
        msg->Addressee = assistant;
        manager->StartAssistant(msg);
    }
    Sim.Run(1);
}
