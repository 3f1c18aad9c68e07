#include "kernel/Calendar.h"
#include "kernel/Lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

tMessageForm* newMessage(tSimTime time, std::uint32_t seq, std::int32_t code = 0)
{
    auto* m = new tMessageForm(static_cast<tSimulation*>(nullptr));
    m->Time = time;
    m->CalendarSeq = seq;
    m->Code = code;
    return m;
}

// The calendar as a pairing heap under the same ordering rule: the reference the array
// heap must agree with.  Its nodes stand for messages by number; a node whose message
// left by other means is skipped when it comes out.
struct Shadow : tNode {
    Shadow(tSimTime time, std::uint32_t seq, int id) : Key{time, seq}, Id(id) {}
    tHeapCalendar::tEntry Key;
    int Id;
    bool Gone = false;
};

class PairingReference : public tHeap {
public:
    bool Precedes(const tBase& A) const override
    {
        return tHeapCalendar::Precedes(static_cast<const Shadow&>(A).Key,
                                       static_cast<const Shadow&>(*A.Next).Key);
    }
    // The number of the next message still scheduled, or -1.
    int Extract()
    {
        while (tBase* node = ExtractFirst()) {
            std::unique_ptr<Shadow> shadow(static_cast<Shadow*>(node));
            if (!shadow->Gone)
                return shadow->Id;
        }
        return -1;
    }
};

// Inserts, extractions, destructions of waiting messages and reschedules of waiting
// messages in random order, with many ties and the sequence counter crossing its wrap:
// the calendar releases exactly what the pairing heap releases.
TEST(tHeapCalendar, AgreesWithThePairingHeapUnderEveryOperation)
{
    std::mt19937 rng(2024);
    tHeapCalendar calendar;
    PairingReference reference;
    std::map<int, std::pair<tMessageForm*, Shadow*>> waiting; // by message number
    std::uint32_t seq = 0xFFFFF000u;
    int nextId = 0;
    tSimTime now = 0;
    auto schedule = [&](tMessageForm* m, int id) {
        m->Time = now + rng() % 8;
        m->CalendarSeq = ++seq;
        calendar.Insert(m);
        auto* shadow = new Shadow(m->Time, m->CalendarSeq, id);
        reference.Insert(shadow);
        waiting[id] = {m, shadow};
    };
    auto anyWaiting = [&] {
        auto it = waiting.begin();
        std::advance(it, rng() % waiting.size());
        return it;
    };
    for (int step = 0; step < 40000; ++step) {
        const unsigned op = waiting.empty() ? 0 : rng() % 10;
        if (op < 5) {
            const int id = nextId++;
            schedule(newMessage(0, 0, id), id);
        } else if (op < 8) {
            const int expected = reference.Extract();
            std::unique_ptr<tMessageForm> m(calendar.ExtractFirst());
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(m->Code, expected) << "step " << step;
            EXPECT_TRUE(m->IsFree());
            EXPECT_EQ(tHeapCalendar::WaitingIn(*m), nullptr);
            now = m->Time;
            waiting.erase(expected);
        } else if (op < 9) {
            auto it = anyWaiting();
            it->second.second->Gone = true;
            delete it->second.first;
            waiting.erase(it);
        } else {
            auto it = anyWaiting();
            it->second.second->Gone = true;
            schedule(it->second.first, it->first);
        }
        ASSERT_EQ(calendar.Count(), waiting.size());
    }
    // The rest leaves in the same order too, except what the calendar destroys itself.
    for (std::size_t k = waiting.size() / 2; k > 0; --k) {
        const int expected = reference.Extract();
        std::unique_ptr<tMessageForm> m(calendar.ExtractFirst());
        ASSERT_EQ(m->Code, expected);
    }
}

// Against a plain sorted list of keys, with the release order checked key by key.
TEST(tHeapCalendar, MatchesASortedReferenceUnderRandomInsertsAndExtracts)
{
    std::mt19937 rng(12345);
    tHeapCalendar calendar;
    std::vector<std::pair<tSimTime, std::uint32_t>> reference;
    std::uint32_t seq = 0;
    for (int round = 0; round < 20000; ++round) {
        if (rng() % 3 != 0 || reference.empty()) {
            tMessageForm* m = newMessage(rng() % 50, ++seq);
            calendar.Insert(m);
            reference.emplace_back(m->Time, m->CalendarSeq);
        } else {
            auto first = std::min_element(reference.begin(), reference.end());
            tMessageForm* next = calendar.First();
            std::unique_ptr<tMessageForm> m(calendar.ExtractFirst());
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m.get(), next);
            EXPECT_EQ(std::make_pair(m->Time, m->CalendarSeq), *first);
            reference.erase(first);
        }
    }
}

// A calendar large enough to ask for messages ahead of their release, under inserts,
// extractions, destructions and reschedules, against an ordered set of keys.
TEST(tHeapCalendar, MatchesASortedReferenceWhenLarge)
{
    std::mt19937 rng(77);
    tHeapCalendar calendar;
    const std::uint32_t first = 0xFFFF0000u; // the counter wraps on the way
    std::uint32_t seq = first;
    // By (time, distance from first): the order the calendar must keep.
    std::map<std::pair<tSimTime, std::uint32_t>, tMessageForm*> reference;
    tSimTime now = 0;
    auto schedule = [&](tMessageForm* m) {
        m->Time = now + 1 + rng() % 4000;
        m->CalendarSeq = ++seq;
        calendar.Insert(m);
        reference[{m->Time, m->CalendarSeq - first}] = m;
    };
    auto anyWaiting = [&] {
        auto it = reference.lower_bound({now + 1 + rng() % 4000, 0});
        return it == reference.end() ? reference.begin() : it;
    };
    for (int i = 0; i < 40000; ++i)
        schedule(newMessage(0, 0));
    for (int step = 0; step < 60000; ++step) {
        const unsigned op = rng() % 10;
        if (op < 6) {
            tMessageForm* m = calendar.ExtractFirst();
            ASSERT_EQ(m, reference.begin()->second) << "step " << step;
            reference.erase(reference.begin());
            now = m->Time;
            schedule(m); // held again, the common case
        } else if (op < 8) {
            auto it = anyWaiting();
            delete it->second;
            reference.erase(it);
        } else if (op < 9) {
            auto it = anyWaiting();
            tMessageForm* m = it->second;
            reference.erase(it);
            schedule(m);
        } else {
            schedule(newMessage(0, 0));
        }
        ASSERT_EQ(calendar.Count(), reference.size());
    }
    while (tMessageForm* m = calendar.ExtractFirst()) {
        ASSERT_EQ(m, reference.begin()->second);
        reference.erase(reference.begin());
        delete m;
    }
    EXPECT_TRUE(reference.empty());
}

TEST(tHeapCalendar, EqualTimesLeaveInSchedulingOrderAcrossTheSequenceWrap)
{
    tHeapCalendar calendar;
    // Sequence numbers 0xFFFFFFFE, 0xFFFFFFFF, 0, 1: scheduled in that order.
    std::uint32_t seq = 0xFFFFFFFDu;
    for (int i = 0; i < 4; ++i)
        calendar.Insert(newMessage(100, ++seq, i));
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<tMessageForm> m(calendar.ExtractFirst());
        EXPECT_EQ(m->Code, i);
    }
}

TEST(tHeapCalendar, LaterTieInsertedWhileEarlierIsFirstStillComesSecond)
{
    tHeapCalendar calendar;
    tMessageForm* early = newMessage(7, 1);
    calendar.Insert(early);
    calendar.Insert(newMessage(7, 2));
    std::unique_ptr<tMessageForm> first(calendar.ExtractFirst());
    EXPECT_EQ(first.get(), early);
}

// A waiting message belongs to its calendar: it is not free and Unlink leaves it waiting.
// Insert takes a message out of the list or the other calendar it is in.  Destroying a
// calendar destroys what still waits in it.
TEST(tHeapCalendar, OwnsWhatWaitsAndMovesMessagesBetweenCalendarsAndLists)
{
    tKVLList list;
    tHeapCalendar other;
    auto* listed = newMessage(5, 1, 1);
    list.LastIn(listed);
    {
        tHeapCalendar calendar;
        calendar.Insert(listed); // out of the list
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_FALSE(listed->IsFree());
        listed->Unlink(); // not a list link: still waiting
        EXPECT_EQ(calendar.First(), listed);

        auto* moved = newMessage(3, 2, 2);
        calendar.Insert(moved);
        other.Insert(moved); // out of the first calendar
        EXPECT_EQ(calendar.Count(), 1u);
        EXPECT_EQ(other.First(), moved);
        EXPECT_EQ(tHeapCalendar::WaitingIn(*moved), &other);
    }
    EXPECT_EQ(other.Count(), 1u); // listed was destroyed with its calendar
}

} // namespace
