#include "kernel/Calendar.h"

#include "kernel/Agent.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

using tEntry = tHeapCalendar::tEntry;
static_assert(sizeof(tEntry) == 32, "an entry is time, sequence, slot, message, addressee");
constexpr std::size_t arity = 4;
constexpr std::size_t line = 64;
static_assert(arity * sizeof(tEntry) % line == 0, "a family fills whole cache lines");
constexpr std::size_t prefetchFrom = tHeapCalendar::PrefetchFrom;

// Asks for the Bytes from At, line by line.
void fetch(const void* At, std::size_t Bytes) noexcept
{
    const auto* at = static_cast<const char*>(At);
    for (std::size_t k = 0; k < Bytes; k += line)
        __builtin_prefetch(at + k);
}

// Room for one more element: a full array grows by an eighth.
template <class T>
void roomForOne(std::vector<T>& Array)
{
    const std::size_t size = Array.size();
    if (size == Array.capacity())
        Array.reserve(size + size / 8 + 1);
}

// The heap during one operation: its Count entries from the root, and the places of the
// slots.
struct tHeapView {
    tEntry* Entries;
    std::size_t Count;
    std::uint32_t* Places;

    void put(std::size_t At, const tEntry& Entry) const noexcept
    {
        Entries[At] = Entry;
        Places[Entry.Slot] = static_cast<std::uint32_t>(At);
    }

    // The earliest child of At, or 0 when At has none.  A full family is decided as two
    // pairs and their winners: two of the three comparisons are independent.
    std::size_t earliestChild(std::size_t At) const noexcept
    {
        const std::size_t first = arity * At + 1;
        const tEntry* e = Entries;
        if (first + arity <= Count) {
            const std::size_t a = first + tHeapCalendar::Precedes(e[first + 1], e[first]);
            const std::size_t b = first + 2 + tHeapCalendar::Precedes(e[first + 3], e[first + 2]);
            return tHeapCalendar::Precedes(e[b], e[a]) ? b : a;
        }
        std::size_t best = first < Count ? first : 0;
        for (std::size_t k = first + 1; k < Count; ++k)
            if (tHeapCalendar::Precedes(e[k], e[best]))
                best = k;
        return best;
    }

    // The earliest of At's children other than Except and of Except's own children, or 0:
    // what is likely released after Except when At is the root that leaves next.
    std::size_t earliestAfter(std::size_t At, std::size_t Except) const noexcept
    {
        const std::size_t first = arity * At + 1;
        std::size_t best = 0;
        auto consider = [&](std::size_t K) {
            if (!best || tHeapCalendar::Precedes(Entries[K], Entries[best]))
                best = K;
        };
        for (std::size_t k = first; k < first + arity && k < Count; ++k)
            if (k != Except)
                consider(k);
        if (const std::size_t child = earliestChild(Except))
            consider(child);
        return best;
    }

    // Asks for the grandchildren of At, four whole lines side by side, while At's children
    // are compared: the family looked at next is among them.
    void fetchGrandchildren(std::size_t At) const noexcept
    {
        constexpr std::size_t family = arity * arity;
        const std::size_t first = family * At + arity + 1;
        if (first + family > Count)
            return;
        fetch(Entries + first, family * sizeof(tEntry));
    }

    // The earliest child of At, like earliestChild, on a way down.  With Fetch, the
    // grandchildren are asked for while the children are compared: only a heap that has
    // outgrown the faster caches gains from it, so a way down decides it once.
    template <bool Fetch>
    std::size_t nextOnWayDown(std::size_t At) const noexcept
    {
        if constexpr (Fetch)
            fetchGrandchildren(At);
        return earliestChild(At);
    }

    bool fetchesAhead() const noexcept { return Count > prefetchFrom; }

    // Entry, meant for the free place At, rises above the parents it precedes.
    void rise(std::size_t At, tEntry Entry) const noexcept
    {
        while (At > 0) {
            const std::size_t parent = (At - 1) / arity;
            if (!tHeapCalendar::Precedes(Entry, Entries[parent]))
                break;
            put(At, Entries[parent]);
            At = parent;
        }
        put(At, Entry);
    }

    // Entry, meant for the free place At, sinks below the children that precede it.  A copy:
    // Entry may stand in the heap, in a place the way down writes.
    void sink(std::size_t At, tEntry Entry) const noexcept
    {
        put(descend(
                At,
                [&](std::size_t Child) { return tHeapCalendar::Precedes(Entries[Child], Entry); }),
            Entry);
    }

    // Fills the free place At with Last, the entry that stood after the Count entries.  The
    // hole sinks along the earliest children to a leaf, and Last fills it and rises from
    // there: one comparison less per level than sinking Last, which rarely rises far.
    // Rising passes At when Last precedes the parents there.
    void fill(std::size_t At, const tEntry& Last) const noexcept
    {
        if (At == Count)
            return;
        rise(descend(At, [](std::size_t) { return true; }), Last);
    }

    // Moves the free place At down along the earliest children, each moving up into it,
    // while Passes(child) holds, and returns where the free place ends.
    template <class Pass>
    std::size_t descend(std::size_t At, Pass Passes) const noexcept
    {
        return fetchesAhead() ? descendWith<true>(At, Passes) : descendWith<false>(At, Passes);
    }

    template <bool Fetch, class Pass>
    std::size_t descendWith(std::size_t At, Pass Passes) const noexcept
    {
        while (const std::size_t child = nextOnWayDown<Fetch>(At)) {
            if (!Passes(child))
                break;
            put(At, Entries[child]);
            At = child;
        }
        return At;
    }
};

} // namespace

tHeapCalendar::~tHeapCalendar()
{
    while (tMessageForm* msg = ExtractFirst())
        delete msg;
}

tHeapCalendar::tEntries::~tEntries()
{
    ::operator delete (block, std::align_val_t{line});
}

void tHeapCalendar::tEntries::RoomForOne()
{
    if (count < capacity)
        return;
    const std::size_t more = capacity + capacity / 8 + arity;
    // Entry 0 stands one entry before a line, so that entry 1 and every family after it
    // start one.
    constexpr std::size_t lead = line - sizeof(tEntry);
    void* grown = ::operator new (lead + more * sizeof(tEntry), std::align_val_t{line});
    auto* moved = reinterpret_cast<tEntry*>(static_cast<char*>(grown) + lead);
    if (count)
        std::memcpy(static_cast<void*>(moved), first, count * sizeof(tEntry));
    ::operator delete (block, std::align_val_t{line});
    block = grown;
    first = moved;
    capacity = more;
}

tMessageForm* tHeapCalendar::First() noexcept
{
    settle();
    return Entries.empty() ? nullptr : Entries.front().Msg;
}

void tHeapCalendar::fillVacantRoot(tMessageForm& Msg) noexcept
{
    Vacant = false;
    const std::uint32_t slot = Entries.front().Slot;
    take(Msg, slot);
    tHeapView{Entries.data(), Entries.size(), SlotPlaces.data()}.sink(
        0, {Msg.Time, Msg.CalendarSeq, &Msg, slot});
}

void tHeapCalendar::insertAnywhere(tMessageForm* Msg)
{
    tHeapCalendar* from = WaitingIn(*Msg);
    // Room first, so that a failure changes nothing.  A vacancy is room, and so are the
    // entry and slot that Msg frees when it leaves this calendar.
    if (from != this && !Vacant)
        makeRoom();
    if (from)
        from->Remove(*Msg);
    else
        Msg->Unlink();
    if (Vacant) {
        fillVacantRoot(*Msg);
        return;
    }
    const std::uint32_t slot = takeFreeSlot();
    take(*Msg, slot);
    const tEntry entry{Msg->Time, Msg->CalendarSeq, Msg, slot};
    Entries.push_back(entry);
    const tHeapView view{Entries.data(), Entries.size(), SlotPlaces.data()};
    view.rise(view.Count - 1, entry);
}

void tHeapCalendar::fetchNext() noexcept
{
    const tHeapView view{Entries.data(), Entries.size(), SlotPlaces.data()};
    const std::size_t next = view.earliestChild(0);
    std::size_t wanted = next;
    // Beyond the shared cache, one release is too short a time to fetch a message: ask for
    // the one likely released after the next (what moves up when the next one leaves).
    if (view.Count > DeepPrefetchFrom)
        if (const std::size_t after = view.earliestAfter(0, next))
            wanted = after;
    // The part of the message a delivery and a hold read (its first 112 bytes: its links,
    // times, numbers, addresses, code and kind), and the receiver's base with a line of its
    // own class.
    fetch(Entries[wanted].Msg, 2 * line);
    fetch(Entries[wanted].Addressee, sizeof(tMsgComponent) + line);
}

void tHeapCalendar::Remove(tMessageForm& Msg) noexcept
{
    settle();
    const std::uint32_t slot = Msg.CalendarSlot;
    const tEntry last = Entries.back();
    Entries.pop_back();
    tHeapView{Entries.data(), Entries.size(), SlotPlaces.data()}.fill(SlotPlaces[slot], last);
    freeSlot(slot);
    letGo(Msg);
}

void tHeapCalendar::fillVacancy() noexcept
{
    Vacant = false;
    freeSlot(Entries.front().Slot);
    const tEntry last = Entries.back();
    Entries.pop_back();
    tHeapView{Entries.data(), Entries.size(), SlotPlaces.data()}.fill(0, last);
}

void tHeapCalendar::makeRoom()
{
    Entries.RoomForOne();
    if (FreeSlot != noSlot)
        return;
    roomForOne(SlotPlaces);
    FreeSlot = static_cast<std::uint32_t>(SlotPlaces.size());
    SlotPlaces.push_back(noSlot);
}

void tHeapCalendar::freeSlot(std::uint32_t Slot) noexcept
{
    SlotPlaces[Slot] = FreeSlot;
    FreeSlot = Slot;
}

std::uint32_t tHeapCalendar::takeFreeSlot() noexcept
{
    const std::uint32_t slot = FreeSlot;
    FreeSlot = SlotPlaces[slot];
    return slot;
}

void tHeapCalendar::take(tMessageForm& Msg, std::uint32_t Slot) noexcept
{
    Msg.CalendarSlot = Slot;
    Msg.Prev = &Anchor;
    Msg.Next = nullptr;
}

void tHeapCalendar::keyInOrder() noexcept
{
    const tHeapView view{Entries.data(), Entries.size(), SlotPlaces.data()};
    const auto last = static_cast<std::uint32_t>(view.Count - 1);
    for (std::uint32_t k = 0; k < view.Count; ++k) {
        tEntry& entry = view.Entries[k];
        tMessageForm& msg = *entry.Msg;
        entry.Seq = msg.CalendarSeq = k - last;
        entry.Time = msg.Time;
        entry.Addressee = msg.Addressee;
        view.put(k, entry);
    }
    // Floyd's construction: every inner entry, from the last to the root, sinks into place.
    // Entries already in release order (a stored calendar) move nothing.
    if (view.Count > 1)
        for (std::size_t i = (view.Count - 2) / arity + 1; i-- > 0;)
            view.sink(i, view.Entries[i]);
}
