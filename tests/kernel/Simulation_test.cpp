#include "Fixture.h"

#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

namespace {

const char* noMessage = "ORV Kernel - No Message For Delivery";

// Boss agent 100 with manager 101 and an assistant 102 that receives calendar events.
class RunLoop : public ::testing::Test {
protected:
    void SetUp() override { baseline = CountedMessage::Alive; }
    void TearDown() override
    {
        sim.reset();
        EXPECT_EQ(CountedMessage::Alive, baseline) << "messages leaked or lost";
    }

    // A message for the assistant, put straight into the calendar at Time.
    tMessageForm* schedule(tSimTime Time, std::int32_t Code)
    {
        tMessageForm* msg = NewMessage(*sim, Code, timer);
        msg->Time = Time;
        msg->CalendarSeq = ++engine().LastSeq;
        engine().Calendar.Insert(msg);
        return msg;
    }
    // Sends Msg from the assistant back to the boss manager (through the mailbox).
    void mailBoss(tMessageForm* Msg)
    {
        Msg->ReturnStack->Push(boss.Manager);
        timer->Send(Msg);
    }
    tMessageManager& engine() { return *sim->MessageManager; }

    int baseline = 0;
    std::vector<Delivery> log;
    std::unique_ptr<tSimulation> sim = std::make_unique<tSimulation>();
    TestAgent boss = MakeAgent(*sim, 100, nullptr, &log);
    TestAssistant* timer = new TestAssistant(102, boss.Agent, &log);
};

TEST_F(RunLoop, ANewSimulationStandsAtTimeZero)
{
    EXPECT_EQ(sim->CurrentTime(), 0.0);
    EXPECT_EQ(sim->BossAgent, boss.Agent);
}

TEST_F(RunLoop, EndTimeIsCheckedBeforeTakingAMessage)
{
    for (tSimTime t : {5, 20, 30})
        schedule(t, int(t));
    sim->Run(10);
    EXPECT_EQ(log, (std::vector<Delivery>{{102, 5, 5}, {102, 20, 20}}));
    EXPECT_EQ(engine().Now, 20);
    ASSERT_FALSE(engine().Calendar.IsEmpty());
    std::unique_ptr<tMessageForm> left(engine().Calendar.ExtractFirst());
    EXPECT_EQ(left->Time, 30);
}

TEST_F(RunLoop, AnEventAtTheEndTimeIsHandledAndItsMailDelivered)
{
    timer->Handler = [&](tMessageForm*& m) { mailBoss(m); };
    schedule(10, 1);
    schedule(50, 2);
    sim->Run(10);
    EXPECT_EQ(log, (std::vector<Delivery>{{102, 1, 10}, {101, 1, 10}}));
    EXPECT_EQ(engine().Now, 10);
}

TEST_F(RunLoop, ZeroDurationEmptiesTheMailboxesThenFailsWhenNothingIsQueued)
{
    boss.Manager->Send(NewMessage(*sim, 7, boss.Agent));
    try {
        sim->Run(0);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), noMessage);
    }
    EXPECT_EQ(log, (std::vector<Delivery>{{101, 7, 0}}));
}

TEST_F(RunLoop, RunningOutOfEventsBeforeTheEndFailsAfterTheLastConsequences)
{
    timer->Handler = [&](tMessageForm*& m) { mailBoss(m); };
    schedule(5, 1);
    EXPECT_THROW(sim->Run(100), EKarvel);
    EXPECT_EQ(log, (std::vector<Delivery>{{102, 1, 5}, {101, 1, 5}}));
}

TEST_F(RunLoop, ImmediateMessagesGoFirstInOrderWithMailboxesEmptiedBetween)
{
    boss.Manager->Handler = [&](tMessageForm*& m) {
        if (m->Code == 1) { // start: two messages for the assistant, in this order
            for (int code : {10, 11})
                boss.Manager->Send(NewMessage(*sim, code, timer));
        }
    };
    timer->Handler = [&](tMessageForm*& m) {
        if (m->Code == 10 || m->Code == 11) {
            auto* reply = NewMessage(*sim, m->Code + 10);
            reply->ReturnStack->Push(boss.Manager);
            timer->Send(reply);
        }
    };
    schedule(1, 99);
    schedule(50, 98); // keeps the run from running dry
    boss.Manager->Send(NewMessage(*sim, 1, boss.Agent));
    sim->Run(1);
    EXPECT_EQ(
        log,
        (std::vector<Delivery>{
            {101, 1, 0}, {102, 10, 0}, {101, 20, 0}, {102, 11, 0}, {101, 21, 0}, {102, 99, 1}}));
}

TEST_F(RunLoop, AStopLetsTheHandlerFinishAndLeavesEverythingQueued)
{
    timer->Handler = [&](tMessageForm*& m) {
        sim->Stop();
        mailBoss(m); // still sent: the handler runs to its end
    };
    schedule(5, 1);
    schedule(6, 2);
    sim->Run(100); // no error
    EXPECT_EQ(log, (std::vector<Delivery>{{102, 1, 5}}));
    EXPECT_EQ(engine().Now, 5);
    EXPECT_EQ(engine().MailboxCount, 1);
    EXPECT_FALSE(engine().Calendar.IsEmpty());
    sim->Run(100); // returns at once
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(engine().Now, 5);
}

TEST_F(RunLoop, RunUntilStopsBeforeTheFirstLaterEventAndRunGoesOnAsOneRunWould)
{
    // Each event at 10 and 20 mails the boss; two events share the instant 20.
    timer->Handler = [&](tMessageForm*& m) {
        if (m->Code < 100)
            mailBoss(m);
    };
    auto schedulePlan = [&] {
        for (auto [time, code] :
             {std::pair{10, 1}, {20, 2}, {20, 3}, {30, 4}, {900, 100}, {950, 101}})
            schedule(time, code);
    };
    schedulePlan();
    sim->Run(50);
    const std::vector<Delivery> whole = log;

    sim = std::make_unique<tSimulation>();
    boss = MakeAgent(*sim, 100, nullptr, &log);
    timer = new TestAssistant(102, boss.Agent, &log);
    timer->Handler = [&](tMessageForm*& m) {
        if (m->Code < 100)
            mailBoss(m);
    };
    log.clear();
    schedulePlan();
    for (tSimTime until : {5, 10, 19})
        sim->RunUntil(until);
    EXPECT_EQ(log, (std::vector<Delivery>{{102, 1, 10}, {101, 1, 10}})); // mail included
    EXPECT_EQ(engine().Now, 10);
    EXPECT_EQ(engine().MailboxCount, 0);
    sim->Run(50 - engine().Now);
    EXPECT_EQ(log, whole); // the event put back kept its place before its twin at 20

    while (tMessageForm* left = engine().Calendar.ExtractFirst())
        delete left;
    try {
        sim->RunUntil(1000);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), noMessage);
    }
}

TEST_F(RunLoop, MailboxesAreEmptiedInManagerConstructionOrder)
{
    TestAgent second = MakeAgent(*sim, 200, boss.Agent, &log);
    second.Agent->RegisterService(3);
    boss.Agent->RegisterService(4);
    boss.Manager->Handler = [&](tMessageForm*& m) {
        if (m->Code == 2) // later in the order: handled in this pass
            boss.Manager->Send(NewMessage(*sim, 3, second.Agent));
    };
    second.Manager->Handler = [&](tMessageForm*& m) {
        if (m->Code == 1) // earlier in the order: handled in the next pass
            second.Manager->Send(NewMessage(*sim, 4, boss.Agent));
    };
    second.Manager->Send(NewMessage(*sim, 1, second.Agent)); // B's mail first...
    boss.Manager->Send(NewMessage(*sim, 2, boss.Agent));     // ...A's second
    schedule(1, 0);
    schedule(50, 98);
    sim->Run(1);
    EXPECT_EQ(log, (std::vector<Delivery>{
                       {101, 2, 0}, {201, 1, 0}, {201, 3, 0}, {101, 4, 0}, {102, 0, 1}}));
}

// A handler that keeps holding its message for 0 units stops the clock: the run fails once
// the limit of deliveries at one instant is passed, and only then.
TEST_F(RunLoop, AClockThatStopsMovingFailsTheRunAfterTheLimitOfDeliveries)
{
    struct Case {
        int Holds; // zero holds after the first delivery at time 7; -1: for ever
        const char* Error;
    };
    for (const Case& c :
         {Case{4, nullptr}, Case{-1, "ORV Kernel - Clock Stalled at time 7 after 5 deliveries"}}) {
        SCOPED_TRACE(c.Holds);
        sim = std::make_unique<tSimulation>();
        boss = MakeAgent(*sim, 100, nullptr, &log);
        timer = new TestAssistant(102, boss.Agent, &log);
        engine().MaxDeliveriesPerInstant = 5;
        log.clear();
        int holds = 0;
        timer->Handler = [&](tMessageForm*& m) {
            if (m->Code == 1 && (c.Holds < 0 || holds < c.Holds)) {
                ++holds;
                timer->Hold(m, 0);
            }
        };
        schedule(3, 9); // deliveries at an earlier instant do not count
        schedule(3, 9);
        schedule(7, 1);
        schedule(8, 2);
        schedule(20, 3);
        schedule(30, 4); // keeps the run from running dry
        try {
            sim->Run(10);
            EXPECT_EQ(c.Error, nullptr);
        } catch (const EKarvel& e) {
            ASSERT_NE(c.Error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.Error);
        }
        std::size_t atSeven = 0;
        for (const Delivery& d : log)
            atSeven += d.Time == 7;
        EXPECT_EQ(atSeven, 5u);
        EXPECT_EQ(engine().Now, c.Error ? 7 : 20);
    }
}

// Mail counts too: a manager that keeps writing to itself never lets the clock move.
TEST_F(RunLoop, AManagerThatKeepsMailingItselfFailsTheRunAtTheLimit)
{
    engine().MaxDeliveriesPerInstant = 50;
    boss.Agent->RegisterService(3);
    int handled = 0;
    boss.Manager->Handler = [&](tMessageForm*& m) {
        if (m->Code == 3) {
            ++handled;
            boss.Manager->Send(m); // the same message, to itself, at once
            m = nullptr;
        }
    };
    schedule(4, 1); // moves the clock to 4 once
    boss.Manager->Send(NewMessage(*sim, 3, boss.Agent));
    schedule(30, 2);
    try {
        sim->Run(10);
        FAIL() << "the run went on";
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "ORV Kernel - Clock Stalled at time 0 after 50 deliveries");
    }
    EXPECT_EQ(handled, 50);
}

TEST_F(RunLoop, DestroyingTheSimulationFreesMessagesWhereverTheyWait)
{
    TestAgent other = MakeAgent(*sim, 200, boss.Agent, &log);
    other.Agent->RegisterService(5);
    boss.Manager->Send(NewMessage(*sim, 5, other.Agent)); // mailbox
    boss.Manager->Send(NewMessage(*sim, 6, timer));       // immediate list
    schedule(40, 7);                                      // calendar
    sim->RegisterMessageForm(NewMessage(*sim, 0));        // form list
    EXPECT_EQ(CountedMessage::Alive, baseline + 4);
    // TearDown destroys the simulation and checks that all four are gone.
}

TEST_F(RunLoop, AHandlerThatThrowsLeavesRunAndTheSimulationDestroyable)
{
    timer->Handler = [&](tMessageForm*&) { throw EKarvel("model failure"); };
    schedule(5, 1);
    schedule(9, 2);
    try {
        sim->Run(100);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "model failure");
    }
    EXPECT_EQ(engine().Now, 5);
    EXPECT_FALSE(engine().Calendar.IsEmpty()); // the other message stays queued
}

// Every way a handler may dispose of the message it is given, each leaving exactly the
// messages it should alive (the fixture checks that nothing leaks; the sanitizer build,
// that nothing is read after it was freed).
TEST_F(RunLoop, HandlersMayDeleteKeepOrDropTheirMessageAndThrowAfterwards)
{
    tKVLList kept; // a queue of the model's own
    std::unique_ptr<tMessageForm> held;
    struct Case {
        const char* name;
        tHandler handle;
        bool throws;
        int keptAlive; // messages the handler left alive, besides the kernel's
    };
    const Case cases[] = {
        {"plain delete", [](tMessageForm*& m) { delete m; }, false, 0},
        {"delete and clear",
         [](tMessageForm*& m) {
             delete m;
             m = nullptr;
         },
         false, 0},
        {"dropped", [](tMessageForm*&) {}, false, 0},
        {"kept in a list of its own", [&](tMessageForm*& m) { kept.LastIn(m); }, false, 1},
        {"taken and cleared",
         [&](tMessageForm*& m) {
             held.reset(m);
             m = nullptr;
         },
         false, 1},
        {"delete, then throw",
         [](tMessageForm*& m) {
             delete m;
             throw EKarvel("after delete");
         },
         true, 0},
        {"drop, then throw", [](tMessageForm*&) { throw EKarvel("after drop"); }, true, 0},
    };
    schedule(1000, 0); // keeps the calendar from running dry
    const int queued = CountedMessage::Alive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timer->Handler = c.handle;
        schedule(engine().Now + 10, 1);
        bool threw = false;
        try {
            sim->Run(10);
        } catch (const EKarvel&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(CountedMessage::Alive, queued + c.keptAlive);
        EXPECT_EQ(kept.Count() + (held ? 1 : 0), c.keptAlive);
        kept.Clear();
        held.reset();
    }
}

// A handler that hands another message over in turn, whose handler destroys the outer
// message: neither hand-over reads a freed message.
TEST_F(RunLoop, AnInnerHandOverMayDestroyTheOuterMessage)
{
    tMessageForm* outer = nullptr;
    timer->Handler = [&](tMessageForm*& m) {
        if (m->Code == 1) {
            outer = m;
            engine().HandOver(*timer, NewMessage(*sim, 2, timer));
        } else {
            delete outer;
        }
    };
    schedule(5, 1);
    schedule(100, 3);
    sim->Run(5);
    EXPECT_EQ(CountedMessage::Alive, baseline + 1); // the event at 100
}

TEST_F(RunLoop, ListenersAndTheDeliveryHookSeeTheClockAtTheMessageTime)
{
    struct Listener : tDeliveryListener {
        void Delivered(const tMsgComponent& r, const tMessageForm& m) override
        {
            seen.push_back({r.Id, m.Code, m.Time});
        }
        std::vector<Delivery> seen;
    } listener;
    engine().DeliveryListener = &listener;
    timer->Handler = [&](tMessageForm*& m) { mailBoss(m); };
    schedule(3, 1);
    schedule(8, 2);
    schedule(100, 3);
    sim->Run(8);
    EXPECT_EQ(listener.seen, log);
    EXPECT_EQ(listener.seen.size(), 4u);
}

class HookedSimulation : public tSimulation {
public:
    void Initialize() override { ++initialized; }
    void BeforeDelivery() override { times.push_back(MessageManager->Now); }
    void AnimationStep() override
    {
        ++steps;
        stepBufferSizes.push_back(AnimBuffer.Count());
    }
    int initialized = 0;
    int steps = 0;
    std::vector<tSimTime> times;
    std::vector<int> stepBufferSizes;
};

TEST(Simulation, PreparesOnceAndLoadsEachNetOnce)
{
    static int loads;
    loads = 0;
    SetNetLoader([](tMsgComponent& c) {
        ++loads;
        EXPECT_EQ(c.FileName, "net.txt");
    });
    {
        HookedSimulation sim;
        auto* agent = new tAgent(1, nullptr, &sim);
        auto* manager = new TestManager(2, agent, nullptr, "net.txt");
        auto* quiet = new TestAssistant(3, agent, nullptr); // no file: no load
        (void)manager;
        (void)quiet;
        EXPECT_THROW(sim.Run(10), EKarvel); // nothing to deliver
        EXPECT_TRUE(sim.Initialized);
        EXPECT_THROW(sim.Run(10), EKarvel);
        EXPECT_EQ(sim.initialized, 1);
        EXPECT_EQ(loads, 1);
    }
    SetNetLoader(nullptr);
}

TEST(Simulation, ANetFileWithoutALoaderCannotBeRead)
{
    tSimulation sim;
    auto* agent = new tAgent(1, nullptr, &sim);
    new TestManager(2, agent, nullptr, "missing.net");
    try {
        sim.Run(1);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Unable to read Petri Net file missing.net.");
    }
    EXPECT_FALSE(sim.Initialized);
}

// ---- the animation step -------------------------------------------------------------

struct FakeAnimator : tAnimator {
    FakeAnimator(tSimulation* sim, bool* destroyed) : tAnimator(sim, 10), Destroyed(destroyed) {}
    ~FakeAnimator() override { *Destroyed = true; }
    void HandleRecord(tBufferRecord& r) override { kinds.push_back(r.Kind); }
    void Animate(tSimTime interval) override
    {
        intervals.push_back(interval);
        clockDuring.push_back(Simulation->MessageManager->Now);
        tAnimator::Animate(interval);
    }
    bool* Destroyed;
    std::vector<int> kinds;
    std::vector<tSimTime> intervals;
    std::vector<tSimTime> clockDuring;
};

class AnimationStep : public ::testing::Test {
protected:
    // Calendar events at the given times; each appends a record of kind = its time.
    void events(std::initializer_list<tSimTime> times)
    {
        for (tSimTime t : times) {
            tMessageForm* msg = NewMessage(sim, int(t), timer);
            msg->Time = t;
            msg->CalendarSeq = ++sim.MessageManager->LastSeq;
            sim.MessageManager->Calendar.Insert(msg);
        }
        timer->Handler = [&](tMessageForm*& m) {
            sim.AnimBuffer.LastIn(new tBufferRecord(m->Code, 0));
        };
    }
    HookedSimulation sim;
    tAgent* agent = new tAgent(1, nullptr, &sim);
    TestManager* manager = new TestManager(2, agent, nullptr);
    TestAssistant* timer = new TestAssistant(3, agent, nullptr);
    bool destroyed = false;
};

TEST_F(AnimationStep, AnAnimatorPlaysEachGapBeforeTheClockMoves)
{
    auto* animator = new FakeAnimator(&sim, &destroyed);
    sim.Animator.reset(animator);
    sim.AnimationOn = true;
    events({100, 100, 250, 400, 900});
    sim.Run(300);
    // No gap before the second event at 100; the event at 400 is the first at or past the end.
    EXPECT_EQ(animator->intervals, (std::vector<tSimTime>{100, 150, 150}));
    EXPECT_EQ(animator->clockDuring, (std::vector<tSimTime>{0, 100, 250}));
    EXPECT_EQ(animator->kinds, (std::vector<int>{100, 100, 250})); // read at the next gap
    EXPECT_EQ(sim.steps, 0);
    EXPECT_EQ(sim.AnimBuffer.Count(), 1); // the record of 400 waits for the next gap
}

TEST_F(AnimationStep, SwitchingAnimationOffDestroysTheAnimatorAtTheNextEvent)
{
    sim.Animator = std::make_unique<FakeAnimator>(&sim, &destroyed);
    sim.AnimationOn = false;
    events({10, 20, 30, 100, 200});
    sim.Run(15);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sim.Animator, nullptr);
    EXPECT_EQ(sim.steps, 0);
    sim.Run(20);
    EXPECT_EQ(sim.AnimBuffer.Count(), 1); // only the record of the last event handled
}

TEST_F(AnimationStep, WithoutAnAnimatorRecordsAreClearedAndTheHookRunsWhenOn)
{
    events({10, 20, 30, 100});
    sim.AnimationOn = true;
    sim.Run(10);
    EXPECT_EQ(sim.steps, 1);
    sim.AnimationOn = false;
    sim.Run(20);
    EXPECT_EQ(sim.steps, 1);
    EXPECT_EQ(sim.stepBufferSizes, (std::vector<int>{0}));
    EXPECT_EQ(sim.AnimBuffer.Count(), 1);
    EXPECT_EQ(sim.times, (std::vector<tSimTime>{10, 20, 30}));
}

} // namespace
