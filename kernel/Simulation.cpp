#include "kernel/Simulation.h"

#include "kernel/Agent.h"
#include "persistence/Exceptions.h"

#include <algorithm>
#include <limits>

namespace {

// Now + Duration without signed overflow: a run or hold beyond the end of time ends there.
tSimTime addTime(tSimTime Now, tSimTime Duration) noexcept
{
    tSimTime sum;
    if (__builtin_add_overflow(Now, Duration, &sum))
        return Duration > 0 ? std::numeric_limits<tSimTime>::max()
                            : std::numeric_limits<tSimTime>::min();
    return sum;
}

// Plays the interval from Now to Next's time: through the animator while animation is on
// (an animator left from a run with animation is dropped once it is off), or else through
// the simulation's own step, and clears the animation buffer when no animator plays it.
void animateUntil(tSimulation& Sim, tSimTime Now, const tMessageForm& Next)
{
    if (Sim.Animator) {
        if (Sim.AnimationOn) {
            const tSimTime D = Next.Time - Now;
            if (D > 0)
                Sim.Animator->Animate(D);
        } else {
            Sim.Animator.reset();
        }
    }
    if (!Sim.Animator) {
        if (Sim.AnimationOn)
            Sim.AnimationStep();
        Sim.ClearAnimBuffer();
    }
}

// The error for a message whose addressee has nobody to handle it.
EKarvel emptyAddress(const tMessageForm& Msg)
{
    return EKarvel(
        "Empty Message Address, Sender's ID = " + std::to_string(Msg.Sender ? Msg.Sender->Id : 0) +
        "  Code: " + std::to_string(Msg.Code));
}

// The messages being handed to handlers on this thread, innermost first: one frame per
// HandOver on the stack, since a handler may hand over in turn.  A message's destructor
// clears its frame, so that HandOver never reads a message the handler destroyed.
class tHand {
public:
    explicit tHand(tMessageForm* Msg) noexcept : Msg(Msg), Outer(innermost) { innermost = this; }
    ~tHand() { innermost = Outer; }
    tHand(const tHand&) = delete;
    tHand& operator=(const tHand&) = delete;

    // Clears the frames of Gone.
    static void Forget(const tMessageForm* Gone) noexcept
    {
        for (tHand* h = innermost; h; h = h->Outer)
            if (h->Msg == Gone)
                h->Msg = nullptr;
    }

    // Destroys Current, what the handler left in its reference, when it is a message in
    // no list or heap.  A handler that destroyed the handed message is done with it:
    // Current is not looked at (it may name the freed message, or a new one that the
    // allocator put at the same address).
    void DestroyIfDropped(tMessageForm* Current) const
    {
        if (Msg && Current && Current->IsFree())
            delete Current;
    }

private:
    static thread_local constinit inline tHand* innermost = nullptr;

    tMessageForm* Msg; // null once destroyed
    tHand* const Outer;
};

// HandOver's work, here for the run loop's deliveries to inline.
void handOver(tDeliveryListener* Listener, tMsgComponent& Target, tMessageForm* Msg)
{
    // The handler owns Msg from here.  A message it neither queued nor took (set the
    // reference to null) would be lost: destroy it, also when the handler or the
    // delivery listener throws.  One it destroyed itself is gone: its destructor cleared
    // hand.Msg, and Msg may still name it.
    tHand hand(Msg);
    try {
        if (Listener)
            Listener->Delivered(Target, *Msg);
        Target.ProcessMessage(Msg);
    } catch (...) {
        hand.DestroyIfDropped(Msg);
        throw;
    }
    hand.DestroyIfDropped(Msg);
}

} // namespace

void ForgetHandedOver(const tMessageForm& Msg) noexcept
{
    tHand::Forget(&Msg);
}

std::string StalledClockMessage(tSimTime At, std::uint64_t Deliveries)
{
    return std::string(StalledClockText) + std::to_string(At) + std::string(StalledClockCountText) +
           std::to_string(Deliveries) + std::string(StalledClockEndText);
}

std::string MessageLimitMessage(std::int64_t Limit, tSimTime At)
{
    return std::string(MessageLimitText) + std::to_string(Limit) + std::string(MessageLimitAtText) +
           std::to_string(At) + std::string(MessageLimitEndText);
}

// ---- tMessageManager ----------------------------------------------------------------

tMessageManager::~tMessageManager() = default; // the calendar and the list free their messages

void tMessageManager::RegisterManager(tManager* Manager)
{
    Managers.push_back(Manager);
    ++ManagerCount;
}

void tMessageManager::UnregisterManager(tManager* Manager) noexcept
{
    auto it = std::find(Managers.begin(), Managers.end(), Manager);
    if (it == Managers.end())
        return;
    Managers.erase(it);
    --ManagerCount;
    MailboxCount -= Manager->Mailbox.Count();
}

void tMessageManager::Deliver(tMessageForm* Msg)
{
    tManager* manager = nullptr;
    if (Msg->Addressee) {
        tMsgComponent* target = Msg->Addressee->DeliveryTarget();
        if (target && target->IsManager())
            manager = static_cast<tManager*>(target);
    }
    DeliverTo(*Msg, manager);
}

void tMessageManager::DeliverTo(tMessageForm& Msg, tManager* Manager)
{
    tManager* T;
    if (!Msg.Addressee) {
        T = FindServingManager(Msg);
    } else {
        T = Manager;
        // A manager writing to itself, or an assistant to its own agent's manager, is
        // served whatever the code; anything else reaches the addressee's manager only
        // when that manager serves the code, and is otherwise routed from the addressee.
        if (T && !Contains(T->OwnServices, Msg.Code) &&
            T != (Msg.Sender && Msg.Sender->Agent ? Msg.Sender->Agent->Manager : nullptr))
            T = FindServingManager(Msg);
    }
    if (!T)
        throw emptyAddress(Msg);
    T->Mailbox.Append(Msg);
    ++T->MailCount;
    ++MailboxCount;
}

tManager* tMessageManager::FindServingManager(const tMessageForm& Msg) const
{
    const std::int32_t C = Msg.Code;
    tAgent* A = nullptr;
    if (Msg.Addressee)
        A = Msg.Addressee->OwningAgent();
    else if (Msg.Sender)
        A = Msg.Sender->Agent;
    while (A) {
        tManager* M = A->Manager;
        if (M && Contains(M->OwnServices, C))
            return M;
        if (!M || !Contains(M->SubServices, C))
            A = A->Parent;
        else
            A = A->FindServingChild(Msg);
    }
    std::string text = std::string(NoServiceText) + std::to_string(C);
    if (Msg.Sender)
        text += std::string(NoServiceSenderText) + std::to_string(Msg.Sender->Id);
    throw EKarvel(text);
}

void tMessageManager::ProcessMailboxes()
{
    while (MailboxCount != 0) {
        // A handler may construct a manager: the register may grow (and move) with every
        // mailbox handled.
        tManager* const* managers = Managers.data();
        std::size_t count = Managers.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (Stopped)
                return;
            tManager* manager = managers[i];
            if (manager->Mailbox.IsEmpty()) {
                manager->MailCount = 0; // as ProcessMailbox leaves it
                continue;
            }
            manager->ProcessMailbox();
            managers = Managers.data();
            count = Managers.size();
            // Every mailbox is empty: the rest of the round would only find them so (and
            // their counts 0, as the last pass over each left them).
            if (MailboxCount == 0) {
                if (i + 1 < count && Stopped)
                    return;
                break;
            }
        }
        LastRoundTime = Now;
    }
}

void tMessageManager::HandOver(tMsgComponent& Target, tMessageForm* Msg)
{
    handOver(DeliveryListener, Target, Msg);
}

// Here beside handOver, which its loop inlines.
void tManager::ProcessMailbox()
{
    tMessageManager& engine = *Simulation->MessageManager;
    while (tNode* node = Mailbox.FirstOut()) {
        --engine.MailboxCount;
        engine.CountMail(static_cast<tMessageForm*>(node));
        handOver(engine.DeliveryListener, *this, static_cast<tMessageForm*>(node));
    }
    MailCount = 0;
}

void tMessageManager::stalled(tMessageForm* Msg)
{
    delete Msg;
    failOnMessageLimit();
    throw EKarvel(StalledClockMessage(Now, MaxDeliveriesPerInstant));
}

void tMessageManager::failOnMessageLimit()
{
    if (!messageLimitPassed)
        return;
    messageLimitPassed = false;
    Stopped = false;
    throw EKarvel(MessageLimitMessage(Simulation->MaxMessagesAlive, Now));
}

void tMessageManager::deliverTaken(tMessageForm* Msg, bool FromCalendar)
{
    if (Msg->Time != Now) {
        deliveriesAtNow = 1;
        if (Cancel && Cancel->load(std::memory_order_relaxed)) [[unlikely]] {
            delete Msg;
            throw EKarvel(std::string(RunCancelledText));
        }
    } else if (++deliveriesAtNow > MaxDeliveriesPerInstant) [[unlikely]] {
        stalled(Msg);
    }
    if (FromCalendar) {
        // The clock still shows the old time while the interval is played.
        try {
            animateUntil(*Simulation, Now, *Msg);
        } catch (...) {
            delete Msg;
            throw;
        }
    }
    Now = Msg->Time;
    Simulation->BeforeDelivery();
    tMsgComponent* target = Msg->Addressee ? Msg->Addressee->DeliveryTarget() : nullptr;
    if (!target) {
        const EKarvel error = emptyAddress(*Msg);
        delete Msg;
        throw error;
    }
    handOver(DeliveryListener, *target, Msg);
}

void tMessageManager::Run(tSimTime Duration)
{
    const tSimTime EndTime = addTime(Now, Duration);
    for (;;) {
        while (Now < EndTime && !Stopped && (!IsIdle() || MailboxCount > 0)) {
            ProcessMailboxes();
            if (auto* Msg = static_cast<tMessageForm*>(ImmediateList.FirstOut()))
                deliverTaken(Msg, false);
            else if (tMessageForm* next = Calendar.ExtractFirst())
                deliverTaken(next, true);
        }
        if (Now <= EndTime)
            ProcessMailboxes();
        if (Now < EndTime && !Stopped && !IsIdle())
            continue;
        break;
    }
    failOnMessageLimit();
    if (IsIdle() && !Stopped)
        throw EKarvel(std::string(NoMessageText));
}

void tMessageManager::RunUntil(tSimTime Instant)
{
    for (;;) {
        ProcessMailboxes();
        if (Stopped) {
            failOnMessageLimit();
            return;
        }
        if (auto* Msg = static_cast<tMessageForm*>(ImmediateList.FirstOut())) {
            deliverTaken(Msg, false);
            continue;
        }
        tMessageForm* next = Calendar.ExtractFirst();
        if (!next)
            throw EKarvel(std::string(NoMessageText));
        if (next->Time > Instant) {
            // Put back with its sequence number, it keeps its place among equal times.
            Calendar.Insert(next);
            return;
        }
        deliverTaken(next, true);
    }
}

// ---- tSimulation --------------------------------------------------------------------

tSimulation::tSimulation()
    : MessageManager(std::make_unique<tMessageManager>(this)),
      YellowPages(std::make_unique<tYellowPages>())
{
}

tSimulation::~tSimulation()
{
    Destroying = true; // components skip releasing net instances from here on
    AnimBuffer.Clear();
    Animator.reset();
    AgentList.Clear(); // agents destroy their managers (with their mail) and assistants
    FormList.Clear();
    NetList.clear();
    AddressList.clear();
    YellowPages.reset();
    MessageManager.reset(); // with the messages still in the immediate list and calendar
}

void tSimulation::prepare()
{
    if (Initialized)
        return;
    Initialize();
    for (tBase* a = AgentList.First(); a; a = a->NextItem())
        static_cast<tAgent*>(a)->LoadNets();
    Initialized = true;
}

void tSimulation::Run(tSimTime Duration)
{
    const tRecordPool::tCurrent records(recordPool.Pool());
    prepare();
    MessageManager->Run(Duration);
}

void tSimulation::RunUntil(tSimTime Instant)
{
    const tRecordPool::tCurrent records(recordPool.Pool());
    prepare();
    MessageManager->RunUntil(Instant);
}

void tSimulation::RegisterAgent(tAgent* Agent)
{
    AgentList.LastIn(Agent);
}

void tSimulation::RegisterComponent(const tSimComponent& Component)
{
    const auto [at, added] = components.try_emplace(Component.Id, &Component);
    if (!added)
        throw EKarvel(DuplicateIdMessage(Component.Id));
}

void tSimulation::UnregisterComponent(const tSimComponent& Component) noexcept
{
    if (Destroying)
        return;
    if (const auto at = components.find(Component.Id);
        at != components.end() && at->second == &Component)
        components.erase(at);
}

std::string DuplicateIdMessage(std::int32_t Id)
{
    return std::string(DuplicateIdText) + std::to_string(Id) + std::string(DuplicateIdEndText);
}

void tSimulation::RegisterMessageForm(tMessageForm* Msg)
{
    FormList.LastIn(Msg);
}

void tSimulation::RegisterNet(tNetBase* Net)
{
    NetList.push_back(Net);
}

void tSimulation::UnregisterNet(tNetBase* Net) noexcept
{
    NetList.erase(std::remove(NetList.begin(), NetList.end(), Net), NetList.end());
}

void tSimulation::ReleaseNetInstances(std::int32_t Serial)
{
    if (Destroying)
        return;
    for (std::size_t i = 0; i < NetList.size(); ++i)
        NetList[i]->ReleaseInstances(Serial);
}

void tSimulation::RegisterAddress(tSimComponent* Component, const std::string& Name,
                                  std::int32_t Value)
{
    AddressList.push_back(std::make_unique<tAddrStr>(Component, Name, Value));
}

std::int32_t tSimulation::FindAddress(const std::string& Name) const
{
    for (std::size_t i = 0; i < AddressList.size(); ++i)
        if (AddressList[i]->Name == Name)
            return static_cast<std::int32_t>(i);
    return -1;
}

tAddrStr& tSimulation::AddressAt(std::int32_t Index) const
{
    return *AddressList.at(static_cast<std::size_t>(Index));
}
