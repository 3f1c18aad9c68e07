#pragma once

#include "kernel/Lists.h"
#include "kernel/Pool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class tSimulation;
class tManager;
class tMsgComponent;
class tSimComponent;

// Simulation time: a count of time units.  The kernel attaches no unit to it.
using tSimTime = std::int64_t;

// Reserved message codes: the start signal of a continual assistant and its finish report.
constexpr std::int32_t CodeStartAssistant = 0xFFFE;
constexpr std::int32_t CodeAssistantFinished = 0xFFFF;

// Which message operation was applied to a message last.  2 and 3 are not used.
enum class tMessageKind : std::uint8_t {
    mkNone = 0,
    mkSend = 1,
    mkRequest = 4,
    mkResponse = 5,
    mkStart = 6,
    mkHold = 7,
    mkFinish = 8,
};

// Selectors of tMessageForm::GetAttribute.
constexpr std::int32_t AttrParam2 = 0xFFF9;
constexpr std::int32_t AttrParam1 = 0xFFFA;
constexpr std::int32_t AttrAssistantId = 0xFFFB;
constexpr std::int32_t AttrSenderId = 0xFFFC;
constexpr std::int32_t AttrCode = 0xFFFD;

// The return-address stack of one message: at most 8 managers, entry 1 at the bottom.
class tStack : public tDummy {
public:
    static constexpr std::uint8_t Capacity = 8;

    tStack() noexcept = default;
    // Reads Depth, the entry array (whose contents are dropped) and the 8 entries; a Depth
    // above 8 is refused.
    explicit tStack(tKVLStream& Stream);
    // Writes Depth, the entry array as 8 entries of 4 zero bytes, then the 8 entries
    // bottom first.  Entries above Depth are written as nil: they are never read and may
    // refer to managers that no longer exist.
    void Store(tKVLStream& Stream) const override;

    // Raises "Message stack overflow" when 8 entries are held; the stack is unchanged.
    void Push(tManager* Manager)
    {
        if (Depth == Capacity) [[unlikely]]
            overflow();
        Items[Depth++] = Manager;
    }
    // Removes and returns the top entry, clearing its slot; "Message stack underflow"
    // when empty.
    tManager* Pop()
    {
        if (Depth == 0) [[unlikely]]
            underflow();
        tManager* top = Items[--Depth];
        Items[Depth] = nullptr;
        return top;
    }
    // Makes this stack hold Other's entries; slots above the new depth keep what they held.
    void CopyFrom(const tStack& Other) noexcept;

    tManager* Top() const noexcept { return Depth ? Items[Depth - 1] : nullptr; }

    // From the current simulation's record pool (kernel/Pool.h).
    static void* operator new(std::size_t Size) { return tRecordPool::Allocate(Size); }
    static void operator delete(void* Stack) noexcept { tRecordPool::Release(Stack); }

    std::uint8_t Depth = 0;
    // Items[k - 1] is entry k.
    std::array<tManager*, Capacity> Items{};

private:
    [[noreturn]] static void overflow();
    [[noreturn]] static void underflow();
};

// The count of one simulation's messages alive (tSimulation::MessagesAlive).  It outlives
// its simulation while a message counted in it does (a message may be held, and deleted,
// after its simulation is gone), and goes with the last of them.
class tMessageCount {
public:
    std::int64_t Alive = 0;
    // A counted message is gone.
    void Leave() noexcept
    {
        if (--Alive == 0 && orphaned) [[unlikely]]
            delete this;
    }
    // The simulation's deleter: frees the count now, or with its last message.
    struct tRelease {
        void operator()(tMessageCount* Count) const noexcept
        {
            if (Count->Alive == 0)
                delete Count;
            else
                Count->orphaned = true;
        }
    };

private:
    bool orphaned = false;
};

// A message: what travels between components.  It sits in at most one list, heap or
// calendar at a time (a mailbox, the immediate list, the calendar, a model queue).
class tMessageForm : public tNode {
public:
    explicit tMessageForm(tSimulation* Owner);
    // A loaded message has Kind, CalendarSeq, FormNumber and FormLetter 0.
    explicit tMessageForm(tKVLStream& Stream);
    // Leaves the calendar the message waits in, if any, and tells a HandOver that is
    // handing it to a handler that it is gone.
    ~tMessageForm() override;

    // Writes Sender, Addressee, ReturnStack, Serial, FormName, Owner, Context, Time, an
    // 8-byte block of Priority and Code, Code again, Param1, Param2, AssistantId and
    // Attachment.
    void Store(tKVLStream& Stream) const override;

    // Counts the message among the messages alive of its Owner (tSimulation::MessagesAlive)
    // until it is destroyed or takes another Owner; nothing when it is counted already or
    // has no Owner.  A new message counts itself; a loaded one counts once its simulation
    // is whole.
    void CountAlive() noexcept;

    // A new message of the same class and Owner with every other field at its initial
    // value.  Model message classes return their own class.
    [[nodiscard]] virtual tMessageForm* NewMessage() const;
    // Copies Source's fields (not Serial, FormName, Time, CalendarSeq, nor the links and
    // the calendar's bookkeeping).
    virtual void CopyFrom(const tMessageForm& Source);
    // An integer attribute chosen by a selector (Attr... constants); 0 for any other.
    virtual std::int32_t GetAttribute(std::int32_t Selector) const;

    // NewMessage, then CopyFrom this message.  The caller owns the result.
    [[nodiscard]] tMessageForm* Clone() const;

    // Messages of every class come from the current simulation's record pool
    // (kernel/Pool.h); a plain delete gives one back, wherever and whenever.
    static void* operator new(std::size_t Size) { return tRecordPool::Allocate(Size); }
    static void operator delete(void* Msg) noexcept { tRecordPool::Release(Msg); }

    // Delivery time, and the tie-break among messages scheduled for the same time (given on
    // entering the calendar).  They stand first, next to the links, because they are all
    // the calendar reads.
    tSimTime Time = -10000;
    std::uint32_t CalendarSeq = 0;
    // 0 until the first message operation numbers it; never changed afterwards.
    std::int32_t Serial = 0;
    tSimulation* Owner;
    tMsgComponent* Sender = nullptr;
    // An agent (its manager receives the message), a manager or an assistant; null lets
    // the kernel route the message by its code.
    tSimComponent* Addressee = nullptr;
    float Priority = 5.0f;
    std::int32_t Code = 0;
    std::int32_t Param1 = 0;
    std::int32_t Param2 = 0;
    std::int32_t AssistantId = 0;
    // Kept by the calendar: the message's slot there while it waits in one (see
    // tHeapCalendar), NotWaiting otherwise.
    static constexpr std::uint32_t NotWaiting = 0xFFFFFFFF;
    std::uint32_t CalendarSlot = NotWaiting;
    tDummy* Attachment = nullptr;
    tMessageKind Kind = tMessageKind::mkNone;

private:
    // The count of Owner's messages alive that counts this message, or null.
    tMessageCount* counted = nullptr;

public:
    tDummy* Context = nullptr;
    std::unique_ptr<tStack> ReturnStack;
    std::int32_t FormNumber = -1;
    std::int32_t FormLetter = '=';
    // Last, out of the lines the kernel reads for every message.
    std::string FormName = "A";
};

// Items of the kernel's message queues: messages only.
extern const tItemClass MessageItems;
