// A depot saved between two deliveries and resumed delivers what the uninterrupted depot
// delivers, and a saved depot its handlers could not run is refused.

#include "DepotFixture.h"

#include "checkpoint/SavedSimulation.h"
#include "model/Persistent.h"

#include <functional>
#include <string>

namespace {

struct Delivery {
    tSimTime Time;
    std::int32_t Receiver;
    std::int32_t Code;
    std::int32_t Loko;
    bool operator==(const Delivery&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Delivery& D)
{
    return Out << "{t=" << D.Time << " to " << D.Receiver << " code " << D.Code << " loko "
               << D.Loko << "}";
}

struct Recorder : tDeliveryListener {
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        const auto* sprava = dynamic_cast<const TSprava*>(&Msg);
        log.push_back(
            {Msg.Time, Receiver.Id, Msg.Code, sprava && sprava->Loko ? sprava->Loko->Id : 0});
    }
    std::vector<Delivery> log;
};

// The state of a depot that the run leaves behind, beyond its deliveries.
struct DepotState {
    std::int32_t Arrivals;
    std::int32_t Present;
    std::int64_t Waiting;
    std::uint8_t Table;
    std::int32_t TablePosition;
    std::vector<std::uint8_t> Pits;
    std::int32_t Seed;
    std::uint32_t Shared;
    bool operator==(const DepotState&) const = default;
};

DepotState stateOf(const TSimulaciaOpravovne& Depot)
{
    DepotState s{};
    s.Arrivals = static_cast<const TManazerOkolia&>(*Depot.AgentOkolia->Manager).PocetPrichodov;
    s.Present = Depot.AgentOkolia->ZoznamLoko.Count();
    s.Waiting = Depot.AgentServisnychJam->PocetCakajucich();
    s.Table = Depot.AgentPresuvne->Presuvna->Stav;
    s.TablePosition = Depot.AgentPresuvne->Presuvna->Pozicia;
    for (const auto& pit : Depot.AgentServisnychJam->Jamy)
        s.Pits.push_back(pit->Stav);
    s.Seed = Depot.AgentServisnychJam->ProcesOpravy->Rozdelenie->Seed;
    s.Shared = GlobalSeed;
    return s;
}

class SavedDepot : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCheckpointClasses();
        RegisterDepotClasses();
    }

    // The whole run, and what it left.
    void runWhole(const DepotScenario& Scenario, tSimTime Horizon)
    {
        SetGlobalSeed(0);
        TSimulaciaOpravovne depot(Scenario);
        depot.MessageManager->DeliveryListener = &whole;
        depot.Run(Horizon);
        expected = stateOf(depot);
    }

    // The same run saved at At and resumed from the file; checks that the deliveries after
    // At and the end state are the uninterrupted run's.  Inspect sees the saved depot.
    void resumeAt(const DepotScenario& Scenario, tSimTime Horizon, tSimTime At,
                  const std::function<void(const TSimulaciaOpravovne&)>& Inspect = {})
    {
        SCOPED_TRACE("saved at " + std::to_string(At));
        SetGlobalSeed(0);
        std::string bytes;
        {
            TSimulaciaOpravovne depot(Scenario);
            depot.RunUntil(At);
            if (Inspect)
                Inspect(depot);
            bytes = SaveSimulationBytes(depot);
        }
        SetGlobalSeed(99);
        const tLoadedSimulation loaded = LoadSimulationBytes(bytes);
        auto& depot = dynamic_cast<TSimulaciaOpravovne&>(*loaded.Simulation);
        // The depot keeps no scenario of its own: it is the one Scenario builds, and no other.
        EXPECT_NO_THROW(RequireBuiltFrom(depot, Scenario));
        const std::function<void(DepotScenario&)> others[] = {
            [](DepotScenario& S) { S.LegS += 1.0; },
            [](DepotScenario& S) { S.ShiftS += 1.0; },
            [](DepotScenario& S) { S.PreparationS += 0.5; },
            [](DepotScenario& S) { S.PitCount = S.PitCount == 3 ? 4 : 3; },
            [](DepotScenario& S) { S.Repair.Mean += 1.0; },
            [](DepotScenario& S) { S.Arrivals = ExponentialSeconds(S.Arrivals.Mean + 1.0); },
            [](DepotScenario& S) { S.RepairShop = RepairShopBehaviour::Net; },
        };
        for (const auto& other : others) {
            DepotScenario o = Scenario;
            other(o);
            EXPECT_THROW(RequireBuiltFrom(depot, o), EKarvel);
        }
        Recorder rest;
        depot.MessageManager->DeliveryListener = &rest;
        depot.Run(Horizon - depot.MessageManager->Now);
        std::vector<Delivery> after;
        for (const Delivery& d : whole.log)
            if (d.Time > At)
                after.push_back(d);
        EXPECT_EQ(rest.log, after);
        EXPECT_EQ(stateOf(depot), expected);
    }

    Recorder whole;
    DepotState expected{};
};

TEST_F(SavedDepot, ADayResumedFromAnyInstantEndsAsTheWholeDay)
{
    runWhole(DepotScenario{}, UnitsPerDay);
    // Every 10 minutes, and the instants of the day's states that are easiest to lose:
    // the table moving, requests waiting for a pit.
    bool moving = false, waiting = false;
    for (tSimTime at = 0; at < UnitsPerDay; at += 600 * UnitsPerSecond + 7)
        resumeAt(DepotScenario{}, UnitsPerDay, at, [&](const TSimulaciaOpravovne& d) {
            moving = moving || d.AgentPresuvne->Presuvna->Stav == StavPresuvne::Pohyb;
            waiting = waiting || d.AgentServisnychJam->PocetCakajucich() > 0;
        });
    EXPECT_TRUE(moving);
    EXPECT_TRUE(waiting);
}

TEST_F(SavedDepot, AMultiDayRunResumedJustAfterMidnight)
{
    runWhole(DepotScenario{}, 3 * UnitsPerDay);
    for (tSimTime at : {UnitsPerDay, UnitsPerDay + 1, 2 * UnitsPerDay + UnitsPerSecond})
        resumeAt(DepotScenario{}, 3 * UnitsPerDay, at);
}

TEST_F(SavedDepot, ADepotOfAnotherScenarioResumesWithItsOwnValues)
{
    DepotScenario scenario;
    scenario.PitCount = 2;
    scenario.Arrivals.Kind = DistributionKind::Uniform;
    scenario.Arrivals.Low = 300.0;
    scenario.Arrivals.High = 900.0;
    scenario.Repair.Kind = DistributionKind::Erlang;
    scenario.Repair.Phases = 3;
    scenario.Repair.Mean = 1500.0;
    scenario.PreparationS = 321.5;
    scenario.LegS = 25.0;
    scenario.ShiftS = 0.0;
    runWhole(scenario, UnitsPerDay);
    for (tSimTime at : {tSimTime{0}, 3 * 3600 * UnitsPerSecond, 17 * 3600 * UnitsPerSecond + 3})
        resumeAt(scenario, UnitsPerDay, at);
}

TEST_F(SavedDepot, ADepotStoppedWithAPitReleaseInTheMailGoesOnLikeTheOriginal)
{
    // Stopped in the repair shop's handler that sends the locomotive to the exit and
    // releases its pit: the release then carries the locomotive beside its own message.
    SetGlobalSeed(0);
    TSimulaciaOpravovne depot;
    const tKVLList& pitMail = depot.AgentServisnychJam->Manager->Mailbox;
    depot.OnSprava = [&] {
        if (auto* m = static_cast<tMessageForm*>(pitMail.First());
            m && m->Code == CodeReleasePit && depot.MessageManager->Now > 3 * 3600 * UnitsPerSecond)
            depot.Stop();
    };
    depot.Run(UnitsPerDay);
    ASSERT_TRUE(depot.MessageManager->Stopped);
    depot.OnSprava = nullptr;
    const std::string bytes = SaveSimulationBytes(depot);
    const tSimTime rest = UnitsPerDay - depot.MessageManager->Now;
    depot.MessageManager->DeliveryListener = &whole;
    depot.MessageManager->Stopped = false;
    depot.Run(rest);
    expected = stateOf(depot);

    const tLoadedSimulation loaded = LoadSimulationBytes(bytes);
    Recorder resumed;
    loaded.Simulation->MessageManager->DeliveryListener = &resumed;
    loaded.Simulation->Run(rest);
    EXPECT_EQ(resumed.log, whole.log);
    EXPECT_EQ(stateOf(dynamic_cast<TSimulaciaOpravovne&>(*loaded.Simulation)), expected);
}

// Each case spoils a depot before it is saved; loading must refuse it with its cause.
struct Spoiled {
    const char* Name;
    std::function<void(TSimulaciaOpravovne&)> Spoil;
    const char* Expected;
};

TEST_F(SavedDepot, ADepotItsHandlersCouldNotRunIsRefused)
{
    auto firstScheduled = [](TSimulaciaOpravovne& d, auto Change) {
        tHeapCalendar& calendar = d.MessageManager->Calendar;
        std::vector<tMessageForm*> all;
        while (tMessageForm* m = calendar.ExtractFirst())
            all.push_back(m);
        Change(all);
        for (tMessageForm* m : all)
            calendar.Insert(m);
    };
    const std::vector<Spoiled> cases = {
        {"agent missing", [](TSimulaciaOpravovne& d) { d.AgentPresunov = nullptr; },
         "Saved depot: its agents are not the depot's six"},
        {"assistant missing",
         [](TSimulaciaOpravovne& d) { d.AgentOkolia->PlanovacPrichodov = nullptr; },
         "Saved depot: the environment agent has other assistants than its own"},
        {"pit numbers", [](TSimulaciaOpravovne& d) { d.AgentServisnychJam->Jamy[1]->Id = 7; },
         "Saved depot: pit 2 is not numbered 1"},
        {"two carriers",
         [&](TSimulaciaOpravovne& d) {
             firstScheduled(d, [](std::vector<tMessageForm*>& all) {
                 TLoko* loko = nullptr;
                 for (tMessageForm* m : all)
                     if (auto* s = dynamic_cast<TSprava*>(m); s && s->Loko) {
                         if (loko && s->Loko != loko) {
                             s->Loko = loko;
                             return;
                         }
                         loko = s->Loko;
                     }
             });
         },
         "travels with two messages"},
        {"waiting request without a locomotive",
         [](TSimulaciaOpravovne& d) {
             static_cast<TSprava*>(d.AgentServisnychJam->Cakajuce.First())->Loko = nullptr;
         },
         "Saved depot: a request waiting for a pit has no locomotive"},
    };
    for (const Spoiled& c : cases) {
        SCOPED_TRACE(c.Name);
        SetGlobalSeed(0);
        TSimulaciaOpravovne depot;
        // An instant with requests waiting for a pit and several locomotives on their way.
        tSimTime at = 0;
        while (depot.AgentServisnychJam->PocetCakajucich() == 0)
            depot.RunUntil(at += 60 * UnitsPerSecond);
        c.Spoil(depot);
        const std::string bytes = SaveSimulationBytes(depot);
        try {
            (void)LoadSimulationBytes(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const ETrace& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
    }
}

} // namespace
