// The model message, the animation record, the depot's assembly and whole-day runs.

#include "DepotFixture.h"

#include "persistence/Exceptions.h"

#include <cmath>
#include <limits>
#include <map>

namespace {

TEST(SecondsToUnits, RoundsToTheNearestUnitHalvesToEven)
{
    struct Case {
        double seconds;
        tSimTime units;
    };
    const Case cases[] = {
        {0.0, 0},
        {40.0, 400000},
        {500.0, 5000000},
        {0.00004, 0}, // 0.4 units
        {0.00006, 1}, // 0.6 units
        // Seconds whose units end in exactly one half go to the even neighbour.
        {1.0 / 32, 312},  // 312.5
        {3.0 / 32, 938},  // 937.5
        {5.0 / 32, 1562}, // 1562.5
        {-1.0 / 32, -312},
        {-3.0 / 32, -938},
        {1234.56789, 12345679},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SecondsToUnits(c.seconds), c.units);
    }
    // An infinite draw, or one beyond the clock, is an error and not a time.
    for (double seconds : {std::numeric_limits<double>::infinity(), 1e300, -1e300,
                           std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW((void)SecondsToUnits(seconds), EKarvel);
    }
}

class SpravaTest : public DepotTest {};

TEST_F(SpravaTest, NewAndClonedMessagesCarryTheDepotFields)
{
    TSprava blank(depot.get());
    EXPECT_EQ(blank.Loko, nullptr);
    EXPECT_EQ(blank.Jama, nullptr);
    EXPECT_EQ(blank.Pozicia, 0);

    TLoko* l = loko(4);
    TSprava* m = message(1010, l, depot->AgentOpravovne->Manager);
    m->Jama = depot->AgentServisnychJam->Jamy[2].get();
    m->Pozicia = 3;
    m->Addressee = depot->AgentPresuvne;
    std::unique_ptr<TSprava> copy = CloneSpravu(*m);
    EXPECT_EQ(copy->Loko, l);
    EXPECT_EQ(copy->Jama, m->Jama);
    EXPECT_EQ(copy->Pozicia, 3);
    EXPECT_EQ(copy->Code, 1010);
    EXPECT_EQ(copy->Addressee, depot->AgentPresuvne);
    EXPECT_EQ(copy->ReturnStack->Depth, 1);
    EXPECT_EQ(copy->Owner, depot.get());
    copy->Loko = nullptr;
    EXPECT_EQ(m->Loko, l);
    delete m;

    std::unique_ptr<tMessageForm> fresh(blank.NewMessage());
    EXPECT_NE(dynamic_cast<TSprava*>(fresh.get()), nullptr);
}

TEST_F(SpravaTest, AnotherMessageClassIsAReadableError)
{
    tMessageForm plain(depot.get());
    plain.Code = 1008;
    try {
        (void)AsSprava(plain);
        FAIL() << "no error";
    } catch (const EKarvel& e) {
        EXPECT_EQ(std::string(e.what()), std::string(TextNotSprava) + "1008");
    }
    // Copying from it into a depot message fails the same way.
    TSprava m(depot.get());
    EXPECT_THROW(m.CopyFrom(plain), EKarvel);

    // A depot handler that gets one raises the same error.
    auto* wrong = new tMessageForm(depot.get());
    wrong->Code = CodeAssignPit;
    try {
        deliver(manager(depot->AgentServisnychJam), wrong);
        FAIL() << "no error";
    } catch (const EKarvel& e) {
        EXPECT_EQ(std::string(e.what()), std::string(TextNotSprava) + "1006");
    }
    // A message that needs a locomotive and has none.
    try {
        deliver(manager(depot->AgentServisnychJam), message(CodeAssignPit));
        FAIL() << "no error";
    } catch (const EKarvel& e) {
        EXPECT_EQ(std::string(e.what()), std::string(TextNoLoko) + "1006");
    }
}

TEST(AnimRecord, StoresUnitsAndSinglePrecision)
{
    int data;
    TAnimRecord r(2, 20.0 + 1.0 / 32, 0.1, &data);
    EXPECT_EQ(r.Kind, 2);
    EXPECT_EQ(r.Duration, 200312); // 200312.5 units, to even
    EXPECT_EQ(r.Value, 0.1f);
    EXPECT_EQ(r.Data, &data);
}

class AssemblyTest : public DepotTest {};

TEST_F(AssemblyTest, BuildsTheTreeInItsOrderAndPostsTheStart)
{
    tSimulation& sim = *depot;
    // Agents in construction order, each with its manager and assistants.
    std::vector<std::int32_t> agents, managers, assistants;
    for (tBase* b = sim.AgentList.First(); b; b = b->NextItem()) {
        auto& a = static_cast<tAgent&>(*b);
        agents.push_back(a.Id);
        for (tBase* c = a.Assistants.First(); c; c = c->NextItem())
            assistants.push_back(static_cast<tEntity&>(*c).Id);
    }
    for (tManager* m : sim.MessageManager->Managers)
        managers.push_back(m->Id);
    EXPECT_EQ(agents, (std::vector<std::int32_t>{100, 600, 500, 200, 300, 400}));
    EXPECT_EQ(managers, (std::vector<std::int32_t>{101, 601, 501, 201, 301, 401}));
    EXPECT_EQ(assistants, (std::vector<std::int32_t>{602, 202, 302, 303, 402}));
    EXPECT_EQ(sim.BossAgent, depot->AgentModelu);
    EXPECT_EQ(depot->AgentModelu->Children,
              (tAgentList{depot->AgentOkolia, depot->AgentOpravovne}));
    EXPECT_EQ(depot->AgentOpravovne->Children,
              (tAgentList{depot->AgentPresunov, depot->AgentServisnychJam, depot->AgentPresuvne}));

    // Every code its manager receives, answers included.
    const std::map<tAgent*, tMessageList> services = {
        {depot->AgentModelu, {1001, 1004, 1014}},
        {depot->AgentOkolia, {1002, 1003, 1018}},
        {depot->AgentOpravovne, {1005, 1007, 1009, 1013, 1011, 1016}},
        {depot->AgentPresunov, {1012}},
        {depot->AgentServisnychJam, {1006, 1015, 1020}},
        {depot->AgentPresuvne, {1008, 1010, 1019}},
    };
    for (const auto& [agent, codes] : services)
        EXPECT_EQ(agent->Manager->OwnServices, codes) << agent->Id;

    // Names registered by the pits agent, in order.
    ASSERT_EQ(sim.AddressList.size(), 3u);
    EXPECT_EQ(sim.AddressList[0]->Name, "ManagerServisnychJam");
    EXPECT_EQ(sim.AddressList[0]->Value, 301);
    EXPECT_EQ(sim.AddressList[1]->Name, "ProcesOpravy");
    EXPECT_EQ(sim.AddressList[1]->Value, 302);
    EXPECT_EQ(sim.AddressList[2]->Name, "ProcesPripravy");
    EXPECT_EQ(sim.AddressList[2]->Value, 303);

    // One message form, and the start message waiting for the boss manager.
    EXPECT_EQ(sim.FormList.Count(), 1);
    EXPECT_NE(dynamic_cast<TSprava*>(sim.FormList.First()), nullptr);
    const auto mail = contents(manager(depot->AgentModelu).Mailbox);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0]->Code, 1001);
    EXPECT_TRUE(sim.MessageManager->IsIdle());
    EXPECT_EQ(sim.MessageManager->Now, 0);

    // Resources: four free pits 0..3, the table free at position 0 and 340 pixels down.
    ASSERT_EQ(depot->AgentServisnychJam->Jamy.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(depot->AgentServisnychJam->Jamy[i]->Id, i);
    const TPresuvna& table = *depot->AgentPresuvne->Presuvna;
    EXPECT_EQ(table.Id, 1);
    EXPECT_EQ(table.Y, 340.0f);
    EXPECT_EQ(table.Stav, StavPresuvne::Volna);
}

TEST_F(AssemblyTest, SeedsTheArrivalsFirstAndTheRepairsSecond)
{
    // From program start's state 0: the first RandomBelow is 0 whatever its bound.
    EXPECT_EQ(depot->AgentOkolia->PlanovacPrichodov->Rozdelenie->StartSeed, 0);
    const std::int64_t second = (std::uint64_t{134775814} * 1234567u) >> 32;
    EXPECT_EQ(depot->AgentServisnychJam->ProcesOpravy->Rozdelenie->StartSeed, second);
    EXPECT_EQ(
        dynamic_cast<tExponential&>(*depot->AgentOkolia->PlanovacPrichodov->Rozdelenie).NegMean,
        -700.0);
    EXPECT_EQ(
        dynamic_cast<tExponential&>(*depot->AgentServisnychJam->ProcesOpravy->Rozdelenie).NegMean,
        -1000.0);
}

// Milestones of every locomotive of a run, by locomotive number.
class MilestoneLog : public MilestoneObserver {
public:
    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        times[{Loko.Id, What}] = Time;
        ++count[What];
    }
    std::map<std::pair<std::int32_t, Milestone>, tSimTime> times;
    std::map<Milestone, int> count;
};

struct DayResult {
    MilestoneLog log;
    std::int32_t arrivals = 0;
    int present = 0;
    std::uint32_t seedAfter = 0;
};

// One day as the window runs it, optionally with the status hook set.
void runDay(DayResult& Result, bool WithHook)
{
    auto depot = std::make_unique<TSimulaciaOpravovne>();
    depot->Milestones = &Result.log;
    if (WithHook)
        depot->OnSprava = [] {};
    depot->Run(UnitsPerDay);
    Result.arrivals = static_cast<TManazerOkolia&>(*depot->AgentOkolia->Manager).PocetPrichodov;
    Result.present = depot->AgentOkolia->ZoznamLoko.Count();
    depot.reset();
    Result.seedAfter = GlobalSeed;
}

TEST(WholeDay, GoldenRunFromProgramStart)
{
    SetGlobalSeed(0);
    DayResult day;
    runDay(day, false);

    // The arrival generator is seeded 0, so the first gap is -700 ln(2^-32) seconds.
    const tSimTime secondArrival = SecondsToUnits(-700.0 * std::log(0x1p-32));
    EXPECT_EQ(day.log.times.at({2, Milestone::Arrived}), secondArrival);
    // Locomotive 1 is alone: pit 1, 80 s in, 500 s preparation, then its repair; out
    // 100 s after the repair (40 s leg, 20 s loaded run to the exit, 40 s leg).
    EXPECT_EQ(day.log.times.at({1, Milestone::InPit}), 800000);
    const tSimTime repaired = day.log.times.at({1, Milestone::Repaired});
    EXPECT_EQ(day.log.times.at({1, Milestone::Departed}), repaired + 1000000);
    const std::uint32_t repairSeed = (std::uint64_t{134775814} * 1234567u) >> 32;
    const double u = double(repairSeed * 134775813u + 1u) * 0x1p-32;
    EXPECT_NEAR(static_cast<double>(repaired), 5800000 - 1000.0 * std::log(u) * 10000, 1.0);

    // Pinned from this implementation's run; a change means the model's event order or
    // its random streams changed.
    EXPECT_EQ(day.arrivals, 99);
    EXPECT_EQ(day.log.count[Milestone::Arrived], 99);
    EXPECT_EQ(day.log.count[Milestone::Departed], 97);
    EXPECT_EQ(day.present, 2);
    EXPECT_EQ(day.log.times.at({1, Milestone::Departed}), 10972623);
    EXPECT_EQ(day.log.times.at({50, Milestone::PitAssigned}), 551649215);
    EXPECT_EQ(day.log.times.at({99, Milestone::Arrived}), 860945820);

    // The same state gives the same day, with or without the status hook.
    SetGlobalSeed(0);
    DayResult again;
    runDay(again, true);
    EXPECT_EQ(again.log.times, day.log.times);
    EXPECT_EQ(again.seedAfter, day.seedAfter);
}

TEST(WholeDay, ASecondRunContinuesTheSharedGenerator)
{
    SetGlobalSeed(0);
    DayResult first;
    runDay(first, false);
    const std::uint32_t left = GlobalSeed;

    SetGlobalSeed(left);
    const std::int32_t arrivalSeed = RandomBelow(7654321);
    const std::int32_t repairSeed = RandomBelow(1234567);
    SetGlobalSeed(left);
    auto second = std::make_unique<TSimulaciaOpravovne>();
    EXPECT_EQ(second->AgentOkolia->PlanovacPrichodov->Rozdelenie->StartSeed, arrivalSeed);
    EXPECT_EQ(second->AgentServisnychJam->ProcesOpravy->Rozdelenie->StartSeed, repairSeed);
    EXPECT_NE(arrivalSeed, 0);

    MilestoneLog log;
    second->Milestones = &log;
    second->Run(UnitsPerDay);
    // Numbers start again at 1, and the day differs from the first.
    EXPECT_EQ(log.times.at({1, Milestone::Arrived}), 0);
    EXPECT_NE(log.times, first.log.times);
    EXPECT_EQ(log.count[Milestone::Arrived] - log.count[Milestone::Departed],
              second->AgentOkolia->ZoznamLoko.Count());
}

} // namespace
