#pragma once

#include "kernel/Animator.h"
#include "kernel/Calendar.h"
#include "kernel/Directories.h"
#include "kernel/Lists.h"
#include "kernel/Message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class tAgent;
class tManager;
class tMsgComponent;
class tNetBase;
class tSimComponent;
class tSimulation;

// Told of every message the kernel hands to a ProcessMessage (from a mailbox, the
// immediate list or the calendar), just before the handler runs.
class tDeliveryListener {
public:
    virtual ~tDeliveryListener() = default;
    virtual void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) = 0;
};

inline constexpr std::uint64_t DefaultMaxDeliveriesPerInstant = 1'000'000;
// Some 1.3 GB of the kernel's own messages (270 bytes each with their return stacks), a few
// GB of a model's larger ones: a dozen such runs at once still fit a machine of 24 GiB.
inline constexpr std::int64_t DefaultMaxMessagesAlive = 5'000'000;
inline constexpr std::string_view MessageLimitText = "ORV Kernel - Too Many Messages: more than ";
inline constexpr std::string_view MessageLimitAtText = " alive at time ";
inline constexpr std::string_view MessageLimitEndText = " (tSimulation::MaxMessagesAlive)";
// MessageLimitText, the limit, MessageLimitAtText, the instant, MessageLimitEndText:
// "ORV Kernel - Too Many Messages: more than 5000000 alive at time 0
// (tSimulation::MaxMessagesAlive)".
[[nodiscard]] std::string MessageLimitMessage(std::int64_t Limit, tSimTime At);
inline constexpr std::string_view StalledClockText = "ORV Kernel - Clock Stalled at time ";
inline constexpr std::string_view StalledClockCountText = " after ";
inline constexpr std::string_view StalledClockEndText = " deliveries";
// StalledClockText, the instant, StalledClockCountText, the deliveries handed over at it,
// StalledClockEndText: "ORV Kernel - Clock Stalled at time 0 after 1000000 deliveries".
[[nodiscard]] std::string StalledClockMessage(tSimTime At, std::uint64_t Deliveries);
// What Run and RunUntil raise when their Cancel flag was set.
inline constexpr std::string_view RunCancelledText = "ORV Kernel - Run Cancelled";

// The engine of one simulation: clock, calendar, immediate list, the register of all
// managers, message numbering, delivery and the run loop.
class tMessageManager : public tDummy {
public:
    explicit tMessageManager(tSimulation* Simulation) noexcept : Simulation(Simulation) {}
    // Reads the counters, the clock, Stopped, the calendar, the immediate list and
    // Simulation.  Managers stays empty and LastSeq 0.
    explicit tMessageManager(tKVLStream& Stream);
    ~tMessageManager() override;

    // Clears Stopped first, so it is always written as false.
    void Store(tKVLStream& Stream) const override;

    void RegisterManager(tManager* Manager);
    // Takes a destroyed manager out of the register, with the mail it still held.
    void UnregisterManager(tManager* Manager) noexcept;
    // Gives Msg the next serial number if it has none.
    void AssignSerial(tMessageForm& Msg) noexcept
    {
        if (Msg.Serial != 0)
            return;
        // Serial numbers wrap like the unsigned counter they are, skipping 0 ("none yet").
        auto next = static_cast<std::uint32_t>(LastSerial) + 1u;
        if (next == 0)
            next = 1;
        LastSerial = static_cast<std::int32_t>(next);
        Msg.Serial = LastSerial;
    }
    // True when the calendar and the immediate list are both empty.
    bool IsIdle() const noexcept { return Calendar.IsEmpty() && ImmediateList.IsEmpty(); }
    // Puts Msg into the mailbox of the manager it is addressed to, or of the manager that
    // serves its code (see FindServingManager).
    void Deliver(tMessageForm* Msg);
    // Deliver for a sender that has found the addressee's target already: Manager is that
    // target when it is a manager, null otherwise.
    void DeliverTo(tMessageForm& Msg, tManager* Manager);
    // Walks the agent tree from the addressee's (or else the sender's) agent to the
    // nearest manager that serves Msg.Code; raises NoServiceText + code (and the
    // sender's Id).
    [[nodiscard]] tManager* FindServingManager(const tMessageForm& Msg) const;
    // Empties the mailboxes in manager order until no mail is left or a stop is requested.
    void ProcessMailboxes();
    // Runs for Duration time units from Now.
    void Run(tSimTime Duration);
    // Hands over every message due at or before Instant, emptying the mailboxes after
    // each, and returns before the first one due later, which stays in the calendar: the
    // mailboxes and the immediate list are then empty and Now is at most Instant.  Going
    // on with Run from there delivers what one Run from the start would have.  Returns
    // early on a stop; raises "ORV Kernel - No Message For Delivery" as Run does.
    void RunUntil(tSimTime Instant);

    // Hands Msg to Target's ProcessMessage; destroys it afterwards if the handler dropped
    // it (still referenced, in no list or heap).  A handler may also delete the message
    // and leave Msg as it is: its destructor tells HandOver, which then leaves it alone.
    // Costs two thread-local stores per message.
    void HandOver(tMsgComponent& Target, tMessageForm* Msg);

    std::vector<tManager*> Managers;
    std::int32_t LastSerial = 0;
    std::uint32_t LastSeq = 0;
    std::int32_t MailboxCount = 0;
    std::int32_t ManagerCount = 0;
    tSimTime LastRoundTime = 0;
    tSimTime Now = 0;
    bool Stopped = false;
    tKVLList ImmediateList;
    tSimulation* Simulation;
    tHeapCalendar Calendar;
    // Optional, not owned; null costs nothing.
    tDeliveryListener* DeliveryListener = nullptr;
    // The most messages handed over at one instant, from the immediate list, the calendar
    // and the mailboxes: the next one, instead of being handed over, is destroyed and the
    // run fails with StalledClockMessage.  A model whose clock stops usually piles up work
    // at that instant, and managers that keep writing to each other never let it move;
    // with the default a depot whose arrivals come 0 units apart stops within a few seconds
    // and half a gigabyte.  Raise it for a model that does more at one instant.  Costs one
    // comparison per delivery.
    std::uint64_t MaxDeliveriesPerInstant = DefaultMaxDeliveriesPerInstant;
    // Set from any thread to end a run from outside (another replication failed, the
    // program was asked to stop): read each time the clock moves, when the message about
    // to be handed over is destroyed instead and the run raises RunCancelledText.  Optional,
    // not owned; null costs one test per move of the clock.
    const std::atomic<bool>* Cancel = nullptr;

    // Counts a message taken from a mailbox as handed over at Now; when that passes
    // MaxDeliveriesPerInstant, or the simulation passed its limit of messages alive (a
    // mailbox that fills as fast as it empties), destroys it and raises
    // StalledClockMessage or MessageLimitMessage.
    void CountMail(tMessageForm* Msg)
    {
        if (++deliveriesAtNow > MaxDeliveriesPerInstant || messageLimitPassed) [[unlikely]]
            stalled(Msg);
    }

    // Told by a new message that the simulation now holds more than
    // tSimulation::MaxMessagesAlive: stops the run at its next check of Stopped or of a
    // mailbox's mail, and Run or RunUntil then raises MessageLimitMessage (and clears
    // Stopped) instead of returning.  Nothing is added to the path of a delivery from
    // the calendar or the immediate list.
    void PassedMessageLimit() noexcept
    {
        messageLimitPassed = true;
        Stopped = true;
    }

private:
    // Raises MessageLimitMessage when PassedMessageLimit was called since the last time.
    void failOnMessageLimit();
    // Sets the clock to a message just taken from the immediate list or the calendar and
    // hands it to its receiver.
    void deliverTaken(tMessageForm* Msg, bool FromCalendar);
    [[noreturn]] void stalled(tMessageForm* Msg);

    // Messages handed over since the clock last moved (not stored: a loaded manager
    // counts afresh).  Beside it, read with it for each mail.
    std::uint64_t deliveriesAtNow = 0;
    bool messageLimitPassed = false;
};

// Called by a message's destructor: a HandOver that is handing Msg to a handler learns
// that it is gone and does not look at it again.
void ForgetHandedOver(const tMessageForm& Msg) noexcept;

inline constexpr std::string_view NoMessageText = "ORV Kernel - No Message For Delivery";
// "No service for message code=" + code, then, when the message has a sender,
// NoServiceSenderText + the sender's Id.
inline constexpr std::string_view NoServiceText = "No service for message code=";
inline constexpr std::string_view NoServiceSenderText = ", sent by component ID=";
// DuplicateIdText + Id + DuplicateIdEndText: a second component with an Id in one simulation.
inline constexpr std::string_view DuplicateIdText = "Component ID=";
inline constexpr std::string_view DuplicateIdEndText = " is already taken in this simulation";
[[nodiscard]] std::string DuplicateIdMessage(std::int32_t Id);

// The root of one simulation.  A model derives from it and builds its agent tree in its
// constructor; the owner runs it and destroys it, which frees every agent, component,
// message and record it made, wherever they wait.
class tSimulation : public tDummy {
public:
    tSimulation();
    // Reads MessageManager, FormList and AddressList, and sets Initialized; everything
    // else is as a new simulation has it.  Such a simulation has no agents: it is not
    // meant to be run.
    explicit tSimulation(tKVLStream& Stream);
    ~tSimulation() override;

    void Store(tKVLStream& Stream) const override;

    // Prepares the first run once (Initialize, then the agents' Petri nets), then runs
    // the message manager for Duration time units.
    void Run(tSimTime Duration);
    // Prepares as Run does, then runs the message manager until Instant (RunUntil).
    void RunUntil(tSimTime Instant);
    // Asks the running Run to return at its next check.
    void Stop() noexcept { MessageManager->Stopped = true; }
    double CurrentTime() const noexcept { return static_cast<double>(MessageManager->Now); }

    void RegisterAgent(tAgent* Agent);
    // Every agent, manager and assistant has an Id of its own in the simulation: raises
    // EKarvel (DuplicateIdMessage) when another component has Component's Id.  Expected
    // constant time.
    void RegisterComponent(const tSimComponent& Component);
    // Frees Component's Id; nothing when Component does not hold it.
    void UnregisterComponent(const tSimComponent& Component) noexcept;
    // The simulation owns Msg from then on.
    void RegisterMessageForm(tMessageForm* Msg);
    void RegisterNet(tNetBase* Net);
    // Forgets a net that its component is destroying.
    void UnregisterNet(tNetBase* Net) noexcept;
    void ReleaseNetInstances(std::int32_t Serial);

    void RegisterAddress(tSimComponent* Component, const std::string& Name, std::int32_t Value);
    // Index of the first entry named exactly Name, or -1.
    [[nodiscard]] std::int32_t FindAddress(const std::string& Name) const;
    // The entry at an index that FindAddress returned.
    [[nodiscard]] tAddrStr& AddressAt(std::int32_t Index) const;

    virtual void Initialize() {}
    virtual void ClearAnimBuffer() { AnimBuffer.Clear(); }
    virtual void AnimationStep() {}
    virtual void BeforeDelivery() {}
    // Messages alive whose Owner is this simulation (tMessageForm::CountAlive), wherever
    // they wait.  Costs an increment and a decrement per message made.
    [[nodiscard]] std::int64_t MessagesAlive() const noexcept { return messageCount->Alive; }
    // The most messages alive a run accepts: the message that passes it stops the run
    // (tMessageManager::PassedMessageLimit), which then fails with MessageLimitMessage
    // instead of the process running out of memory.  A net or a model that multiplies its
    // messages at one instant, or piles them up in a queue that never empties, is stopped
    // so within a few seconds.  Raise it for a model that keeps more; costs one comparison
    // per new message.
    std::int64_t MaxMessagesAlive = DefaultMaxMessagesAlive;

    // Called when a saved simulation has been loaded and its agent tree linked
    // (checkpoint/SavedSimulation.h).  A model checks here what its handlers rely on and
    // raises EKarvel to refuse the file.
    virtual void AfterLoad() {}

    // The count behind MessagesAlive, which new messages join.
    [[nodiscard]] tMessageCount& MessageCount() const noexcept { return *messageCount; }

private:
    // Made before anything the simulation makes and gone after it.
    std::unique_ptr<tMessageCount, tMessageCount::tRelease> messageCount{new tMessageCount};
    // Made before anything the simulation makes and gone after it (kernel/Pool.h).
    tRecordPool::tOwner recordPool;

public:
    std::unique_ptr<tMessageManager> MessageManager;
    std::vector<std::unique_ptr<tAddrStr>> AddressList;
    std::vector<tNetBase*> NetList;
    bool Initialized = false;
    tKVLList FormList;
    tKVLList AgentList;
    tAgent* BossAgent = nullptr;
    tBuffer AnimBuffer;
    bool AnimationOn = false;
    std::unique_ptr<tAnimator> Animator;
    std::unique_ptr<tYellowPages> YellowPages;
    bool Destroying = false;

private:
    void prepare();

    // The components by Id.  A loaded simulation's are not in it.
    std::unordered_map<std::int32_t, const tSimComponent*> components;
};
