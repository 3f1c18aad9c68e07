#include "ShopModel.h"

#include "persistence/ObjectFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace shop;

struct Delivery {
    tSimTime Time;
    std::int32_t Receiver;
    std::int32_t Code;
    std::int32_t Customer;
    std::int32_t Serial;
    bool operator==(const Delivery&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Delivery& D)
{
    return Out << "{t=" << D.Time << " to " << D.Receiver << " code " << D.Code << " customer "
               << D.Customer << " serial " << D.Serial << "}";
}

// Logs every delivery; stops the run after Limit of them when Limit is set.
struct Recorder : tDeliveryListener {
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        log.push_back({Msg.Time, Receiver.Id, Msg.Code, Msg.Param1, Msg.Serial});
        if (limit && log.size() >= limit)
            Receiver.Simulation->Stop();
    }
    std::vector<Delivery> log;
    std::size_t limit = 0;
};

constexpr tSimTime horizon = 5000;
constexpr std::uint32_t startSeed = 20240611;

// What a run leaves behind, beyond its deliveries.
struct Outcome {
    std::int32_t Departed;
    std::int32_t Waiting;
    std::uint32_t Seed;
    std::int32_t EntitySerial;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const ShopSimulation& Sim)
{
    return {Sim.Boss->Departed, Sim.TheShop->Queue.Count(), GlobalSeed, LastEntitySerial()};
}

class SavedSimulation : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterShopClasses();
        SetGlobalSeed(startSeed);
        SetLastEntitySerial(0);
    }

    static ShopSimulation& shopOf(const tLoadedSimulation& Loaded)
    {
        auto* sim = dynamic_cast<ShopSimulation*>(Loaded.Simulation.get());
        EXPECT_NE(sim, nullptr);
        return *sim;
    }

    // Loads Bytes after spoiling the process-wide state a load must restore.
    static tLoadedSimulation reload(const std::string& Bytes)
    {
        SetGlobalSeed(12345);
        SetLastEntitySerial(-7);
        return LoadSimulationBytes(Bytes);
    }
};

// Under either source: with MRG32k3a streams each generator goes on with its stream where it
// stood, and a generator made after the break takes the stream it would have taken.
TEST_F(SavedSimulation, AResumedRunDeliversWhatTheUninterruptedRunDelivers)
{
    for (tStreamKind source : {tStreamKind::Standard, tStreamKind::Mrg32k3a}) {
        SCOPED_TRACE(StreamKindName(source));
        auto start = [source] {
            SetGlobalSeed(startSeed);
            SetLastEntitySerial(0);
            UseStreams(source, 9, 4);
            return std::make_unique<ShopSimulation>();
        };
        Recorder whole;
        Outcome expected;
        double later;
        {
            auto sim = start();
            sim->MessageManager->DeliveryListener = &whole;
            sim->Run(horizon);
            expected = outcomeOf(*sim);
            later = tRndm(false).Generate();
        }
        ASSERT_GT(expected.Departed, 40);

        // Instants before the first event, inside busy stretches, on instants with several
        // events, and just before the end.
        for (tSimTime at : {0, 1, 10, 120, 555, 1230, 2500, 3330, 4990}) {
            SCOPED_TRACE("saved at " + std::to_string(at));
            std::string bytes;
            {
                auto sim = start();
                sim->RunUntil(at);
                EXPECT_LE(sim->MessageManager->Now, at);
                bytes = SaveSimulationBytes(*sim);
            }
            const tStreamPlan plan = StreamPlan();
            UseStreams(tStreamKind::Mrg32k3a, 1, 1);
            const tLoadedSimulation loaded = reload(bytes);
            EXPECT_EQ(StreamPlan(), plan);
            EXPECT_EQ(SaveSimulationBytes(*loaded.Simulation), bytes);
            ShopSimulation& sim = shopOf(loaded);
            EXPECT_EQ(sim.TheShop->ArrivalProcess->Gaps->OwnStream.has_value(),
                      source != tStreamKind::Standard);
            Recorder rest;
            sim.MessageManager->DeliveryListener = &rest;
            sim.Run(horizon - sim.MessageManager->Now);

            std::vector<Delivery> after;
            for (const Delivery& d : whole.log)
                if (d.Time > at)
                    after.push_back(d);
            EXPECT_EQ(rest.log, after);
            EXPECT_EQ(outcomeOf(sim), expected);
            EXPECT_EQ(tRndm(false).Generate(), later);
        }
    }
    UseStreams(tStreamKind::Standard, 0, 0);
}

TEST_F(SavedSimulation, AStoppedRunWithMailAndImmediateMessagesGoesOnLikeTheOriginal)
{
    ShopSimulation sim;
    sim.TheShop->ArrivalProcess->StopAtPair = 7;
    sim.Run(horizon);
    tMessageManager& engine = *sim.MessageManager;
    ASSERT_TRUE(engine.Stopped);
    ASSERT_GT(engine.MailboxCount, 0);
    ASSERT_FALSE(engine.ImmediateList.IsEmpty());
    const std::string bytes = SaveSimulationBytes(sim);
    const tSimTime rest = horizon - engine.Now;

    Recorder original;
    engine.DeliveryListener = &original;
    engine.Stopped = false;
    sim.Run(rest);
    const Outcome expected = outcomeOf(sim);

    const tLoadedSimulation loaded = reload(bytes);
    ShopSimulation& copy = shopOf(loaded);
    Recorder resumed;
    copy.MessageManager->DeliveryListener = &resumed;
    copy.Run(rest);
    EXPECT_EQ(resumed.log, original.log);
    EXPECT_EQ(outcomeOf(copy), expected);
}

TEST_F(SavedSimulation, ALoadedSimulationSavesToTheSameBytesAndKeepsItsTree)
{
    ShopSimulation sim;
    sim.RunUntil(1500);
    const std::string bytes = SaveSimulationBytes(sim);
    const tLoadedSimulation loaded = reload(bytes);
    EXPECT_EQ(SaveSimulationBytes(*loaded.Simulation), bytes);

    ShopSimulation& copy = shopOf(loaded);
    ASSERT_NE(copy.BossAgent, nullptr);
    EXPECT_EQ(copy.BossAgent->Id, 100);
    EXPECT_EQ(copy.BossAgent->Manager, copy.Boss);
    EXPECT_EQ(copy.Boss->Agent, copy.BossAgent);
    EXPECT_EQ(copy.TheShop->Parent, copy.BossAgent);
    ASSERT_EQ(copy.TheShop->Children.size(), 1u);
    EXPECT_EQ(copy.TheShop->Children[0]->Parent, copy.TheShop);
    EXPECT_EQ(copy.TheShop->ArrivalProcess->Agent, copy.TheShop);
    std::vector<std::int32_t> order;
    for (const tManager* m : copy.MessageManager->Managers)
        order.push_back(m->Id);
    EXPECT_EQ(order, (std::vector<std::int32_t>{101, 201, 301}));
    EXPECT_EQ(copy.YellowPages->ServingAgent(Pay), copy.TheShop->Children[0]);
    EXPECT_EQ(copy.TheShop->ArrivalProcess->Gaps->Seed, sim.TheShop->ArrivalProcess->Gaps->Seed);
    EXPECT_EQ(copy.TheShop->Serial, sim.TheShop->Serial);
    // The loaded messages are the copy's, counted as the original's are.
    EXPECT_GT(sim.MessagesAlive(), 0);
    EXPECT_EQ(copy.MessagesAlive(), sim.MessagesAlive());
}

TEST_F(SavedSimulation, AnExtraObjectComesBackBesideTheSimulation)
{
    ShopSimulation sim;
    tExponential extra(false, 3.0);
    extra.SetSeed(99);
    (void)extra.Generate();
    const tLoadedSimulation loaded = reload(SaveSimulationBytes(sim, &extra));
    auto* copy = dynamic_cast<tExponential*>(loaded.Extra.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Seed, extra.Seed);
    EXPECT_EQ(copy->NegMean, -3.0);

    // A simulation must go after what reaches it, which an extra object does not.
    const ShopSimulation other;
    try {
        (void)reload(SaveSimulationBytes(sim, &other));
        ADD_FAILURE() << "loaded";
    } catch (const ETrace& e) {
        EXPECT_NE(std::string(e.what()).find(", the extra object, is freed last like a simulation"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(SavedSimulation, ImpossibleStreamsAreRefused)
{
    UseStreams(tStreamKind::Mrg32k3a, 0, 4);
    std::string good;
    {
        ShopSimulation sim;
        sim.RunUntil(700);
        good = SaveSimulationBytes(sim);
    }
    UseStreams(tStreamKind::Standard, 0, 0);
    // The streams: kind (1), package seed (24), substream (8), next stream (8), then the
    // two generators' flags (1) and states (24).
    const std::size_t kindAt = good.size() - 91, substreamAt = kindAt + 25,
                      generatorAt = good.size() - 50;
    struct Case {
        const char* name;
        std::size_t at;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"standard kind", kindAt, std::string(1, '\0'), "its streams belong to the standard plan"},
        {"unknown kind", kindAt, "\x05", std::string(StreamKindText)},
        {"zero package seed", kindAt + 1, std::string(12, '\0'), std::string(PackageSeedText)},
        {"substream 2^51", substreamAt, std::string("\0\0\0\0\0\0\x08\0", 8),
         std::string(SubstreamRangeText)},
        {"generator flag", generatorAt, "\x07", std::string(StreamFlagText)},
        {"generator state", generatorAt + 1, std::string(12, '\0'), std::string(StreamStateText)},
    };
    ASSERT_EQ(good[kindAt], 1);
    ASSERT_EQ(good[generatorAt], 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        try {
            (void)reload(bad);
            ADD_FAILURE() << "loaded";
        } catch (const ETrace& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        EXPECT_EQ(StreamPlan(), tStreamPlan{}); // a refused load leaves the plan alone
    }
    // Cut anywhere, the streams are missed, never read as a standard run's end.
    for (std::size_t n = kindAt - 8; n < good.size(); ++n)
        EXPECT_THROW((void)LoadSimulationBytes(std::string_view(good).substr(0, n)), ETrace) << n;
}

TEST_F(SavedSimulation, AGeneratorWithItsOwnStreamIsNotSavedUnderTheStandardPlan)
{
    UseStreams(tStreamKind::Mrg32k3a, 0, 1);
    ShopSimulation sim;
    UseStreams(tStreamKind::Standard, 0, 0);
    try {
        (void)SaveSimulationBytes(sim);
        ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(OwnStreamOutsidePlanText), std::string::npos)
            << e.what();
    }
}

// Each case spoils a simulation before it is saved; loading must refuse it.
struct Spoiled {
    const char* Name;
    void (*Spoil)(ShopSimulation& Sim, ShopSimulation& Other);
    const char* Expected;
};

void spoilCalendar(ShopSimulation& Sim, auto Change)
{
    tHeapCalendar& calendar = Sim.MessageManager->Calendar;
    tMessageForm* first = calendar.ExtractFirst();
    Change(*first);
    calendar.Insert(first);
}

const Spoiled spoiled[] = {
    {"message due before the clock",
     [](ShopSimulation& Sim, ShopSimulation&) {
         spoilCalendar(Sim, [&](tMessageForm& m) { m.Time = Sim.MessageManager->Now - 1; });
     },
     "calendar holds a message due before the clock"},
    {"sender of another simulation",
     [](ShopSimulation& Sim, ShopSimulation& Other) {
         spoilCalendar(Sim, [&](tMessageForm& m) { m.Sender = Other.Boss; });
     },
     "(tMessageForm) is not in the simulation"},
    {"return address outside",
     [](ShopSimulation& Sim, ShopSimulation& Other) {
         spoilCalendar(Sim, [&](tMessageForm& m) { m.ReturnStack->Push(Other.Boss); });
     },
     "(tMessageForm) is not one of its managers"},
    {"object owned by nothing",
     [](ShopSimulation& Sim, ShopSimulation&) {
         static tEntity loose(5);
         spoilCalendar(Sim, [&](tMessageForm& m) { m.Attachment = &loose; });
     },
     "(tEntity) belongs to nothing in the simulation"},
    {"mail count", [](ShopSimulation& Sim, ShopSimulation&) { ++Sim.MessageManager->MailboxCount; },
     "MailboxCount is 1 with 0 messages in the mailboxes"},
    {"register",
     [](ShopSimulation& Sim, ShopSimulation&) {
         std::swap(Sim.MessageManager->Managers[0], Sim.MessageManager->Managers[1]);
         Sim.MessageManager->Managers.pop_back();
         --Sim.MessageManager->ManagerCount;
     },
     "register of managers does not match"},
    {"model check", [](ShopSimulation& Sim, ShopSimulation&) { Sim.TheShop = nullptr; },
     "ShopSimulation: shop or boss missing"},
    {"generator",
     [](ShopSimulation& Sim, ShopSimulation&) { Sim.TheShop->ArrivalProcess->Gaps->NegMean = 0; },
     "Exponential.LoadState : Mean <= 0"},
};

TEST_F(SavedSimulation, AnInconsistentSimulationIsRefusedAndFreed)
{
    for (const Spoiled& c : spoiled) {
        SCOPED_TRACE(c.Name);
        ShopSimulation sim;
        ShopSimulation other;
        sim.RunUntil(700);
        c.Spoil(sim, other);
        const std::string bad = SaveSimulationBytes(sim);
        try {
            (void)LoadSimulationBytes(bad);
            ADD_FAILURE() << "loaded";
        } catch (const ETrace& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
    }
}

TEST_F(SavedSimulation, AnyOtherRootIsRefusedByName)
{
    ShopSimulation sim;
    try {
        (void)LoadSimulationBytes(SaveGraphBytes(&sim));
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Loaded root needs tSavedSimulation, not ShopSimulation");
    }
}

// Every prefix of a saved simulation is refused with the stream's trace; every byte
// changed either is refused or loads a simulation that runs (or fails) without harm.
TEST_F(SavedSimulation, DamagedBytesAreRefusedOrRunSafely)
{
    std::string bytes;
    {
        ShopSimulation sim;
        sim.TheShop->ArrivalProcess->StopAtPair = 5;
        sim.Run(horizon);
        bytes = SaveSimulationBytes(sim);
    }
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW((void)LoadSimulationBytes(std::string_view(bytes).substr(0, n)), ETrace) << n;

    int loadedCount = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            try {
                const tLoadedSimulation loaded = LoadSimulationBytes(damaged);
                ++loadedCount;
                Recorder bounded;
                bounded.limit = 300;
                loaded.Simulation->MessageManager->DeliveryListener = &bounded;
                loaded.Simulation->Run(1000);
            } catch (const std::exception&) {
            }
        }
    }
    EXPECT_GT(loadedCount, 0); // some changes (times, seeds) leave a consistent simulation
}

} // namespace
