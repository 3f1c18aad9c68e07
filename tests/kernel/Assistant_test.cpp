/*
 * Follows messages through StartAssistant, Hold and Finish. The manager starts an assistant
 * through the immediate list, Hold gives the message back to the same assistant when the duration
 * is over, and Finish returns it to the manager on top of the return stack. Handlers are set
 * before sim.Run, which moves the clock, and the log shows who got which code at what time.
 */
#include "Fixture.h"

#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t Working = 700; // an assistant's own wait marker

// An agent 100 with manager 101 and two assistants 102, 103 that hold for Param1 units.
class Assistants : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (TestAssistant* a : {first, second}) {
            a->Handler = [a](tMessageForm*& m) {
                if (m->Code == CodeStartAssistant) {
                    // The handler sees the message twice. The code has to change before Hold, or
                    // the message would come back as a start and be held again instead of
                    // finished.
                    m->Code = Working;
                    a->Hold(m, m->Param1);
                } else if (m->Code == Working) {
                    a->Finish(m);
                }
            };
        }
    }
    tMessageForm* start(TestAssistant* a, tSimTime duration)
    {
        tMessageForm* m = NewMessage(sim, 1, a);
        m->Param1 = static_cast<std::int32_t>(duration);
        boss.Manager->StartAssistant(m);
        return m;
    }
    void keepBusy() // far events, so that the run does not run dry (it takes the first)
    {
        for (tSimTime t : {1'000'000, 2'000'000}) {
            // Inserted straight into the calendar without a sequence number, which is enough
            // because the two times differ. The receiver has no log, so the expected deliveries
            // are not disturbed.
            tMessageForm* m = NewMessage(sim, 1, idle);
            m->Time = t;
            sim.MessageManager->Calendar.Insert(m);
        }
    }

    tSimulation sim;
    std::vector<Delivery> log;
    TestAgent boss = MakeAgent(sim, 100, nullptr, &log);
    TestAssistant* first = new TestAssistant(102, boss.Agent, &log);
    TestAssistant* second = new TestAssistant(103, boss.Agent, &log);
    TestAssistant* idle = new TestAssistant(104, boss.Agent, nullptr); // not logged
};

TEST_F(Assistants, StartHoldFinishBringsTheMessageBackAfterTheDuration)
{
    tMessageForm* msg = start(first, 40);
    EXPECT_EQ(msg->Kind, tMessageKind::mkStart);
    EXPECT_EQ(msg->Code, CodeStartAssistant);
    EXPECT_EQ(msg->ReturnStack->Top(), boss.Manager);
    EXPECT_EQ(sim.MessageManager->ImmediateList.First(), msg);
    tMessageForm* finished = nullptr;
    boss.Manager->Handler = [&](tMessageForm*& m) {
        finished = m;
        // The handler gets a reference to the caller's pointer; clearing it keeps the message from
        // the engine, so the test has to delete it at the end.
        m = nullptr; // kept for inspection
    };
    keepBusy();
    sim.Run(100);
    EXPECT_EQ(log, (std::vector<Delivery>{{102, CodeStartAssistant, 0},
                                          {102, Working, 40},
                                          {101, CodeAssistantFinished, 40}}));
    ASSERT_EQ(finished, msg);
    EXPECT_EQ(msg->Kind, tMessageKind::mkFinish);
    EXPECT_EQ(msg->AssistantId, 102);
    EXPECT_EQ(msg->Sender, first);
    EXPECT_EQ(msg->ReturnStack->Depth, 0);
    delete msg;
}

TEST_F(Assistants, AZeroHoldUsesTheImmediateListAfterTheMailboxes)
{
    first->Handler = [&](tMessageForm*& m) {
        if (m->Code == CodeStartAssistant) {
            auto* note = NewMessage(sim, 5, boss.Agent);
            boss.Manager->Send(note); // mail, handled before the held message returns
            const auto seq = sim.MessageManager->LastSeq;
            m->Code = Working;
            first->Hold(m, 0);
            // A hold of 0 takes no sequence number because the message does not go through the
            // calendar.
            EXPECT_EQ(sim.MessageManager->LastSeq, seq);
            EXPECT_EQ(m->Kind, tMessageKind::mkHold);
            EXPECT_EQ(m->Sender, boss.Manager); // a hold does not change the sender
        }
    };
    start(first, 0);
    keepBusy();
    sim.Run(10);
    EXPECT_EQ(
        log, (std::vector<Delivery>{{102, CodeStartAssistant, 0}, {101, 5, 0}, {102, Working, 0}}));
}

TEST_F(Assistants, EqualHoldsComeBackInHoldOrder)
{
    // The assistant with the higher id starts first, so neither id nor age can explain the order.
    // Each finish is also handled before the next message due at 30.
    start(second, 30);
    start(first, 30);
    keepBusy();
    sim.Run(100);
    EXPECT_EQ(log, (std::vector<Delivery>{{103, CodeStartAssistant, 0},
                                          {102, CodeStartAssistant, 0},
                                          {103, Working, 30},
                                          {101, CodeAssistantFinished, 30},
                                          {102, Working, 30},
                                          {101, CodeAssistantFinished, 30}}));
}

TEST_F(Assistants, HoldOrderSurvivesTheSequenceCounterWrapping)
{
    // Compared as plain numbers, 0 would come before 0xFFFFFFFF and the second hold would leave
    // first.
    sim.MessageManager->LastSeq = 0xFFFFFFFEu;
    start(second, 30); // sequence 0xFFFFFFFF
    start(first, 30);  // sequence 0
    keepBusy();
    sim.Run(31);
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[2], (Delivery{103, Working, 30}));
    EXPECT_EQ(log[4], (Delivery{102, Working, 30}));
}

TEST_F(Assistants, FinishReturnsToTheStarterNotToItsRequester)
{
    // The boss requests work of a child agent whose manager starts an assistant.
    TestAgent worker = MakeAgent(sim, 200, boss.Agent, &log);
    worker.Agent->RegisterService(1);
    auto* job = new TestAssistant(202, worker.Agent, &log);
    job->Handler = [job](tMessageForm*& m) {
        if (m->Code == CodeStartAssistant) {
            m->Code = Working;
            job->Hold(m, 5);
        } else if (m->Code == Working) {
            job->Finish(m);
        }
    };
    worker.Manager->Handler = [&](tMessageForm*& m) {
        if (m->Code == 1) {
            // The request itself goes on to the assistant. Its stack then holds the boss and,
            // above it, the worker's manager; Finish takes off the upper entry, so depth 1 with
            // the boss on top remains.
            m->Addressee = job;
            worker.Manager->StartAssistant(m);
        }
    };
    tMessageForm* request = NewMessage(sim, 1, worker.Agent);
    boss.Manager->Request(request);
    int depthAtFinish = -1;
    // inner copies the handler set above before it is replaced, so the wrapper can record the
    // stack and then call it. The request has not been delivered yet, because it waits for
    // sim.Run.
    worker.Manager->Handler = [&, inner = worker.Manager->Handler](tMessageForm*& m) {
        if (m->Code == CodeAssistantFinished) {
            depthAtFinish = m->ReturnStack->Depth;
            EXPECT_EQ(m->ReturnStack->Top(), boss.Manager);
        }
        inner(m);
    };
    keepBusy();
    sim.Run(10);
    EXPECT_EQ(log.back(), (Delivery{201, CodeAssistantFinished, 5}));
    EXPECT_EQ(depthAtFinish, 1);
}

TEST_F(Assistants, MisuseRaisesAndChangesNothing)
{
    // The same message, still owned by the test, goes through all three wrong calls. Its stack is
    // empty, since it was never sent or started, which makes Finish and Send raise.
    std::unique_ptr<tMessageForm> msg(NewMessage(sim, 3, first));
    msg->Sender = boss.Manager;
    try {
        first->Hold(msg.get(), -1);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Invalid Duration");
    }
    EXPECT_EQ(msg->Time, -10000);
    EXPECT_EQ(msg->Serial, 0);
    EXPECT_TRUE(sim.MessageManager->IsIdle());
    try {
        first->Finish(msg.get());
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "No return address after finishing of CA");
    }
    EXPECT_EQ(msg->Code, 3);
    EXPECT_EQ(msg->AssistantId, 0);
    try {
        first->Send(msg.get());
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Message stack underflow");
    }
}

} // namespace
