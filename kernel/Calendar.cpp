#include "kernel/Calendar.h"

namespace {

using tEntry = tHeapCalendar::tEntry;
constexpr std::size_t arity = 4;

void put(tEntry* entries, std::size_t at, const tEntry& entry) noexcept
{
    entries[at] = entry;
    entry.Msg->CalendarSlot = static_cast<std::uint32_t>(at);
}

// Entry, meant for the free place At, rises past the parents it precedes.
void rise(tEntry* entries, std::size_t at, tEntry entry) noexcept
{
    while (at > 0) {
        const std::size_t parent = (at - 1) / arity;
        if (!tHeapCalendar::Precedes(entry, entries[parent]))
            break;
        put(entries, at, entries[parent]);
        at = parent;
    }
    put(entries, at, entry);
}

// The earliest child of At among n entries, or 0 when At has none.  A full family is
// decided as two pairs and their winners: two of the three comparisons are independent.
std::size_t earliestChild(const tEntry* entries, std::size_t n, std::size_t at) noexcept
{
    const std::size_t first = arity * at + 1;
    if (first + arity <= n) {
        const std::size_t a = first + tHeapCalendar::Precedes(entries[first + 1], entries[first]);
        const std::size_t b =
            first + 2 + tHeapCalendar::Precedes(entries[first + 3], entries[first + 2]);
        return tHeapCalendar::Precedes(entries[b], entries[a]) ? b : a;
    }
    std::size_t best = first < n ? first : 0;
    for (std::size_t k = first + 1; k < n; ++k)
        if (tHeapCalendar::Precedes(entries[k], entries[best]))
            best = k;
    return best;
}

} // namespace

tHeapCalendar::~tHeapCalendar()
{
    while (tMessageForm* msg = ExtractFirst())
        delete msg;
}

void tHeapCalendar::Insert(tMessageForm* Msg)
{
    // Leaving this calendar first frees an entry, so the array does not grow below.
    if (Msg->ScheduledIn == this)
        Remove(*Msg);
    Entries.push_back({Msg->Time, Msg->CalendarSeq, Msg});
    if (Msg->ScheduledIn)
        Msg->ScheduledIn->Remove(*Msg);
    else
        Msg->Unlink();
    Msg->ScheduledIn = this;
    Msg->Prev = Msg->Next = nullptr;
    rise(Entries.data(), Entries.size() - 1, Entries.back());
}

tMessageForm* tHeapCalendar::ExtractFirst() noexcept
{
    if (Entries.empty())
        return nullptr;
    tMessageForm* first = Entries.front().Msg;
    Remove(*first);
    // The run loop reads the next message soon: fetch it while this one is handled.
    if (!Entries.empty())
        __builtin_prefetch(Entries.front().Msg);
    return first;
}

// The hole left at the message's place sinks along the earliest children to a leaf, and
// the last entry fills it and rises from there: one comparison less per level than sinking
// the last entry, which rarely rises far.  Rising passes the message's place when the last
// entry precedes its parents there.
void tHeapCalendar::Remove(tMessageForm& Msg) noexcept
{
    const tEntry last = Entries.back();
    Entries.pop_back();
    tEntry* entries = Entries.data();
    const std::size_t n = Entries.size();
    std::size_t at = Msg.CalendarSlot;
    if (at < n) {
        while (const std::size_t child = earliestChild(entries, n, at)) {
            put(entries, at, entries[child]);
            at = child;
        }
        rise(entries, at, last);
    }
    Msg.ScheduledIn = nullptr;
    Msg.Prev = Msg.Next = &Msg;
}

// Floyd's construction: every inner entry, from the last to the root, sinks into place.
// An array already in release order (a stored calendar) moves nothing.
void tHeapCalendar::heapify() noexcept
{
    tEntry* entries = Entries.data();
    const std::size_t n = Entries.size();
    if (n < 2)
        return;
    for (std::size_t i = (n - 2) / arity + 1; i-- > 0;) {
        const tEntry entry = entries[i];
        std::size_t at = i;
        while (const std::size_t child = earliestChild(entries, n, at)) {
            if (!Precedes(entries[child], entry))
                break;
            put(entries, at, entries[child]);
            at = child;
        }
        put(entries, at, entry);
    }
}
