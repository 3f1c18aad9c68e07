#include "kernel/Agent.h"

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Unsigned, because the counter is meant to wrap and signed overflow would be undefined.
thread_local constinit std::uint32_t lastEntitySerial = 0;
constinit std::atomic<tNetLoader> netLoader{nullptr};

} // namespace

std::int32_t NextEntitySerial() noexcept
{
    // Serial -1 is 0xFFFFFFFF here; the increment gives 0, which is replaced, so 1 follows -1.
    if (++lastEntitySerial == 0)
        lastEntitySerial = 1;
    return static_cast<std::int32_t>(lastEntitySerial);
}

void SetLastEntitySerial(std::int32_t Serial) noexcept
{
    lastEntitySerial = static_cast<std::uint32_t>(Serial);
}

std::int32_t LastEntitySerial() noexcept
{
    return static_cast<std::int32_t>(lastEntitySerial);
}

void SetNetLoader(tNetLoader Loader) noexcept
{
    // Pairs with the acquire in GetNetLoader: a thread that sees the loader also sees what was
    // written before it was installed.
    netLoader.store(Loader, std::memory_order_release);
}

tNetLoader GetNetLoader() noexcept
{
    return netLoader.load(std::memory_order_acquire);
}

// ---- components ---------------------------------------------------------------------

tSimComponent::tSimComponent(std::int32_t Id, tSimulation* Simulation)
    : tEntity(Id), Simulation(Simulation)
{
    // If this throws for a duplicate Id, the destructor below does not run, so the component
    // already holding that Id stays registered.
    if (Simulation)
        Simulation->RegisterComponent(*this);
}

tSimComponent::~tSimComponent()
{
    if (Simulation) {
        Simulation->ReleaseNetInstances(Serial);
        Simulation->UnregisterComponent(*this);
    }
}

namespace {

// Called from the initializer list because Agent->Simulation is read there, before a constructor
// body could test the pointer.
tAgent* requireAgent(tAgent* Agent)
{
    if (!Agent)
        throw EKarvel("tAgentComponent.Create: Agent is not specified!");
    return Agent;
}

} // namespace

tAgentComponent::tAgentComponent(std::int32_t Id, tAgent* Agent)
    : tSimComponent(Id, requireAgent(Agent)->Simulation), Agent(Agent)
{
}

tMsgComponent::tMsgComponent(std::int32_t Id, const std::string& FileName, tAgent* Agent)
    : tAgentComponent(Id, Agent), FileName(FileName)
{
    Role = tRole::Messenger;
}

tMsgComponent::~tMsgComponent()
{
    ReleaseNet();
}

void tMsgComponent::ReleaseNet() noexcept
{
    // Unregistering comes before the reset; the other way round NetList would briefly hold a
    // dangling pointer.
    if (Net && Simulation)
        Simulation->UnregisterNet(Net.get());
    Net.reset();
}

void tMsgComponent::LoadNet()
{
    if (FileName.empty())
        return;
    // A later Run after a failed preparation loads again: the net of the failed attempt
    // must neither leak nor stay in NetList.
    ReleaseNet();
    tNetLoader loader = GetNetLoader();
    if (!loader)
        throw EKarvel("Unable to read Petri Net file " + FileName + ".");
    loader(*this);
}

tMessageManager& tMsgComponent::Engine() const
{
    return *Simulation->MessageManager;
}

// ---- tManager -----------------------------------------------------------------------

tManager::tManager(std::int32_t Id, const std::string& FileName, tAgent* Agent)
    : tMsgComponent(Id, FileName, Agent)
{
    Role = tRole::Manager;
    Engine().RegisterManager(this);
    delete Agent->Manager; // a replaced manager goes with its mail
    Agent->Manager = this;
}

tManager::~tManager()
{
    if (Agent && Agent->Manager == this)
        Agent->Manager = nullptr;
    if (Simulation && Simulation->MessageManager)
        Engine().UnregisterManager(this);
}

void tManager::Send(tMessageForm* Msg)
{
    tMessageManager& engine = *Msg->Owner->MessageManager;
    tMsgComponent* T = Msg->Addressee ? Msg->Addressee->DeliveryTarget() : nullptr;
    Msg->Context = nullptr;
    engine.AssignSerial(*Msg);
    Msg->Sender = this;
    Msg->Time = engine.Now;
    Msg->Kind = tMessageKind::mkSend;
    if (T && !T->IsManager()) {
        // To a continual assistant: handed over at the current time, with a way back.
        Msg->ReturnStack->Push(this);
        engine.ImmediateList.Append(*Msg);
    } else {
        engine.DeliverTo(*Msg, static_cast<tManager*>(T));
    }
}

void tManager::Request(tMessageForm* Msg)
{
    Msg->ReturnStack->Push(this);
    Msg->Context = nullptr;
    Send(Msg);
    // Written after Send, which stamps mkSend; set earlier, the kind would be lost.
    Msg->Kind = tMessageKind::mkRequest;
}

void tManager::Response(tMessageForm* Msg)
{
    // Tested before anything is changed, so a message without a requester is left as it was.
    if (Msg->ReturnStack->Depth == 0)
        throw EKarvel("No return address after finishing of net");
    Msg->Addressee = Msg->ReturnStack->Pop();
    Msg->Context = nullptr;
    Send(Msg);
    Msg->Kind = tMessageKind::mkResponse;
}

void tManager::StartAssistant(tMessageForm* Msg)
{
    tMessageManager& engine = *Msg->Owner->MessageManager;
    Msg->ReturnStack->Push(this);
    Msg->Context = nullptr;
    Msg->Code = CodeStartAssistant;
    Msg->Sender = this;
    Msg->Time = engine.Now;
    engine.AssignSerial(*Msg);
    engine.ImmediateList.Append(*Msg);
    Msg->Kind = tMessageKind::mkStart;
}

// ---- tAgent -------------------------------------------------------------------------

tAgent::tAgent(std::int32_t Id, tAgent* Parent, tSimulation* Simulation)
    : tSimComponent(Id, Simulation), Parent(Parent)
{
    Role = tRole::Agent;
    if (!Simulation)
        throw EKarvel("tAgent.Create: Simulation is not specified!");
    Simulation->RegisterAgent(this);
    if (Parent) {
        Parent->Children.push_back(this);
    } else if (Simulation->BossAgent) {
        // Unwinding takes the agent out of AgentList again.
        throw EKarvel("Only one Agent can be Boss Agent! Please specify valid parent agent.");
    } else {
        Simulation->BossAgent = this;
    }
}

tAgent::~tAgent()
{
    Assistants.Clear();
    // Children are not owned; they outlive this agent only during the simulation's
    // destruction, and must not reach back to it.
    for (tAgent* child : Children)
        child->Parent = nullptr;
    Children.clear();
    delete Manager;
    Manager = nullptr;
    if (Parent) {
        // Without this the parent's FindServingChild would go on to visit a destroyed agent.
        auto& siblings = Parent->Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (Simulation && Simulation->BossAgent == this)
        Simulation->BossAgent = nullptr;
}

void tAgent::RegisterService(std::int32_t Code)
{
    auto noManager = [](const tAgent& A) {
        return EKarvel("Agent ID=" + std::to_string(A.Id) + " has no manager defined!");
    };
    if (!Manager)
        throw noManager(*this);
    if (Contains(Manager->OwnServices, Code))
        return;
    Manager->OwnServices.push_back(Code);
    Simulation->YellowPages->Register(Code, this);
    for (tAgent* P = Parent; P; P = P->Parent) {
        if (!P->Manager)
            throw noManager(*P);
        // Stopping is enough because a code is passed on up to the boss: when one child has
        // registered 10, parent and boss both list it, and a second child's 10 ends at the parent.
        // The lists live in the manager, so replacing a manager afterwards loses them.
        if (Contains(P->Manager->SubServices, Code))
            return;
        P->Manager->SubServices.push_back(Code);
    }
}

tAgent* tAgent::FindServingChild(const tMessageForm& Msg) const
{
    // When several children serve the code, the one constructed first wins.
    for (tAgent* child : Children) {
        const tManager* M = child->Manager;
        if (M && (Contains(M->SubServices, Msg.Code) || Contains(M->OwnServices, Msg.Code)))
            return child;
    }
    return nullptr;
}

void tAgent::AddAssistant(tContinualAssistant* Assistant)
{
    Assistants.LastIn(Assistant);
}

void tAgent::LoadNets()
{
    if (Manager)
        Manager->LoadNet();
    for (tBase* a = Assistants.First(); a; a = a->NextItem())
        static_cast<tContinualAssistant*>(a)->LoadNet();
}

// ---- tContinualAssistant ------------------------------------------------------------

tContinualAssistant::tContinualAssistant(std::int32_t Id, const std::string& FileName,
                                         tAgent* Agent)
    : tMsgComponent(Id, FileName, Agent)
{
    Agent->AddAssistant(this);
}

void tContinualAssistant::Send(tMessageForm* Msg)
{
    tMessageManager& engine = *Msg->Owner->MessageManager;
    // Overwrites whatever Addressee the caller set: unlike a manager, an assistant can only send
    // back along the return stack.
    Msg->Addressee = Msg->ReturnStack->Pop();
    Msg->Context = nullptr;
    Msg->Sender = this;
    Msg->Time = engine.Now;
    engine.AssignSerial(*Msg);
    Msg->Kind = tMessageKind::mkSend;
    engine.Deliver(Msg);
}

void tContinualAssistant::Hold(tMessageForm* Msg, tSimTime Duration)
{
    if (Duration < 0)
        throw EKarvel("Invalid Duration");
    tMessageManager& engine = *Msg->Owner->MessageManager;
    Msg->Addressee = this;
    tSimTime due;
    if (__builtin_add_overflow(engine.Now, Duration, &due))
        due = std::numeric_limits<tSimTime>::max(); // beyond the end of time: never
    Msg->Time = due;
    engine.AssignSerial(*Msg);
    Msg->Unlink();
    if (Duration != 0) {
        Msg->CalendarSeq = ++engine.LastSeq;
        engine.Calendar.Insert(Msg);
    } else {
        engine.ImmediateList.Append(*Msg);
    }
    Msg->Kind = tMessageKind::mkHold;
}

void tContinualAssistant::Finish(tMessageForm* Msg)
{
    if (Msg->ReturnStack->Depth == 0)
        throw EKarvel("No return address after finishing of CA");
    Msg->Context = nullptr;
    // The message's own code is replaced, so the receiving manager tells assistants apart by
    // AssistantId.
    Msg->Code = CodeAssistantFinished;
    Msg->AssistantId = Id;
    Send(Msg);
    Msg->Kind = tMessageKind::mkFinish;
}
