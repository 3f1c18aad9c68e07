#pragma once

#include "kernel/Message.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class tHeapCalendar;

// What the links of a waiting message refer to: it leads back to the message's calendar.
class tCalendarAnchor final : public tBase {
public:
    explicit tCalendarAnchor(tHeapCalendar& Calendar) noexcept : Calendar(Calendar) {}
    tHeapCalendar& Calendar;
};

// The calendar of future messages.  It releases messages in ascending Time, and messages of
// equal Time in ascending CalendarSeq, which is the order they were scheduled in.  It owns
// its messages: destroying it destroys every message still waiting, earliest first, and a
// message destroyed while it waits leaves the calendar.
//
// An implicit 4-ary heap of 24-byte entries (time, sequence, slot, message) in one growing
// array, and a table of places: a waiting message's CalendarSlot names its slot, whose place
// is the index of its entry.  Moving an entry writes only into the compact table, never into
// a message, so an operation touches the heap, the table and just the messages it hands out,
// and a message leaves from anywhere in O(log n).  A waiting message costs 28 bytes here
// (entry and place), at most 32 with the arrays' spare room, and no allocation beyond the
// arrays' amortised growth: slots are reused, the last freed first.  A waiting message's links are
// the calendar's: Prev refers to the calendar's anchor and Next is null, so it is in no list,
// IsFree is false and Unlink leaves it alone.
//
// ExtractFirst leaves the root's place vacant, and an Insert that follows fills it and
// sinks from there: a message taken and scheduled again, the common case, costs one pass
// down the heap.  Any other operation first fills the vacancy with the last entry.
class tHeapCalendar : public tDummy {
public:
    // A waiting message's key, slot and address.  An entry made only to be compared needs no
    // slot.
    struct tEntry {
        tEntry() noexcept = default;
        tEntry(tSimTime Time, std::uint32_t Seq, tMessageForm* Msg,
               std::uint32_t Slot = tMessageForm::NotWaiting) noexcept
            : Time(Time), Seq(Seq), Slot(Slot), Msg(Msg)
        {
        }
        tSimTime Time;
        std::uint32_t Seq;
        std::uint32_t Slot;
        tMessageForm* Msg;
    };

    // From this many waiting messages on, they and their entries outgrow the faster caches,
    // and the calendar asks for what it reads next ahead of time.
    static constexpr std::size_t PrefetchFrom = 4096;

    tHeapCalendar() noexcept = default;
    // Reads messages until a nil one (see LoadMessages).
    explicit tHeapCalendar(tKVLStream& Stream);
    ~tHeapCalendar() override;

    // Writes every message in release order, then nil.
    void Store(tKVLStream& Stream) const override;
    // Reads messages until a nil one into this empty calendar.  They are released in
    // ascending Time and, at equal Time, in the order read, before any message scheduled
    // later at that Time: the calendar numbers them in the order read so that the last one
    // has CalendarSeq 0 (a loaded engine numbers from 1).  Field names the calendar in
    // errors.
    void LoadMessages(tKVLStream& Stream, const char* Field);

    // The ordering rule of the calendar: true when A is released before B.  Sequence
    // numbers are compared as a distance modulo 2^32, so the order stays right when the
    // counter wraps (any two messages in the calendar at the same time were scheduled
    // fewer than 2^31 holds apart).
    static bool Precedes(const tEntry& A, const tEntry& B) noexcept
    {
        if (A.Time != B.Time)
            return A.Time < B.Time;
        return static_cast<std::int32_t>(A.Seq - B.Seq) < 0;
    }

    // The calendar Msg waits in, or null.
    static tHeapCalendar* WaitingIn(const tMessageForm& Msg) noexcept
    {
        if (Msg.CalendarSlot == tMessageForm::NotWaiting)
            return nullptr;
        return &static_cast<const tCalendarAnchor*>(Msg.Prev)->Calendar;
    }

    bool IsEmpty() const noexcept { return Count() == 0; }
    std::size_t Count() const noexcept { return Entries.size() - Vacant; }
    // The message released next, left in place; null when empty.
    [[nodiscard]] tMessageForm* First() noexcept;

    // Schedules Msg at its Time and CalendarSeq, taking it out of the list or calendar it
    // is in; a message already waiting here moves to its new key.  Raises only when the
    // array cannot grow, and then changes nothing.
    void Insert(tMessageForm* Msg)
    {
        // A free message taking the place of the one extracted last: the common step.
        if (Vacant && Msg->IsFree())
            fillVacantRoot(*Msg);
        else
            insertAnywhere(Msg);
    }
    // Removes and returns the earliest message, linked to itself; null when empty.
    [[nodiscard]] tMessageForm* ExtractFirst() noexcept
    {
        settle();
        if (Entries.empty())
            return nullptr;
        tMessageForm* first = Entries.front().Msg;
        Vacant = true;
        letGo(*first);
        // The run loop reads the next message soon, most likely the earliest child of the
        // root.  When messages no longer fit in the caches, fetch it while this one is
        // handled.
        if (Entries.size() > PrefetchFrom)
            fetchNext();
        return first;
    }
    // Takes Msg, which waits in this calendar, out of it and links it to itself.
    void Remove(tMessageForm& Msg) noexcept;

private:
    // Puts the free Msg into the vacant root and sinks it.
    void fillVacantRoot(tMessageForm& Msg) noexcept;
    // Insert's general case.
    void insertAnywhere(tMessageForm* Msg);
    // Fills a vacant root with the last entry.
    void settle() noexcept
    {
        if (Vacant)
            fillVacancy();
    }
    // settle's work.
    void fillVacancy() noexcept;
    // Asks for the message that is likely released next.
    void fetchNext() noexcept;
    // Room for one more entry and a free slot.  The arrays grow by an eighth, so that an
    // entry, a place and their share of spare room stay within 32 bytes.
    void makeRoom();
    // Takes the first free slot (makeRoom ensures one).
    std::uint32_t takeFreeSlot() noexcept;
    // Puts Slot first among the free slots, reused next.
    void freeSlot(std::uint32_t Slot) noexcept;
    // Links the free Msg to this calendar in Slot (the slot's place is set where its entry is
    // put).
    void take(tMessageForm& Msg, std::uint32_t Slot) noexcept;
    // Marks Msg, whose entry has left the heap, as waiting nowhere and links it to itself.
    static void letGo(tMessageForm& Msg) noexcept
    {
        Msg.CalendarSlot = tMessageForm::NotWaiting;
        Msg.Prev = Msg.Next = &Msg;
    }
    // Numbers the messages of Entries in their order there, the last one 0, takes their
    // keys and builds the heap.
    void keyInOrder() noexcept;

    static constexpr std::uint32_t noSlot = tMessageForm::NotWaiting;

    tCalendarAnchor Anchor{*this};
    std::vector<tEntry> Entries;
    // Per slot: the index of its message's entry in Entries, or for a free slot the next
    // free slot.
    std::vector<std::uint32_t> SlotPlaces;
    // The free slot reused next, or noSlot.
    std::uint32_t FreeSlot = noSlot;
    // Entries[0] is the place of the message extracted last, not filled yet; its slot stays
    // taken for the message that fills it.
    bool Vacant = false;
};
