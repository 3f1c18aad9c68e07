/*
 * Checks where message records come from and how long their pool lives. The tests watch the
 * addresses of records and the number of live pools, which they compare with a count taken before
 * their own simulation exists. A simulation brings one pool with it, and a message still held
 * keeps that pool alive after the simulation has gone.
 */
#include "Fixture.h"

#include "kernel/Pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A message class too large for the pools' size classes.
class HugeMessage : public tMessageForm {
public:
    using tMessageForm::tMessageForm;
    // Twice MaxSize, so the whole object exceeds the limit whatever its value.
    char Payload[2 * tRecordPool::MaxSize] = {};
};

TEST(RecordPool, AFreedMessageIsTheNextOfItsSizeTaken)
{
    // Without pooling the heap need not hand the same address out again.
    if (!tRecordPool::Pooling)
        GTEST_SKIP() << "records come from the heap under AddressSanitizer";
    tSimulation sim;
    auto* first = new tMessageForm(&sim);
    // Noted before the delete, because the stack goes with its message; both records are expected
    // back.
    void* stack = first->ReturnStack.get();
    delete first;
    auto* again = new tMessageForm(&sim);
    EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(first));
    EXPECT_EQ(static_cast<void*>(again->ReturnStack.get()), stack);
    delete again;
}

TEST(RecordPool, APoolLivesUntilItsSimulationAndItsLastRecordAreGone)
{
    const std::size_t before = tRecordPool::Alive();
    auto sim = std::make_unique<tSimulation>();
    EXPECT_EQ(tRecordPool::Alive(), before + 1);
    auto* kept = new tMessageForm(sim.get());
    auto* huge = new HugeMessage(sim.get());
    huge->Payload[sizeof huge->Payload - 1] = 1;
    sim.reset();
    // With pooling, kept still holds the pool, so the count stays at before + 1; without it, the
    // count is back to before at once.
    EXPECT_EQ(tRecordPool::Alive(), before + (tRecordPool::Pooling ? 1 : 0));
    delete huge;
    kept->Code = 7; // still usable after its simulation
    delete kept;
    EXPECT_EQ(tRecordPool::Alive(), before);
}

// Enough messages for the pool to go past its first arenas into whole huge ones: every
// record keeps operator new's alignment, none overlaps another, and all are given back.
TEST(RecordPool, AManyRecordPoolKeepsItsRecordsApartAndAligned)
{
    const std::size_t before = tRecordPool::Alive();
    {
        tSimulation sim;
        // Declared after sim, so the messages are destroyed first when the block ends.
        std::vector<std::unique_ptr<tMessageForm>> held;
        for (int k = 0; k < 40000; ++k) {
            held.emplace_back(new tMessageForm(&sim));
            // The index marks each record; if two overlapped, a later write would spoil an earlier
            // mark, which the next loop would find.
            held.back()->Code = k;
            const auto at = reinterpret_cast<std::uintptr_t>(held.back().get());
            ASSERT_EQ(at % alignof(std::max_align_t), 0u);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(held.back()->ReturnStack.get()) %
                          alignof(std::max_align_t),
                      0u);
        }
        for (int k = 0; k < 40000; ++k)
            ASSERT_EQ(held[static_cast<std::size_t>(k)]->Code, k);
        // Frees the older half and then takes as many again, so the pool is also destroyed after
        // records have been returned and taken anew.
        held.erase(held.begin(), held.begin() + 20000);
        for (int k = 0; k < 20000; ++k)
            held.emplace_back(new tMessageForm(&sim));
    }
    EXPECT_EQ(tRecordPool::Alive(), before);
}

TEST(RecordPool, MessagesMadeDuringARunComeFromTheRunningSimulation)
{
    if (!tRecordPool::Pooling)
        GTEST_SKIP() << "records come from the heap under AddressSanitizer";
    const std::size_t before = tRecordPool::Alive();
    std::vector<Delivery> log;
    auto a = std::make_unique<tSimulation>();
    TestAgent agent = MakeAgent(*a, 100, nullptr, &log);
    auto* start = new tMessageForm(a.get());
    start->Code = 1;
    start->Addressee = agent.Agent;
    agent.Manager->Send(start);
    auto* helper = new TestAssistant(102, agent.Agent, &log);
    // The hold puts an event at 10 in the calendar, past the end time of 5, so Run does not fail
    // for want of messages.
    helper->Handler = [&](tMessageForm*& Msg) { helper->Hold(Msg, 10); };
    tMessageForm* made = nullptr;
    agent.Manager->Handler = [&](tMessageForm*& Msg) {
        // Cloned inside a handler, while a is running, although b was constructed later.
        made = Msg->Clone();
        Msg->Addressee = helper;
        agent.Manager->StartAssistant(Msg);
    };
    auto b = std::make_unique<tSimulation>(); // current on this thread until a runs
    a->Run(5);
    ASSERT_NE(made, nullptr);
    b.reset();
    a.reset();
    EXPECT_EQ(tRecordPool::Alive(), before + 1); // a's pool, held by the clone
    delete made;
    EXPECT_EQ(tRecordPool::Alive(), before);
}

} // namespace
