#pragma once

#include "kernel/Lists.h"
#include "kernel/Message.h"
#include "kernel/Net.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tSimulation;
class tAgent;
class tManager;
class tMessageManager;
class tContinualAssistant;

// Codes a manager serves; membership is a linear search for the first equal entry.
using tMessageList = std::vector<std::int32_t>;
// References to agents (not owned), in order.
using tAgentList = std::vector<tAgent*>;

inline bool Contains(const tMessageList& List, std::int32_t Code) noexcept
{
    return std::find(List.begin(), List.end(), Code) != List.end();
}

// The next serial of the running thread's entity counter (the first entity a thread makes
// gets 1).  The counter wraps from 2^31 - 1 to -2^31 and skips 0, which stays "no serial".
// Each thread counts on its own, so simulations on different threads number their
// entities as each would alone.
std::int32_t NextEntitySerial() noexcept;
// Sets the counter's last value, so that long runs can be tested near the wrap (and a
// resumed simulation can go on numbering where it stood).
void SetLastEntitySerial(std::int32_t Serial) noexcept;
// The counter's last value.
[[nodiscard]] std::int32_t LastEntitySerial() noexcept;

// Anything with an identity.
class tEntity : public tNode {
public:
    explicit tEntity(std::int32_t Id) : Id(Id), Serial(NextEntitySerial()) {}
    // Reads Id; a loaded entity has Serial 0.
    explicit tEntity(tKVLStream& Stream);

    void Store(tKVLStream& Stream) const override;

    std::int32_t Id;
    std::int32_t Serial;
};

// An entity that belongs to a simulation.
class tSimComponent : public tEntity {
public:
    // Takes Id in Simulation (when given): raises EKarvel (DuplicateIdMessage) when another
    // component of Simulation has it.
    tSimComponent(std::int32_t Id, tSimulation* Simulation);
    // Stored as an entity; Simulation is read by tMsgComponent, null otherwise.
    explicit tSimComponent(tKVLStream& Stream) : tEntity(Stream), Simulation(nullptr) {}
    // Lets the simulation release the net instances this component owned, and its Id.
    ~tSimComponent() override;

    // The component that handles a message addressed here: an agent's manager (null when
    // it has none), a message component itself, nothing otherwise.  No virtual call: what
    // the kernel asks of every message it routes.
    [[nodiscard]] tMsgComponent* DeliveryTarget() noexcept;
    // Where a routing walk for a message addressed here starts: the agent itself, or
    // the agent a component belongs to.
    virtual tAgent* OwningAgent() noexcept { return nullptr; }

    tSimulation* Simulation;

protected:
    // Which of the kernel's classes this component is, set by their constructors, so that
    // DeliveryTarget and IsManager need no virtual call.
    enum class tRole : std::uint8_t { Other, Agent, Messenger, Manager };
    tRole Role = tRole::Other;
};

// A component that belongs to an agent.  Raises "tAgentComponent.Create: Agent is not
// specified!" without an agent.
class tAgentComponent : public tSimComponent {
public:
    tAgentComponent(std::int32_t Id, tAgent* Agent);
    // Stored as an entity; a loaded component has no Agent.
    explicit tAgentComponent(tKVLStream& Stream) : tSimComponent(Stream), Agent(nullptr) {}

    tAgent* OwningAgent() noexcept override { return Agent; }

    tAgent* Agent;
};

// A component that receives and sends messages, and may carry a Petri net.
class tMsgComponent : public tAgentComponent {
public:
    tMsgComponent(std::int32_t Id, const std::string& FileName, tAgent* Agent);
    // Reads Simulation, FileName and, when FileName is not empty, Net.
    explicit tMsgComponent(tKVLStream& Stream);
    ~tMsgComponent() override;

    void Store(tKVLStream& Stream) const override;

    // The model's handler.  It receives the message by reference and owns it from then
    // on: it sends it on, keeps it in a queue, or destroys it (a plain delete is enough).
    // To keep a message anywhere but in a kernel list or heap, set Msg to null.  A
    // message that is still referenced by Msg and in no list or heap when the handler
    // returns (or throws) was dropped, and the kernel destroys it.
    virtual void ProcessMessage(tMessageForm*& Msg) = 0;
    virtual void Send(tMessageForm* Msg) = 0;

    // Builds Net from FileName at the first run; nothing when FileName is empty.  A net
    // left by an earlier preparation that failed is released first.
    void LoadNet();
    // Destroys Net, if any, and takes it out of the simulation's NetList.
    void ReleaseNet() noexcept;

    bool IsManager() const noexcept { return Role == tRole::Manager; }

    std::string FileName;
    std::unique_ptr<tNetBase> Net;

protected:
    tMessageManager& Engine() const;
};

// Decides what happens to every message that reaches its agent.
class tManager : public tMsgComponent {
public:
    // Registers with the message manager (mailboxes are served in construction order)
    // and becomes its agent's manager, replacing and destroying any earlier one.
    tManager(std::int32_t Id, const std::string& FileName, tAgent* Agent);
    // Reads the mailbox with its messages.  A loaded manager is in no message manager's
    // register and belongs to no agent.
    explicit tManager(tKVLStream& Stream);
    ~tManager() override;

    void Store(tKVLStream& Stream) const override;

    // Sends Msg to its Addressee, or routes it by code when it has none.
    void Send(tMessageForm* Msg) override;
    // Sends Msg with this manager on its return stack, so the receiver can answer.
    void Request(tMessageForm* Msg);
    // Sends Msg back to the manager on top of its return stack.
    void Response(tMessageForm* Msg);
    // Starts the continual assistant in Msg.Addressee with the code 65534.
    void StartAssistant(tMessageForm* Msg);
    // Hands every message of the mailbox, also those arriving meanwhile, to ProcessMessage.
    void ProcessMailbox();

    tMailBox Mailbox;
    std::int32_t MailCount = 0;
    tMessageList OwnServices;
    tMessageList SubServices;
};

// A node of the agent tree.
class tAgent : public tSimComponent {
public:
    // Joins the simulation's agent list, then its parent's children or, without a
    // parent, becomes the boss agent (a second boss fails and leaves no trace).
    tAgent(std::int32_t Id, tAgent* Parent, tSimulation* Simulation);
    // Stored as an entity.  A loaded agent belongs to no simulation and has no parent,
    // children, manager or assistants until a saved simulation links it into its tree.
    explicit tAgent(tKVLStream& Stream) : tSimComponent(Stream), Parent(nullptr)
    {
        Role = tRole::Agent;
    }
    ~tAgent() override;

    tAgent* OwningAgent() noexcept override { return this; }

    // Declares that this agent's manager accepts Code, and registers the code in the
    // SubServices of every ancestor up to one that already has it.
    void RegisterService(std::int32_t Code);
    // The first child whose manager serves or routes Msg's code; null when none.
    [[nodiscard]] tAgent* FindServingChild(const tMessageForm& Msg) const;
    void AddAssistant(tContinualAssistant* Assistant);
    // Loads the net of the manager, then those of the assistants in their order.
    void LoadNets();

    tAgent* Parent;
    tAgentList Children;
    // Owned; cleared by the manager's destructor.
    tManager* Manager = nullptr;
    // The continual assistants, owned, in construction order.
    tKVLList Assistants;
};

inline tMsgComponent* tSimComponent::DeliveryTarget() noexcept
{
    switch (Role) {
    case tRole::Agent:
        return static_cast<tAgent*>(this)->Manager;
    case tRole::Messenger:
    case tRole::Manager:
        return static_cast<tMsgComponent*>(this);
    case tRole::Other:
        break;
    }
    return nullptr;
}
