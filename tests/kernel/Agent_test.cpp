/*
 * Checks how one simulation's agent tree registers codes, refuses ids, routes messages and brings
 * answers back over the return stack. Tests call the managers directly, and mail waits in
 * mailboxes until pass() delivers it. Deliveries land in a shared log as receiver, code and time.
 * A manager's id is its agent's id plus one, so 301 is the manager of agent 300.
 */
#include "Fixture.h"

#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Returns the text of the exception that body raises. The marker for no exception makes a missing
// one fail the comparison, and also lets a test assert success.
std::string errorOf(auto&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing raised>";
}

// boss 100 -> shop 500 -> { moves 200, pits 300 }; env 600 under the boss.
class Tree : public ::testing::Test {
protected:
    // Order matters here: members are built from top to bottom, and each MakeAgent call needs sim,
    // the log's address and its parent agent. Building env before shop is also why the tests
    // expect the boss's children as env, then shop.
    tSimulation sim;
    std::vector<Delivery> log;
    TestAgent boss = MakeAgent(sim, 100, nullptr, &log);
    TestAgent env = MakeAgent(sim, 600, boss.Agent, &log);
    TestAgent shop = MakeAgent(sim, 500, boss.Agent, &log);
    TestAgent moves = MakeAgent(sim, 200, shop.Agent, &log);
    TestAgent pits = MakeAgent(sim, 300, shop.Agent, &log);

    tMessageManager& engine() { return *sim.MessageManager; }
    // Runs the mailboxes once at the current time.
    void pass() { engine().ProcessMailboxes(); }
};

TEST_F(Tree, RegisteringACodeWalksUpTheAncestorsOnce)
{
    pits.Agent->RegisterService(1006);
    EXPECT_EQ(pits.Manager->OwnServices, tMessageList{1006});
    EXPECT_EQ(shop.Manager->SubServices, tMessageList{1006});
    EXPECT_EQ(boss.Manager->SubServices, tMessageList{1006});
    moves.Agent->RegisterService(1006); // a sibling: the ancestors have it already
    EXPECT_EQ(shop.Manager->SubServices, tMessageList{1006});
    pits.Agent->RegisterService(1006); // again: no change anywhere
    EXPECT_EQ(pits.Manager->OwnServices, tMessageList{1006});
    const tService* service = sim.YellowPages->FindService(1006);
    ASSERT_NE(service, nullptr);
    // The directory keeps one entry per code and lists its agents in order of registration without
    // repeats; ServingAgent gives the first, here the pits.
    EXPECT_EQ(service->Agents, (std::vector<tAgent*>{pits.Agent, moves.Agent}));
    EXPECT_EQ(sim.YellowPages->Services.size(), 1u);
    EXPECT_EQ(sim.YellowPages->ServingAgent(1006), pits.Agent);
}

TEST_F(Tree, DirectoryAndRegistrationErrorsHaveTheirTexts)
{
    EXPECT_EQ(errorOf([&] { (void)sim.YellowPages->ServingAgent(1234); }),
              "No service for message with code 1234 is registered!");
    // An entry added by hand has no agents, which is how the second text is reached: the code is
    // known but nobody serves it.
    sim.YellowPages->Services.push_back(std::make_unique<tService>(77));
    EXPECT_EQ(errorOf([&] { (void)sim.YellowPages->ServingAgent(77); }),
              "No serving agent for service with message code 77 is registered!");

    TestAgent bare = MakeAgent(sim, 700, shop.Agent, &log, false);
    EXPECT_EQ(errorOf([&] { bare.Agent->RegisterService(1); }),
              "Agent ID=700 has no manager defined!");
    // The leaf has a manager, 801, but its parent does not, so the walk up the ancestors raises
    // and names agent 700 rather than 800.
    TestAgent leaf = MakeAgent(sim, 800, bare.Agent, &log);
    EXPECT_EQ(errorOf([&] { leaf.Agent->RegisterService(2); }),
              "Agent ID=700 has no manager defined!");

    const auto managers = engine().ManagerCount;
    EXPECT_EQ(errorOf([&] { new TestManager(1, nullptr, &log); }),
              "tAgentComponent.Create: Agent is not specified!");
    EXPECT_EQ(engine().ManagerCount, managers);
}

TEST_F(Tree, ASecondBossIsRefusedAndLeavesNoTrace)
{
    const auto agents = sim.AgentList.Count();
    EXPECT_EQ(errorOf([&] { new tAgent(999, nullptr, &sim); }),
              "Only one Agent can be Boss Agent! Please specify valid parent agent.");
    EXPECT_EQ(sim.BossAgent, boss.Agent);
    EXPECT_EQ(sim.AgentList.Count(), agents);
    EXPECT_EQ(boss.Agent->Children, (tAgentList{env.Agent, shop.Agent}));
    EXPECT_EQ(shop.Agent->Children, (tAgentList{moves.Agent, pits.Agent}));
}

TEST_F(Tree, AnIdAlreadyTakenInTheSimulationIsRefusedAndLeavesNoTrace)
{
    const auto agents = sim.AgentList.Count();
    const auto managers = engine().ManagerCount;
    // Ids are shared by agents, managers and assistants: 500 is the shop agent, 301 the pits'
    // manager, 200 the moves agent and 601 env's manager. An agent therefore cannot take a
    // manager's id either.
    const struct {
        std::function<void()> Make;
        const char* Text;
    } cases[] = {
        {[&] { new tAgent(500, boss.Agent, &sim); },
         "Component ID=500 is already taken in this simulation"},
        {[&] { new tAgent(301, boss.Agent, &sim); },
         "Component ID=301 is already taken in this simulation"},
        {[&] { new TestManager(200, moves.Agent, &log); },
         "Component ID=200 is already taken in this simulation"},
        {[&] { new TestAssistant(601, env.Agent, &log); },
         "Component ID=601 is already taken in this simulation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.Make), c.Text);
    EXPECT_EQ(sim.AgentList.Count(), agents);
    EXPECT_EQ(engine().ManagerCount, managers);
    EXPECT_EQ(moves.Agent->Manager, moves.Manager);
    EXPECT_EQ(env.Agent->Assistants.Count(), 0);
    EXPECT_EQ(boss.Agent->Children, (tAgentList{env.Agent, shop.Agent}));

    // A refused component frees its Id; another simulation has Ids of its own.
    EXPECT_NE(errorOf([&] { new tAgent(999, nullptr, &sim); }), "<nothing raised>");
    EXPECT_EQ(errorOf([&] { new TestAssistant(999, env.Agent, &log); }), "<nothing raised>");
    tSimulation other;
    EXPECT_EQ(errorOf([&] { MakeAgent(other, 100, nullptr, &log); }), "<nothing raised>");
}

TEST_F(Tree, NamesResolveToTheFirstExactMatch)
{
    sim.RegisterAddress(pits.Manager, "Pits", 301);
    sim.RegisterAddress(moves.Manager, "Pits", 201);
    EXPECT_EQ(sim.FindAddress("Pits"), 0);
    EXPECT_EQ(sim.AddressAt(0).Component, pits.Manager);
    EXPECT_EQ(sim.AddressAt(0).Value, 301);
    EXPECT_EQ(sim.FindAddress("pits"), -1);
    EXPECT_EQ(sim.FindAddress("Pit"), -1);
}

TEST_F(Tree, AddressedMessagesReachServingManagersOrAreRoutedFromTheAddressee)
{
    pits.Agent->RegisterService(1006);
    env.Agent->RegisterService(1018);
    // Served by the addressee's manager.
    shop.Manager->Send(NewMessage(sim, 1006, pits.Agent));
    // Not served by the moves agent: routed from it, up to the shop and down to the pits.
    shop.Manager->Send(NewMessage(sim, 1006, moves.Agent));
    // No addressee: routed from the sender's agent (the boss) down to the environment.
    boss.Manager->Send(NewMessage(sim, 1018));
    EXPECT_EQ(pits.Manager->MailCount, 2);
    EXPECT_EQ(env.Manager->MailCount, 1);
    EXPECT_EQ(engine().MailboxCount, 3);
    pass();
    // Env's message was sent last but is delivered first, so the order between managers is not the
    // order of sending.
    EXPECT_EQ(log, (std::vector<Delivery>{{601, 1018, 0}, {301, 1006, 0}, {301, 1006, 0}}));
    EXPECT_EQ(pits.Manager->MailCount, 0);
    EXPECT_EQ(engine().MailboxCount, 0);
}

TEST_F(Tree, RoutingFailuresHaveTheirTexts)
{
    // A Send that raises does not take the message over, so the unique_ptr still owns it and it
    // can be used again below.
    std::unique_ptr<tMessageForm> lost(NewMessage(sim, 4321));
    // Routed from the sender's agent, which the text names.
    EXPECT_EQ(errorOf([&] { boss.Manager->Send(lost.get()); }),
              "No service for message code=4321, sent by component ID=101");
    lost->Sender = nullptr;
    EXPECT_EQ(errorOf([&] { (void)engine().FindServingManager(*lost); }),
              "No service for message code=4321");
    TestAgent bare = MakeAgent(sim, 7, boss.Agent, &log, false);
    std::unique_ptr<tMessageForm> nowhere(NewMessage(sim, 42, bare.Agent));
    EXPECT_EQ(errorOf([&] { shop.Manager->Send(nowhere.get()); }),
              "Empty Message Address, Sender's ID = 501  Code: 42");
}

TEST_F(Tree, RequestAndResponseTravelThroughTheReturnStack)
{
    pits.Agent->RegisterService(1006);
    shop.Agent->RegisterService(1007);
    // The pits answer with the message they received: a new code, then Response, which sends it to
    // the manager on top of the return stack.
    pits.Manager->Handler = [&](tMessageForm*& m) {
        m->Code = 1007;
        pits.Manager->Response(m);
        EXPECT_EQ(m->Kind, tMessageKind::mkResponse);
    };
    int depthAtAnswer = -1;
    // Recorded while the shop handles the answer: 0 means its own entry was already taken off the
    // stack.
    shop.Manager->Handler = [&](tMessageForm*& m) { depthAtAnswer = m->ReturnStack->Depth; };
    tMessageForm* msg = NewMessage(sim, 1006, pits.Agent);
    shop.Manager->Request(msg);
    EXPECT_EQ(msg->Kind, tMessageKind::mkRequest);
    EXPECT_EQ(msg->ReturnStack->Top(), shop.Manager);
    EXPECT_EQ(msg->Serial, engine().LastSerial);
    // One pass is enough for both deliveries, because the answer is posted while the pass is
    // running.
    pass();
    EXPECT_EQ(log, (std::vector<Delivery>{{301, 1006, 0}, {501, 1007, 0}}));
    EXPECT_EQ(depthAtAnswer, 0);
}

TEST_F(Tree, AResponseTheRequesterDoesNotServeIsRoutedFromItsAgent)
{
    pits.Agent->RegisterService(1006);
    env.Agent->RegisterService(1007); // the shop does not serve the answer
    pits.Manager->Handler = [&](tMessageForm*& m) {
        m->Code = 1007;
        pits.Manager->Response(m);
    };
    shop.Manager->Request(NewMessage(sim, 1006, pits.Agent));
    pass();
    // The answer is routed from the shop up to the boss and down to env, ending at 601 although
    // the return address was the shop's manager.
    EXPECT_EQ(log, (std::vector<Delivery>{{301, 1006, 0}, {601, 1007, 0}}));
}

TEST_F(Tree, AResponseWithoutAReturnAddressFailsAndChangesNothing)
{
    std::unique_ptr<tMessageForm> msg(NewMessage(sim, 5, env.Agent));
    // The stack is empty because the message was never requested. The call fails before anything
    // is written, so addressee, serial and kind keep their values.
    EXPECT_EQ(errorOf([&] { shop.Manager->Response(msg.get()); }),
              "No return address after finishing of net");
    EXPECT_EQ(msg->Addressee, env.Agent);
    EXPECT_EQ(msg->Serial, 0);
    EXPECT_EQ(msg->Kind, tMessageKind::mkNone);
}

TEST_F(Tree, SendingToAnOwnAssistantUsesTheImmediateList)
{
    auto* helper = new TestAssistant(202, moves.Agent, &log);
    tMessageForm* msg = NewMessage(sim, 9, helper);
    moves.Manager->Send(msg);
    EXPECT_EQ(engine().ImmediateList.First(), msg);
    EXPECT_EQ(engine().MailboxCount, 0);
    // Even a plain Send to an own assistant puts the sending manager on the return stack, while
    // the kind stays mkSend.
    EXPECT_EQ(msg->ReturnStack->Depth, 1);
    EXPECT_EQ(msg->ReturnStack->Top(), moves.Manager);
    EXPECT_EQ(msg->Sender, moves.Manager);
    EXPECT_EQ(msg->Kind, tMessageKind::mkSend);
}

TEST(Counters, SerialsWrapWithoutSignedOverflowAndSkipZero)
{
    tSimulation sim;
    auto* agent = new tAgent(1, nullptr, &sim);
    auto* manager = new TestManager(2, agent, nullptr);
    tMessageManager& engine = *sim.MessageManager;
    // 0x7FFFFFFF is the largest signed value, so the next serial wraps to INT32_MIN and the one
    // after is INT32_MIN + 1.
    engine.LastSerial = 0x7FFFFFFF;
    std::vector<std::int32_t> serials;
    for (int i = 0; i < 2; ++i) {
        tMessageForm* m = NewMessage(sim, 1, agent);
        manager->Send(m);
        serials.push_back(m->Serial);
    }
    // From -1 the next value would be 0, which is the serial of a message not yet sent, so the
    // counter goes on to 1.
    engine.LastSerial = -1;
    tMessageForm* m = NewMessage(sim, 1, agent);
    manager->Send(m);
    serials.push_back(m->Serial);
    EXPECT_EQ(serials, (std::vector<std::int32_t>{INT32_MIN, INT32_MIN + 1, 1}));

    // Entities have a counter of their own under the same rule, set through a free function and
    // not through a simulation.
    SetLastEntitySerial(-1);
    tEntity a(1);
    tEntity b(2);
    EXPECT_EQ(a.Serial, 1); // 0 is skipped
    EXPECT_EQ(b.Serial, 2);
    SetLastEntitySerial(INT32_MAX);
    tEntity c(3);
    EXPECT_EQ(c.Serial, INT32_MIN);
}

} // namespace
