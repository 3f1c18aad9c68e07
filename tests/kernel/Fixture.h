#pragma once

// A small toy model for kernel tests: managers and assistants whose handlers are lambdas,
// a log of what was handed to whom and when, and a message class that counts live instances.

#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "kernel/Simulation.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct Delivery {
    std::int32_t Receiver;
    std::int32_t Code;
    tSimTime Time;
    bool operator==(const Delivery&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Delivery& d)
{
    return out << "{" << d.Receiver << ", " << d.Code << ", t=" << d.Time << "}";
}

using tHandler = std::function<void(tMessageForm*&)>;

class TestManager : public tManager {
public:
    TestManager(std::int32_t Id, tAgent* Agent, std::vector<Delivery>* Log,
                const std::string& FileName = "")
        : tManager(Id, FileName, Agent), Log(Log)
    {
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Log)
            Log->push_back({Id, Msg->Code, Engine().Now});
        if (Handler)
            Handler(Msg);
    }
    tMessageManager& Clock() const { return Engine(); }

    std::vector<Delivery>* Log;
    tHandler Handler;
};

class TestAssistant : public tContinualAssistant {
public:
    TestAssistant(std::int32_t Id, tAgent* Agent, std::vector<Delivery>* Log)
        : tContinualAssistant(Id, "", Agent), Log(Log)
    {
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Log)
            Log->push_back({Id, Msg->Code, Engine().Now});
        if (Handler)
            Handler(Msg);
    }

    std::vector<Delivery>* Log;
    tHandler Handler;
};

// Counts the messages alive, to show that nothing is lost or leaked.
class CountedMessage : public tMessageForm {
public:
    explicit CountedMessage(tSimulation* Owner) : tMessageForm(Owner) { ++Alive; }
    ~CountedMessage() override { --Alive; }
    tMessageForm* NewMessage() const override { return new CountedMessage(Owner); }
    static inline int Alive = 0;
};

// An agent with a test manager; the manager is owned by the agent.
struct TestAgent {
    tAgent* Agent;
    TestManager* Manager;
};

inline TestAgent MakeAgent(tSimulation& Sim, std::int32_t Id, tAgent* Parent,
                           std::vector<Delivery>* Log, bool WithManager = true)
{
    auto* agent = new tAgent(Id, Parent, &Sim); // owned by Sim.AgentList
    TestManager* manager = WithManager ? new TestManager(Id + 1, agent, Log) : nullptr;
    return {agent, manager};
}

inline tMessageForm* NewMessage(tSimulation& Sim, std::int32_t Code,
                                tSimComponent* Addressee = nullptr)
{
    auto* msg = new CountedMessage(&Sim);
    msg->Code = Code;
    msg->Addressee = Addressee;
    return msg;
}
