#pragma once

#include "kernel/Message.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The calendar of future messages.  It releases messages in ascending Time, and messages of
// equal Time in ascending CalendarSeq, which is the order they were scheduled in.  It owns
// its messages: destroying it destroys every message still waiting, earliest first, and a
// message destroyed while it waits leaves the calendar.
//
// An implicit 4-ary heap of compact entries in one growing array: a message costs no
// allocation beyond the array's amortised growth.  Each waiting message knows the index of
// its entry, so it can leave from anywhere in O(log n).  While a message waits its links
// are null: it is in no list, and IsFree is false.
class tHeapCalendar : public tDummy {
public:
    // The key a message had when it was scheduled, kept beside it for the comparisons.
    struct tEntry {
        tSimTime Time;
        std::uint32_t Seq;
        tMessageForm* Msg;
    };

    tHeapCalendar() noexcept = default;
    // Reads messages until a nil one (see LoadMessages).
    explicit tHeapCalendar(tKVLStream& Stream);
    ~tHeapCalendar() override;

    // Writes every message in release order, then nil.  Sorts the array on the way, which
    // leaves a valid heap that releases the same order.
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
    // Written without branches: a heap's comparisons are hard to predict.
    static bool Precedes(const tEntry& A, const tEntry& B) noexcept
    {
        return (A.Time < B.Time) |
               ((A.Time == B.Time) & (static_cast<std::int32_t>(A.Seq - B.Seq) < 0));
    }

    bool IsEmpty() const noexcept { return Entries.empty(); }
    std::size_t Count() const noexcept { return Entries.size(); }
    // The message released next, left in place; null when empty.
    [[nodiscard]] tMessageForm* First() const noexcept
    {
        return Entries.empty() ? nullptr : Entries.front().Msg;
    }

    // Schedules Msg at its Time and CalendarSeq, taking it out of the list or calendar it
    // is in; a message already waiting here moves to its new key.  Raises only when the
    // array cannot grow, and then changes nothing.
    void Insert(tMessageForm* Msg);
    // Removes and returns the earliest message, linked to itself; null when empty.
    [[nodiscard]] tMessageForm* ExtractFirst() noexcept;
    // Takes Msg, which waits in this calendar, out of it and links it to itself.
    void Remove(tMessageForm& Msg) noexcept;

private:
    void heapify() noexcept;

    std::vector<tEntry> Entries;
};
