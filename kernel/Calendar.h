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
// An implicit 4-ary heap of 32-byte entries (time, sequence, slot, message and its
// addressee), laid out so that the four children of an entry fill two whole cache lines,
// and a table of places: a waiting message's CalendarSlot names its slot, whose place is the
// index of its entry.  Moving an entry writes only into the heap and the compact table,
// never into a message, so an operation touches the heap, the table and just the messages
// it hands out, and a message leaves from anywhere in O(log n).  A waiting message costs 36
// bytes here (entry and place), at most 41 with the arrays' spare room, and no allocation
// beyond the arrays' amortised growth: slots are reused, the last freed first.  A
// waiting message's links are the calendar's: Prev refers to the calendar's anchor and Next
// is null, so it is in no list, IsFree is false and Unlink leaves it alone.
//
// ExtractFirst leaves the root's place vacant, and an Insert that follows fills it and
// sinks from there: a message taken and scheduled again, the common case, costs one pass
// down the heap.  Any other operation first fills the vacancy with the last entry.
class tHeapCalendar : public tDummy {
public:
    // A waiting message's key, slot and address, and its addressee as it was scheduled
    // (only asked for ahead of its release, never followed).  An entry made only to be
    // compared needs no slot nor message.
    struct tEntry {
        tEntry() noexcept = default;
        tEntry(tSimTime Time, std::uint32_t Seq, tMessageForm* Msg = nullptr,
               std::uint32_t Slot = tMessageForm::NotWaiting) noexcept
            : Time(Time), Seq(Seq), Slot(Slot), Msg(Msg),
              Addressee(Msg ? static_cast<const void*>(Msg->Addressee) : nullptr)
        {
        }
        tSimTime Time;
        std::uint32_t Seq;
        std::uint32_t Slot;
        tMessageForm* Msg;
        const void* Addressee;
    };

    // From this many waiting messages on, they and their entries outgrow the faster caches,
    // and the calendar asks for what it reads next ahead of time: the message likely
    // released next and its addressee.  From DeepPrefetchFrom on they outgrow the shared
    // cache too, and it asks for those of the message likely released after the next one
    // instead.
    static constexpr std::size_t PrefetchFrom = 4096;
    static constexpr std::size_t DeepPrefetchFrom = 32768;

    tHeapCalendar() noexcept = default;
    tHeapCalendar(const tHeapCalendar&) = delete;
    tHeapCalendar& operator=(const tHeapCalendar&) = delete;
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
        // The run loop reads the next messages soon, most likely the earliest child of the
        // root and then the earliest of the others and of its children.  When messages no
        // longer fit in the caches, fetch them while this one is handled.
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
    // entry, a place and their share of spare room stay within 41 bytes.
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

    // The heap's entries: a growing array whose entries 1, 5, 9, ... (the first children of
    // their families) start cache lines.
    class tEntries {
    public:
        tEntries() noexcept = default;
        tEntries(const tEntries&) = delete;
        tEntries& operator=(const tEntries&) = delete;
        ~tEntries();

        tEntry* data() const noexcept { return first; }
        std::size_t size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
        tEntry& operator[](std::size_t At) const noexcept { return first[At]; }
        tEntry& front() const noexcept { return first[0]; }
        tEntry& back() const noexcept { return first[count - 1]; }
        const tEntry* begin() const noexcept { return first; }
        const tEntry* end() const noexcept { return first + count; }
        // Only with room for it (RoomForOne).
        void push_back(const tEntry& Entry) noexcept { first[count++] = Entry; }
        void pop_back() noexcept { --count; }
        // Grows a full array by an eighth; raises std::bad_alloc, and then changes nothing.
        void RoomForOne();

    private:
        void* block = nullptr;
        tEntry* first = nullptr;
        std::size_t count = 0;
        std::size_t capacity = 0;
    };

    static constexpr std::uint32_t noSlot = tMessageForm::NotWaiting;

    tCalendarAnchor Anchor{*this};
    tEntries Entries;
    // Per slot: the index of its message's entry in Entries, or for a free slot the next
    // free slot.
    std::vector<std::uint32_t> SlotPlaces;
    // The free slot reused next, or noSlot.
    std::uint32_t FreeSlot = noSlot;
    // Entries[0] is the place of the message extracted last, not filled yet; its slot stays
    // taken for the message that fills it.
    bool Vacant = false;
};
