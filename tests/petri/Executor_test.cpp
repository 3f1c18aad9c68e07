#include "NetFixture.h"

#include "petri/Components.h"
#include "petri/Executor.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A net file: two free lines, the counts, the transitions, a separator, the places.
std::string netText(const std::vector<std::string>& Transitions,
                    const std::vector<std::string>& Places)
{
    std::string text = "net\r\nt;e\r\n" + std::to_string(Transitions.size()) + ";" +
                       std::to_string(Places.size()) + "\r\n";
    for (const std::string& t : Transitions)
        text += t + "\r\n";
    text += "places\r\n";
    for (const std::string& p : Places)
        text += p + "\r\n";
    return text;
}

// The routines the test nets name.
std::int64_t choose(tNetStep& Step)
{
    return Step.Message->Param1;
}
std::int64_t mark(tNetStep& Step)
{
    Step.Message->Code = 77;
    return 0;
}
std::int64_t echo(tNetStep& Step)
{
    Step.Message->Code = 100 + Step.Message->Param1;
    return 0;
}
std::int64_t later(tNetStep&)
{
    return 25;
}
std::int64_t back(tNetStep&)
{
    return -5;
}
std::int64_t noMessage(tNetStep& Step)
{
    return Step.Message ? 1 : 2;
}

constexpr tNetProgram programs[] = {
    {"Choose", &choose}, {"Mark", &mark}, {"Echo", &echo},
    {"Later", &later},   {"Back", &back}, {"NoMessage", &noMessage},
};

class Recorder : public tDeliveryListener {
public:
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        Log.push_back({Receiver.Id, Msg.Code, Receiver.Simulation->MessageManager->Now});
    }
    std::vector<Delivery> Log;
};

enum class On { Manager, Assistant };

// The client (manager 101) asks the net component: a manager (201) or a continual
// assistant (203) of agent 200.  Agent 200 also has the worker (202), which holds what it
// is started with for 10 units and finishes; the server (manager 301) answers whatever
// it is asked with the code plus 1.  Every manager serves every code the nets use.
class NetWorld {
public:
    NetWorld(const std::string& Text, On Where) : file(Text)
    {
        boss = new tAgent(100, nullptr, &sim);
        client = new TestManager(101, boss, nullptr);
        netAgent = new tAgent(200, boss, &sim);
        if (Where == On::Manager)
            component = netManager = new tNetManager(201, file.Path, netAgent, programs);
        else
            new TestManager(201, netAgent, nullptr);
        worker = new TestAssistant(202, netAgent, nullptr);
        worker->Handler = [this](tMessageForm*& Msg) {
            if (Msg->Code == CodeStartAssistant) {
                Msg->Code = 7;
                worker->Hold(Msg, 10);
            } else if (Msg->Code == 7) {
                worker->Finish(Msg);
            }
        };
        if (Where == On::Assistant)
            component = new tNetAssistant(203, file.Path, netAgent, programs);
        server = new tAgent(300, boss, &sim);
        auto* answering = new TestManager(301, server, nullptr);
        answering->Handler = [answering](tMessageForm*& Msg) {
            if (Msg->ReturnStack->Depth == 0)
                return; // a new message: dropped, and destroyed by the kernel
            Msg->Code += 1;
            answering->Response(Msg);
        };
        for (tAgent* agent : {boss, netAgent, server})
            for (std::int32_t code :
                 {1, 5, 6, 7, 10, 11, 20, 21, 77, 98, 99, 101, 102, CodeAssistantFinished})
                agent->RegisterService(code);
        const struct {
            const char* Name;
            tSimComponent* Component;
            std::int32_t Value;
        } names[] = {
            {"Server", server, 300}, {"Worker", worker, 202}, {"Go", nullptr, 5},
            {"Ask", nullptr, 10},    {"Answer", nullptr, 11}, {"Note", nullptr, 20},
            {"Done", nullptr, 99},   {"Else", nullptr, 98},   {"One", nullptr, 1},
            {"Two", nullptr, 2},     {"Thirty", nullptr, 30}, {"Start", nullptr, 65534},
            {"Wait", nullptr, 7},
        };
        for (const auto& n : names)
            sim.RegisterAddress(n.Component, n.Name, n.Value);
        sim.RegisterMessageForm(new CountedMessage(&sim)); // "A"
        sim.MessageManager->DeliveryListener = &recorder;
        // Keeps the calendar from running dry.
        auto* clock = new CountedMessage(&sim);
        clock->Code = 1;
        worker->Hold(clock, 1000000);
    }

    // The client asks the net component with Code and Param1: a request to the net
    // manager's agent, or the start of the net assistant.
    tMessageForm* Ask(std::int32_t Code, std::int32_t Param1 = 0)
    {
        tMessageForm* msg = NewMessage(sim, Code);
        msg->Param1 = Param1;
        if (netManager) {
            msg->Addressee = netAgent;
            client->Request(msg);
        } else {
            msg->Addressee = component;
            client->StartAssistant(msg);
        }
        return msg;
    }

    // Runs until time Until; the error's text, or "" when none.
    std::string Run(tSimTime Until = 1000)
    {
        try {
            sim.RunUntil(Until);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    tMOPN& Net() const { return static_cast<tMOPN&>(*component->Net); }
    std::int32_t Instances() const { return Net().Instances.Count(); }
    // Where an error of the net arises, as its text begins.
    std::string At(std::int32_t Transition, std::int32_t Edge) const
    {
        return NetErrorPlace(file.Path, Transition, Edge) + ": ";
    }

    TempFile file;
    tSimulation sim;
    Recorder recorder;
    tAgent* boss = nullptr;
    TestManager* client = nullptr;
    tAgent* netAgent = nullptr;
    tNetManager* netManager = nullptr;
    tMsgComponent* component = nullptr;
    TestAssistant* worker = nullptr;
    tAgent* server = nullptr;
};

// Each rule and place kind, by the deliveries it makes: what reaches whom, when.
TEST(NetRun, EachPlaceKindAndRuleDeliversAsTheNetSays)
{
    const struct {
        const char* why;
        std::vector<std::string> transitions;
        std::vector<std::string> places;
        On where;
        std::vector<std::pair<std::int32_t, std::int32_t>> asked; // code, Param1
        std::vector<Delivery> expected;
    } cases[] = {
        {"Send hands the instance's message on, addressed and coded by the place",
         {"1;1;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Send;Server;Ask;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 10, 0}, {101, 11, 0}}},
        {"an Exec Request waits for the answer, which continues the instance",
         {"1;1;ST;Go;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-", "b;3;Response;-;Done;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 10, 0}, {201, 11, 0}, {101, 99, 0}}},
        {"a Fict Request goes on at once; its answer starts an instance of its own",
         {"1;1;ST;Go;-", "0;0;ST;-;End", "1;1;ST;Answer;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Fict;-;-", "b;4;Response;-;Done;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 10, 0}, {201, 11, 0}, {101, 99, 0}}},
        {"a Notice sends a copy and keeps the message; an ST transition fires every place",
         {"1;2;ST;Go;-", "0;0;ST;-;End"},
         {"a;0;Notice;Server;Note;-;Exec;-;-", "b;2;Response;-;Done;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 20, 0}, {101, 99, 0}, {101, 21, 0}}},
        {"a form's letter makes a new message (it has nobody to answer)",
         {"1;2;ST;Go;-", "0;0;ST;-;End"},
         {"a;0;Notice;Server;Note;-;Exec;-;A", "b;2;Response;-;Done;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 20, 0}, {101, 99, 0}}},
        {"Start runs an assistant and waits for its finish",
         {"1;1;ST;Go;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Start;Worker;-;-;Exec;-;-", "b;3;Response;-;Done;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {202, 65534, 0}, {202, 7, 10}, {201, 65535, 10}, {101, 99, 10}}},
        {"a DT transition chooses by the code of the answer",
         {"1;1;ST;Go;-", "0;2;DT;-;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-", "b;3;Response;-;Else;-;Exec;-;-",
          "c;3;Response;-;Done;-;Exec;Answer;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 10, 0}, {201, 11, 0}, {101, 99, 0}}},
        {"a DT transition with no place for the choice takes the one with no choice",
         {"1;1;ST;Go;-", "0;2;DT;-;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-", "b;3;Response;-;Done;-;Exec;Two;-",
          "c;3;Response;-;Else;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 10, 0}, {201, 11, 0}, {101, 98, 0}}},
        {"a Program routine decides the DT transition its place leads to",
         {"1;1;ST;Go;-", "0;2;DT;-;-", "0;0;ST;-;End"},
         {"a;2;Program;Choose;-;-;Exec;-;-", "b;3;Response;-;Done;-;Exec;One;-",
          "c;3;Response;-;Else;-;Exec;Two;-"},
         On::Manager,
         {{5, 2}, {5, 1}},
         {{201, 5, 0}, {201, 5, 0}, {101, 98, 0}, {101, 99, 0}}},
        {"a Program routine changes the message; '-' keeps the code it set",
         {"1;1;ST;Go;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Program;Mark;-;-;Exec;-;-", "b;3;Response;-;-;-;Exec;-;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {101, 77, 0}}},
        {"each answer continues the instance whose message it is",
         {"1;1;ST;Go;-", "0;1;ST;-;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-", "b;3;Program;Echo;-;-;Exec;-;-",
          "c;4;Response;-;-;-;Exec;-;-"},
         On::Manager,
         {{5, 1}, {5, 2}},
         {{201, 5, 0},
          {201, 5, 0},
          {301, 10, 0},
          {301, 10, 0},
          {201, 11, 0},
          {201, 11, 0},
          {101, 101, 0},
          {101, 102, 0}}},
        {"a routine sees no message once the instance has handed it over",
         {"1;2;ST;Go;-", "0;1;DT;-;-", "0;0;ST;-;End"},
         {"a;0;Send;Server;Ask;-;Exec;-;-", "b;2;Program;NoMessage;-;-;Exec;-;-",
          "c;3;NoPlace;-;-;-;Exec;Two;-"},
         On::Manager,
         {{5, 0}},
         {{201, 5, 0}, {301, 10, 0}, {101, 11, 0}}},
        {"on an assistant: Hold for ParamB units with a code, then Finish",
         {"1;1;ST;Start;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Hold;-;Wait;Thirty;Exec;-;-", "b;3;Finish;-;-;-;Exec;-;-"},
         On::Assistant,
         {{3, 0}},
         {{203, 65534, 0}, {203, 7, 30}, {101, 65535, 30}}},
        {"a Hold whose column 3 names a routine holds for its result",
         {"1;1;ST;Start;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Hold;Later;Wait;Thirty;Exec;-;-", "b;3;Finish;-;-;-;Exec;-;-"},
         On::Assistant,
         {{3, 0}},
         {{203, 65534, 0}, {203, 7, 25}, {101, 65535, 25}}},
        {"a Fict Hold lets the instance end; the held message starts a new one",
         {"1;1;ST;Start;-", "0;0;ST;-;End", "1;1;ST;Wait;-", "0;0;ST;-;End"},
         {"a;2;Hold;-;Wait;Thirty;Fict;-;-", "b;4;Finish;-;-;-;Exec;-;-"},
         On::Assistant,
         {{3, 0}},
         {{203, 65534, 0}, {203, 7, 30}, {101, 65535, 30}}},
        {"an assistant's Notice goes to the manager on top of the copy's stack",
         {"1;2;ST;Start;-", "0;0;ST;-;End"},
         {"a;0;Notice;-;Note;-;Exec;-;~", "b;2;Finish;-;-;-;Exec;-;-"},
         On::Assistant,
         {{3, 0}},
         {{203, 65534, 0}, {101, 20, 0}, {101, 65535, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        {
            NetWorld world(netText(c.transitions, c.places), c.where);
            for (const auto& [code, param] : c.asked)
                world.Ask(code, param);
            EXPECT_EQ(world.Run(), "");
            EXPECT_EQ(world.recorder.Log, c.expected);
            EXPECT_EQ(world.Instances(), 0);
        }
        EXPECT_EQ(CountedMessage::Alive, 0);
    }
}

// Each error names the net file, the transition and the edge, byte for byte.
TEST(NetRun, ANetWithoutAnAnswerFailsNamingWhere)
{
    const std::string invalidDuration = "Trace:\rInvalid Duration\rin\r";
    const struct {
        const char* why;
        std::vector<std::string> transitions;
        std::vector<std::string> places;
        On where;
        std::int32_t transition;
        std::int32_t edge;
        std::string cause;
    } cases[] = {
        {"a message that fits no instance and starts none",
         {"1;0;ST;Ask;End"},
         {},
         On::Manager,
         0,
         0,
         std::string(FitsNoInstanceText) + "5"},
        {"Hold on a manager",
         {"1;1;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Hold;-;-;Thirty;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(AssistantsOnlyText)},
        {"Finish on a manager",
         {"1;1;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Finish;-;-;-;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(AssistantsOnlyText)},
        {"Request on an assistant",
         {"1;1;ST;Start;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-"},
         On::Assistant,
         1,
         1,
         std::string(ManagersOnlyText)},
        {"Start of an agent",
         {"1;1;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Start;Server;-;-;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(NoAssistantText)},
        {"a routine of another component",
         {"1;1;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Program;Worker;-;-;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(NoRoutineText)},
        {"a place beyond the transitions",
         {"1;1;ST;Go;-", "0;0;ST;-;End"},
         {"a;3;NoPlace;-;-;-;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(NoTargetText)},
        {"a waiting place that leads nowhere",
         {"1;1;ST;Go;-"},
         {"a;0;Request;Server;Ask;-;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(WaitsNowhereText)},
        {"the message used after it was sent",
         {"1;1;ST;Go;-", "0;1;ST;-;-", "0;0;ST;-;End"},
         {"a;2;Send;Server;Ask;-;Exec;-;-", "b;3;Response;-;Done;-;Exec;-;-"},
         On::Manager,
         2,
         2,
         std::string(MessageGoneText)},
        {"the message sent while it is on its way",
         {"1;2;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-", "b;2;Send;Server;Ask;-;Exec;-;-"},
         On::Manager,
         1,
         2,
         std::string(MessageAwayText)},
        {"a waiting request of the message after it was sent",
         {"1;2;ST;Go;-", "0;0;ST;-;End"},
         {"a;0;Send;Server;Ask;-;Exec;-;-", "b;2;Request;Server;Ask;-;Exec;-;-"},
         On::Manager,
         1,
         2,
         std::string(MessageGoneText)},
        {"a second waiting request of the message on its way",
         {"1;2;ST;Go;-", "0;0;ST;-;End"},
         {"a;2;Request;Server;Ask;-;Exec;-;-", "b;2;Request;Server;Ask;-;Exec;-;-"},
         On::Manager,
         1,
         2,
         std::string(MessageAwayText)},
        {"a DT transition without a place for the choice",
         {"1;1;DT;Go;-", "0;0;ST;-;End"},
         {"a;2;NoPlace;-;-;-;Exec;Two;-"},
         On::Manager,
         1,
         0,
         std::string(NoChoiceText) + "5"},
        {"a branch that ends without an end transition",
         {"1;1;ST;Go;-", "0;0;ST;-;-"},
         {"a;2;NoPlace;-;-;-;Exec;-;-"},
         On::Manager,
         2,
         0,
         std::string(NeverMovesOnText)},
        {"a loop that never waits",
         {"1;1;ST;Go;-"},
         {"a;1;Program;Mark;-;-;Exec;-;-"},
         On::Manager,
         1,
         1,
         std::string(LoopsText)},
        {"forks that never end",
         {"1;2;ST;Go;-"},
         {"a;1;NoPlace;-;-;-;Exec;-;-", "b;1;NoPlace;-;-;-;Exec;-;-"},
         On::Manager,
         1,
         2,
         std::string(LoopsText)},
        {"more start tokens than the limit",
         {"1000000;0;ST;Go;End"},
         {},
         On::Manager,
         1,
         0,
         std::string(LoopsText)},
        {"a kernel operation's error, traced to the place",
         {"1;1;ST;Start;-", "0;0;ST;-;End"},
         {"a;2;Hold;Back;-;-;Exec;-;-"},
         On::Assistant,
         1,
         1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        {
            NetWorld world(netText(c.transitions, c.places), c.where);
            world.Ask(5);
            const std::string place = NetErrorPlace(world.file.Path, c.transition, c.edge);
            if (c.cause.empty())
                EXPECT_EQ(world.Run(), invalidDuration + place);
            else
                EXPECT_EQ(world.Run(), place + ": " + c.cause);
        }
        EXPECT_EQ(CountedMessage::Alive, 0);
    }
}

// A manager of a class of its own runs its C++ handler; its net is loaded and left alone.
TEST_F(NetFixture, AComponentOfItsOwnClassKeepsItsNetLoadedButNotRun)
{
    load(netText({"1;1;ST;-;-", "0;0;ST;-;End"}, {"a;2;Response;-;-;-;Exec;-;-"}));
    int handled = 0;
    manager->Handler = [&handled](tMessageForm*&) { ++handled; };
    tMessageForm* msg = NewMessage(sim, 5, agent);
    manager->Send(msg);
    manager->ProcessMailbox();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(net()->Instances.IsEmpty());
}

TEST(NetRun, AComponentWithoutANetSaysSo)
{
    NetWorld world(netText({"1;0;ST;-;End"}, {}), On::Manager);
    world.netManager->FileName.clear(); // loads nothing
    world.Ask(5);
    EXPECT_EQ(world.Run(), "Component 201 " + std::string(NoNetText));
}

// A net that asks the server and answers its client with what comes back.
std::string askThenAnswer()
{
    return netText({"1;1;ST;Go;-", "0;1;ST;-;-", "0;0;ST;-;End"},
                   {"a;2;Request;Server;Ask;-;Exec;-;-", "b;3;Response;-;Done;-;Exec;-;-"});
}

// Makes the server keep what it is asked, in Asked, to be answered by the test.
TestManager* parkAsks(NetWorld& World, std::vector<tMessageForm*>& Asked)
{
    auto* server = static_cast<TestManager*>(World.server->Manager);
    server->Handler = [&Asked](tMessageForm*& Msg) {
        Asked.push_back(Msg);
        Msg = nullptr; // answered later
    };
    return server;
}

// The instance's owner is the component whose message started it.  Destroyed while the
// instance waits, it leaves the instance orphaned, and the answer is dropped with it.
TEST(NetRun, TheAnswerOfAnOrphanedInstanceIsDroppedWithIt)
{
    {
        NetWorld world(askThenAnswer(), On::Manager);
        std::vector<tMessageForm*> asked;
        TestManager* server = parkAsks(world, asked);
        world.Ask(5);
        EXPECT_EQ(world.Run(), "");
        ASSERT_EQ(world.Instances(), 1);
        auto& instance = static_cast<tStateVector&>(*world.Net().Instances.First());
        EXPECT_EQ(instance.OwnerSerial, world.client->Serial);
        ASSERT_EQ(asked.size(), 1u);
        tMessageForm* parked = asked[0];
        EXPECT_EQ(instance.Entries, std::vector<tDummy*>{parked});
        EXPECT_EQ(instance.Flags[1], WaitsForMessage);
        EXPECT_EQ(instance.MarkingAt(1), 1);
        new TestManager(105, world.boss, nullptr); // replaces and destroys the client
        EXPECT_EQ(instance.Orphaned, 1);
        parked->Code += 1;
        server->Response(parked);
        EXPECT_EQ(world.Run(), "");
        EXPECT_EQ(world.Instances(), 0);
        EXPECT_EQ(world.recorder.Log,
                  (std::vector<Delivery>{{201, 5, 0}, {301, 10, 0}, {201, 11, 0}}));
    }
    EXPECT_EQ(CountedMessage::Alive, 0);
}

// A net that multiplies its messages at one instant (each notice starts an instance that
// sends 2,000 more) is stopped by the limit on messages alive, naming it, long before the
// memory runs out or the clock's guard would trip; nothing is left behind.
TEST(NetRun, ANetThatMultipliesItsMessagesIsStoppedByTheLimit)
{
    const std::vector<std::string> notices(2000, "n;2;Notice;-;Go;-;Exec;-;~");
    {
        NetWorld world(netText({"1;2000;ST;Go;-", "0;0;ST;-;End"}, notices), On::Manager);
        world.sim.MessageManager->DeliveryListener = nullptr;
        world.sim.MaxMessagesAlive = 50000;
        world.Ask(5);
        EXPECT_EQ(world.Run(), "ORV Kernel - Too Many Messages: more than 50000 alive at time 0 "
                               "(tSimulation::MaxMessagesAlive)");
        // At most one handler's messages beyond the limit, each time the run goes on.
        EXPECT_LE(world.sim.MessagesAlive(), 50000 + 2000);
        EXPECT_EQ(world.Run(), MessageLimitMessage(50000, 0));
        EXPECT_LE(world.sim.MessagesAlive(), 50000 + 2 * 2000);
        EXPECT_EQ(world.sim.MessagesAlive(), CountedMessage::Alive);
    }
    EXPECT_EQ(CountedMessage::Alive, 0);
}

// Many instances wait at once; each answer, in whatever order, resumes the instance that
// asked, and an instance that ended leaves nothing behind for the next one.
TEST(NetRun, EveryAnswerResumesTheInstanceThatAsked)
{
    {
        NetWorld world(askThenAnswer(), On::Manager);
        std::vector<tMessageForm*> parked;
        TestManager* server = parkAsks(world, parked);
        constexpr int asks = 40;
        for (int k = 0; k < asks; ++k)
            world.Ask(5, k);
        EXPECT_EQ(world.Run(), "");
        ASSERT_EQ(world.Instances(), asks);
        std::vector<std::int32_t> answered;
        world.client->Handler = [&answered](tMessageForm*& Msg) {
            answered.push_back(Msg->Param1);
        };
        // Every third from the end first, then the rest from the start.
        std::vector<std::int32_t> expected;
        for (int k = asks - 1; k >= 0; k -= 3)
            expected.push_back(k);
        for (int k = 0; k < asks; ++k)
            if ((asks - 1 - k) % 3 != 0)
                expected.push_back(k);
        for (std::int32_t k : expected) {
            tMessageForm* answer = parked[static_cast<std::size_t>(k)];
            answer->Code += 1;
            server->Response(answer);
            EXPECT_EQ(world.Run(), "");
        }
        EXPECT_EQ(answered, expected);
        EXPECT_EQ(world.Instances(), 0);
        parked.clear();
        world.Ask(5, 99);
        EXPECT_EQ(world.Run(), "");
        ASSERT_EQ(world.Instances(), 1);
        auto& fresh = static_cast<tStateVector&>(*world.Net().Instances.First());
        EXPECT_EQ(fresh.Entries, std::vector<tDummy*>{parked.at(0)});
        EXPECT_EQ(fresh.MarkingAt(0), 0);
        EXPECT_EQ(fresh.MarkingAt(1), 1);
        EXPECT_EQ(fresh.MarkingAt(2), 0);
        EXPECT_EQ(fresh.Flags[1], WaitsForMessage);
        EXPECT_EQ(fresh.Orphaned, 0);
        delete parked[0]; // never answered; the instance does not own it
    }
    EXPECT_EQ(CountedMessage::Alive, 0);
}

} // namespace

// Instances a net holds before its first run (as a loaded one does) are resumed where their
// flags say: at the first transition that waits, also when a damaged file flags several and
// the instance waits again beyond one of them; the items of their lists go as they end.
TEST(NetRun, AnInstanceHeldBeforeTheFirstRunResumesAtItsFirstWaitingTransition)
{
    const std::string text =
        netText({"1;1;ST;Go;-", "0;1;ST;-;-", "0;1;ST;-;-", "0;1;ST;-;-", "0;0;ST;-;End"},
                {"a;2;Request;Server;Ask;-;Exec;-;-", "b;4;Request;Server;Ask;-;Exec;-;-",
                 "c;5;Response;-;Else;-;Exec;-;-", "d;5;Response;-;Done;-;Exec;-;-"});
    const struct {
        const char* why;
        std::vector<std::int32_t> waiting; // transitions flagged
        std::vector<Delivery> expected;
    } cases[] = {
        {"waiting at 3", {3}, {{201, 5, 0}, {101, 98, 0}}},
        {"waiting at 2, then at 4", {2}, {{201, 5, 0}, {301, 10, 0}, {201, 11, 0}, {101, 99, 0}}},
        {"flagged at 2 and 3: 2 first, then 3 before the 4 it waits at",
         {3, 2},
         {{201, 5, 0}, {301, 10, 0}, {201, 11, 0}, {101, 98, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        {
            NetWorld world(text, On::Manager);
            EXPECT_EQ(world.Run(0), ""); // loads the net
            tMessageForm* msg = world.Ask(5);
            auto held = std::make_unique<tStateVector>(world.Net().VertexCount());
            held->Entries.push_back(msg);
            held->OwnerSerial = world.client->Serial;
            for (std::int32_t v : c.waiting) {
                held->Flags[v - 1] = WaitsForMessage;
                held->MarkingAt(v - 1) = 1;
            }
            // A loaded item, which the instance's end destroys.
            held->ListAt(4).LastIn(new CountedMessage(&world.sim));
            world.Net().Instances.Append(*held.release());
            EXPECT_EQ(world.Run(), "");
            EXPECT_EQ(world.recorder.Log, c.expected);
            EXPECT_EQ(world.Instances(), 0);
            auto* ended = static_cast<tStateVector*>(world.Net().Run.Spare.First());
            ASSERT_NE(ended, nullptr);
            EXPECT_TRUE(ended->ListAt(4).IsEmpty());
        }
        EXPECT_EQ(CountedMessage::Alive, 0);
    }
}
