/*
 * Checks what a message starts with, what a copy takes over, how an owner's count of live messages
 * moves, and how the return stack behaves at its limits. The tests share a fixture of one
 * simulation and two agents, whose managers serve as senders and stack entries. Messages are made
 * and changed directly and the simulation is never run, so each result comes straight from the
 * call under test.
 */
#include "Fixture.h"

#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// The order of the fields matters: both agents are built from sim and log, and child needs
// boss.Agent as its parent. The managers get their agent's id plus one, 101 and 201.
class MessageTest : public ::testing::Test {
protected:
    tSimulation sim;
    std::vector<Delivery> log;
    TestAgent boss = MakeAgent(sim, 100, nullptr, &log);
    TestAgent child = MakeAgent(sim, 200, boss.Agent, &log);
};

TEST_F(MessageTest, ANewMessageHasItsInitialValues)
{
    tMessageForm m(&sim);
    EXPECT_EQ(m.Serial, 0);
    EXPECT_EQ(m.FormName, "A");
    EXPECT_EQ(m.Owner, &sim);
    EXPECT_EQ(m.Kind, tMessageKind::mkNone);
    EXPECT_EQ(m.Time, -10000);
    EXPECT_FLOAT_EQ(m.Priority, 5.0f);
    EXPECT_EQ(m.ReturnStack->Depth, 0);
    EXPECT_EQ(m.FormNumber, -1);
    EXPECT_EQ(m.FormLetter, 61);
    EXPECT_TRUE(m.IsFree());
}

// A simulation counts the messages it owns, wherever they are, until they are destroyed
// or pass to another owner.
TEST_F(MessageTest, EveryMessageIsCountedByItsOwnerWhileItLives)
{
    const std::int64_t before = sim.MessagesAlive(); // the agents' own
    auto* m = new tMessageForm(&sim);
    EXPECT_EQ(sim.MessagesAlive(), before + 1);
    tMessageForm* copy = m->Clone();
    EXPECT_EQ(sim.MessagesAlive(), before + 2);
    tSimulation other;
    tMessageForm foreign(&other);
    EXPECT_EQ(other.MessagesAlive(), 1);
    // CopyFrom takes over the owner too, so sim's count falls from before + 2 to before + 1 while
    // other's rises from 1 to 2.
    copy->CopyFrom(foreign); // now the other simulation's
    EXPECT_EQ(sim.MessagesAlive(), before + 1);
    EXPECT_EQ(other.MessagesAlive(), 2);
    copy->CountAlive(); // once only
    EXPECT_EQ(other.MessagesAlive(), 2);
    delete copy;
    EXPECT_EQ(other.MessagesAlive(), 1);
    delete m;
    EXPECT_EQ(sim.MessagesAlive(), before);
    // A message may have no owner; sim's count then stays as it was.
    const tMessageForm ownerless(static_cast<tSimulation*>(nullptr));
    EXPECT_EQ(sim.MessagesAlive(), before);
}

TEST_F(MessageTest, CloneCopiesTheReturnChainButNotIdentityOrTime)
{
    tMessageForm m(&sim);
    m.Serial = 9;
    m.FormName = "B";
    m.Time = 1234;
    m.CalendarSeq = 77;
    m.Code = 1005;
    m.Param1 = 1;
    m.Param2 = 2;
    m.AssistantId = 3;
    m.Priority = 1.5f;
    m.Addressee = child.Agent;
    m.Sender = boss.Manager;
    m.Kind = tMessageKind::mkRequest;
    m.FormNumber = 12;
    m.FormLetter = 'A';
    // Boss is pushed twice with child in between, so the copy must keep both order and repeats:
    // its pops give boss, then child.
    for (tManager* mgr :
         {static_cast<tManager*>(boss.Manager), static_cast<tManager*>(child.Manager),
          static_cast<tManager*>(boss.Manager)})
        m.ReturnStack->Push(mgr);

    std::unique_ptr<tMessageForm> copy(m.Clone());
    EXPECT_EQ(copy->Serial, 0);
    EXPECT_EQ(copy->FormName, "A");
    EXPECT_EQ(copy->Time, -10000);
    EXPECT_EQ(copy->CalendarSeq, 0u);
    EXPECT_EQ(copy->Code, 1005);
    EXPECT_EQ(copy->Param1, 1);
    EXPECT_EQ(copy->Param2, 2);
    EXPECT_EQ(copy->AssistantId, 3);
    EXPECT_FLOAT_EQ(copy->Priority, 1.5f);
    EXPECT_EQ(copy->Addressee, child.Agent);
    EXPECT_EQ(copy->Sender, boss.Manager);
    EXPECT_EQ(copy->Kind, tMessageKind::mkRequest);
    EXPECT_EQ(copy->FormNumber, 12);
    EXPECT_EQ(copy->FormLetter, 'A');
    ASSERT_EQ(copy->ReturnStack->Depth, 3);
    EXPECT_NE(copy->ReturnStack.get(), m.ReturnStack.get());
    EXPECT_EQ(copy->ReturnStack->Pop(), boss.Manager);
    EXPECT_EQ(copy->ReturnStack->Pop(), child.Manager);
    // Two pops from the copy leave the original three deep, so the chain was copied, not shared.
    EXPECT_EQ(m.ReturnStack->Depth, 3);
    EXPECT_EQ(m.ReturnStack->Top(), boss.Manager);
}

TEST_F(MessageTest, CloneOfAModelMessageKeepsItsClass)
{
    CountedMessage m(&sim);
    // Taken after m exists, so before + 1 stands for the copy alone.
    const int before = CountedMessage::Alive;
    std::unique_ptr<tMessageForm> copy(m.Clone());
    EXPECT_NE(dynamic_cast<CountedMessage*>(copy.get()), nullptr);
    EXPECT_EQ(CountedMessage::Alive, before + 1);
}

TEST_F(MessageTest, TheStackHoldsEightAndRefusesTheNinthIntact)
{
    tStack stack;
    // Even slots hold child's manager and odd ones boss's, so popping from slot 7 down to 0 must
    // alternate, starting with boss.
    for (int i = 0; i < 8; ++i)
        stack.Push(i % 2 ? boss.Manager : child.Manager);
    try {
        stack.Push(boss.Manager);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Message stack overflow");
    }
    EXPECT_EQ(stack.Depth, 8);
    for (int i = 7; i >= 0; --i)
        EXPECT_EQ(stack.Pop(), i % 2 ? boss.Manager : child.Manager);
    EXPECT_EQ(stack.Items[0], nullptr); // popped slots are cleared
    try {
        (void)stack.Pop();
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Message stack underflow");
    }
}

TEST_F(MessageTest, GetAttributeAnswersItsSelectors)
{
    tMessageForm m(&sim);
    m.Param1 = 11;
    m.Param2 = 22;
    m.AssistantId = 33;
    m.Code = 44;
    m.Sender = child.Manager;
    // 0xFFFC answers with the sender's id, here 200 + 1 = 201; 0 and 1005 select nothing and give
    // 0.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0xFFF9, 22}, {0xFFFA, 11}, {0xFFFB, 33}, {0xFFFC, 201}, {0xFFFD, 44},
        {0xFFFE, 0},  {0xFFFF, 0},  {0, 0},       {1005, 0},
    };
    for (auto [selector, expected] : cases)
        EXPECT_EQ(m.GetAttribute(selector), expected) << selector;
}

} // namespace
