// Depots built from a scenario: each parameter changes what it should and nothing else,
// every pit count runs whole consistent days, and every distribution draws what its
// parameters say.

#include "DepotFixture.h"

#include "persistence/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Every wait of one assistant in a whole day: the time from its start (65534) to the
// return of its wait marker for the same locomotive, in time units.
class WaitLog : public tDeliveryListener {
public:
    WaitLog(std::int32_t Assistant, std::int32_t Marker) : assistant(Assistant), marker(Marker) {}

    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        if (Receiver.Id != assistant)
            return;
        const std::int32_t loko = LokoOf(AsSprava(Msg)).Id;
        if (Msg.Code == CodeStartAssistant)
            started[loko] = Msg.Time;
        else if (Msg.Code == marker)
            Waits.push_back(Msg.Time - started.at(loko));
    }
    std::vector<tSimTime> Waits;

private:
    std::int32_t assistant;
    std::int32_t marker;
    // By locomotive: several may be prepared at once.
    std::map<std::int32_t, tSimTime> started;
};

std::vector<tSimTime> waitsOf(const DepotScenario& Scenario, std::int32_t Assistant,
                              std::int32_t Marker)
{
    SetGlobalSeed(0);
    TSimulaciaOpravovne depot(Scenario);
    WaitLog log(Assistant, Marker);
    depot.MessageManager->DeliveryListener = &log;
    depot.Run(UnitsPerDay);
    return log.Waits;
}

TEST(ScenarioDepot, EachDurationKeyChangesItsOwnWaits)
{
    constexpr std::int32_t move = 202, shift = 402, preparation = 303;
    struct Case {
        const char* name;
        std::function<void(DepotScenario&)> change;
        std::int32_t assistant, marker;
        std::function<bool(tSimTime)> holds;
    };
    const Case cases[] = {
        {"standard legs", [](DepotScenario&) {}, move, CodeLegDone,
         [](tSimTime w) { return w == 400000; }},
        {"30 s legs", [](DepotScenario& s) { s.LegS = 30; }, move, CodeLegDone,
         [](tSimTime w) { return w == 300000; }},
        {"instant legs", [](DepotScenario& s) { s.LegS = 0; }, move, CodeLegDone,
         [](tSimTime w) { return w == 0; }},
        {"standard shifts", [](DepotScenario&) {}, shift, CodeTableArrived,
         [](tSimTime w) { return w % 100000 == 0 && w <= 300000; }},
        {"instant shifts", [](DepotScenario& s) { s.ShiftS = 0; }, shift, CodeTableArrived,
         [](tSimTime w) { return w == 0; }},
        {"7.5 s shifts", [](DepotScenario& s) { s.ShiftS = 7.5; }, shift, CodeTableArrived,
         [](tSimTime w) { return w % 75000 == 0 && w <= 225000; }},
        {"standard preparation", [](DepotScenario&) {}, preparation, CodePreparationWait,
         [](tSimTime w) { return w == 5000000; }},
        {"no preparation", [](DepotScenario& s) { s.PreparationS = 0; }, preparation,
         CodePreparationWait, [](tSimTime w) { return w == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepotScenario scenario;
        c.change(scenario);
        const auto waits = waitsOf(scenario, c.assistant, c.marker);
        ASSERT_GT(waits.size(), 90u);
        EXPECT_TRUE(std::all_of(waits.begin(), waits.end(), c.holds));
    }
    // Shifts of every length occur, so the 7.5 s case saw whole multiples beyond one.
    DepotScenario sevenAndAHalf;
    sevenAndAHalf.ShiftS = 7.5;
    const auto shifts = waitsOf(sevenAndAHalf, shift, CodeTableArrived);
    EXPECT_NE(std::find(shifts.begin(), shifts.end(), 150000), shifts.end());
}

// A depot that keeps the kinds and durations of its animation records.
class RecordingDepot : public TSimulaciaOpravovne {
public:
    using TSimulaciaOpravovne::TSimulaciaOpravovne;
    void ClearAnimBuffer() override
    {
        for (tBase* b = AnimBuffer.First(); b; b = b->NextItem()) {
            const auto& r = static_cast<const TAnimRecord&>(*b);
            Records.push_back({r.Kind, r.Duration});
        }
        TSimulaciaOpravovne::ClearAnimBuffer();
    }
    std::vector<std::pair<std::int32_t, tSimTime>> Records;
};

TEST(ScenarioDepot, InstantMovesStillReachThePicture)
{
    // The animation is told of every leg and every shift that changes the position, also
    // when they take no time.  With an hour of preparation, locomotive 1 is in pit 1 long
    // before the second arrives.
    DepotScenario scenario;
    scenario.LegS = 0;
    scenario.ShiftS = 0;
    scenario.PreparationS = 3600;
    SetGlobalSeed(0);
    RecordingDepot depot(scenario);
    depot.Run(3000 * UnitsPerSecond);
    const std::vector<std::pair<std::int32_t, tSimTime>> expected = {
        {RecordLokoArrives, 0}, {RecordLokoMove, 0}, {RecordLokoMove, 0}};
    EXPECT_EQ(depot.Records, expected);
}

// Milestones of every locomotive of a day, with the pit it got.
struct Passage {
    std::map<Milestone, tSimTime> at;
    std::int32_t pit = -1;
};

class PassageLog : public MilestoneObserver {
public:
    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        Passage& p = passages[Loko.Id];
        p.at[What] = Time;
        if (What == Milestone::PitAssigned)
            p.pit = Loko.Jama->Id;
    }
    std::map<std::int32_t, Passage> passages;
};

TEST(ScenarioDepot, EveryPitCountRunsConsistentDays)
{
    for (std::int32_t pits : {1, 2, 6, 8}) {
        SCOPED_TRACE(pits);
        DepotScenario scenario;
        scenario.PitCount = pits;
        scenario.Arrivals = ExponentialSeconds(250.0); // enough traffic for every pit
        SetGlobalSeed(0);
        TSimulaciaOpravovne depot(scenario);
        ASSERT_EQ(depot.AgentServisnychJam->Jamy.size(), static_cast<std::size_t>(pits));
        PassageLog log;
        depot.Milestones = &log;
        depot.Run(UnitsPerDay);

        std::vector<int> used(static_cast<std::size_t>(pits));
        // Per pit, the spans from assignment to repair, which must not overlap.
        std::map<std::int32_t, std::vector<std::pair<tSimTime, tSimTime>>> spans;
        int departed = 0;
        for (const auto& [id, p] : log.passages) {
            SCOPED_TRACE(id);
            if (!p.at.count(Milestone::PitAssigned))
                continue;
            ASSERT_GE(p.pit, 0);
            ASSERT_LT(p.pit, pits);
            ++used[static_cast<std::size_t>(p.pit)];
            tSimTime previous = 0;
            for (Milestone m : {Milestone::Arrived, Milestone::PitAssigned, Milestone::InPit,
                                Milestone::Repaired, Milestone::Departed}) {
                if (!p.at.count(m))
                    break;
                EXPECT_GE(p.at.at(m), previous);
                previous = p.at.at(m);
            }
            // In the pit after the legs onto the table and into the pit (80 s at least).
            if (p.at.count(Milestone::InPit)) {
                EXPECT_GE(p.at.at(Milestone::InPit) - p.at.at(Milestone::PitAssigned), 800000);
            }
            const tSimTime end =
                p.at.count(Milestone::Repaired) ? p.at.at(Milestone::Repaired) : UnitsPerDay;
            spans[p.pit].push_back({p.at.at(Milestone::PitAssigned), end});
            departed += p.at.count(Milestone::Departed) > 0;
        }
        EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](int n) { return n > 0; }));
        for (auto& [pit, s] : spans) {
            std::sort(s.begin(), s.end());
            for (std::size_t i = 1; i < s.size(); ++i)
                EXPECT_GE(s[i].first, s[i - 1].second) << "pit " << pit;
        }
        EXPECT_GT(departed, 40);
        // The table never went beyond the last pit or the exit track.
        EXPECT_LT(depot.AgentPresuvne->Presuvna->Pozicia, TablePositions(pits));
    }
}

TEST(ScenarioDepot, GeneratorsAreSeededInTheStandardOrderWhateverTheirDistribution)
{
    DepotScenario scenario;
    scenario.Arrivals.Kind = DistributionKind::Uniform;
    scenario.Arrivals.Low = 100;
    scenario.Arrivals.High = 900;
    scenario.Repair.Kind = DistributionKind::Linear;
    scenario.Repair.Values = {600, 900, 1500};
    scenario.Repair.CumProb = {0, 0.5, 1};
    SetGlobalSeed(0);
    TSimulaciaOpravovne depot(scenario);
    EXPECT_NE(dynamic_cast<tUniform*>(depot.AgentOkolia->PlanovacPrichodov->Rozdelenie.get()),
              nullptr);
    EXPECT_NE(dynamic_cast<tLinear*>(depot.AgentServisnychJam->ProcesOpravy->Rozdelenie.get()),
              nullptr);
    EXPECT_EQ(depot.AgentOkolia->PlanovacPrichodov->Rozdelenie->StartSeed, 0);
    const std::int64_t second = (std::uint64_t{134775814} * 1234567u) >> 32;
    EXPECT_EQ(depot.AgentServisnychJam->ProcesOpravy->Rozdelenie->StartSeed, second);
}

TEST(ScenarioDepot, ARefusedDistributionEndsTheConstructionCleanly)
{
    DepotScenario scenario;
    scenario.Repair.Kind = DistributionKind::Gamma;
    scenario.Repair.Shape = 501;
    scenario.Repair.Scale = 2;
    try {
        TSimulaciaOpravovne depot(scenario);
        ADD_FAILURE() << "built";
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Gama.ResetPar : Shape > 500");
    }
}

// Mean and spread of N draws.
struct Sample {
    double mean = 0, sd = 0, low = 0, high = 0;
    std::int64_t cut = 0;
};

Sample draw(const DurationDistribution& D, int N = 40000)
{
    SetGlobalSeed(12345);
    auto g = MakeGenerator(D);
    g->SetSeed(987654321);
    Sample s;
    double sum = 0, squares = 0;
    s.low = INFINITY;
    s.high = -INFINITY;
    for (int i = 0; i < N; ++i) {
        const double x = DrawSeconds(*g, s.cut);
        sum += x;
        squares += x * x;
        s.low = std::min(s.low, x);
        s.high = std::max(s.high, x);
    }
    s.mean = sum / N;
    s.sd = std::sqrt(squares / N - s.mean * s.mean);
    return s;
}

TEST(MakeGenerator, EachDistributionDrawsWhatItsParametersSay)
{
    auto make = [](DistributionKind Kind, auto Fill) {
        DurationDistribution d;
        d.Kind = Kind;
        Fill(d);
        return d;
    };
    using K = DistributionKind;
    struct Case {
        const char* name;
        DurationDistribution d;
        double mean, sd, low, high;
    };
    const Case cases[] = {
        {"exponential", ExponentialSeconds(700), 700, 700, 0, INFINITY},
        {"erlang", make(K::Erlang, [](auto& d) { d.Phases = 4, d.Mean = 800; }), 800, 400, 0,
         INFINITY},
        {"gamma", make(K::Gamma, [](auto& d) { d.Shape = 2.5, d.Scale = 400; }), 1000,
         400 * std::sqrt(2.5), 0, INFINITY},
        {"normal", make(K::Normal, [](auto& d) { d.Mean = 1000, d.Sigma = 200; }), 1000, 200, 0,
         INFINITY},
        {"uniform", make(K::Uniform, [](auto& d) { d.Low = 100, d.High = 900; }), 500,
         800 / std::sqrt(12.0), 100, 900},
        {"beta",
         make(K::Beta, [](auto& d) { d.Shape1 = 2, d.Shape2 = 3, d.Low = 100, d.High = 1100; }),
         100 + 1000 * 0.4, 1000 * std::sqrt(6.0 / (25 * 6)), 100, 1100},
        // Uniform from 600 to 900 with probability 0.5, then from 900 to 1500.
        {"linear",
         make(K::Linear,
              [](auto& d) {
                  d.Values = {600, 900, 1500};
                  d.CumProb = {0, 0.5, 1};
              }),
         0.5 * 750 + 0.5 * 1200,
         std::sqrt(0.5 * (750 * 750 + 300 * 300 / 12.0) + 0.5 * (1200 * 1200 + 600 * 600 / 12.0) -
                   975 * 975),
         600, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sample s = draw(c.d);
        // Five standard errors of the mean; the spread within 3%.
        EXPECT_NEAR(s.mean, c.mean, 5 * c.sd / std::sqrt(40000.0));
        EXPECT_NEAR(s.sd, c.sd, 0.03 * c.sd);
        EXPECT_GE(s.low, c.low);
        EXPECT_LE(s.high, c.high);
        EXPECT_EQ(s.cut, 0);
    }
}

TEST(MakeGenerator, NegativeNormalDrawsCountAsZeroAndAreCounted)
{
    DurationDistribution d;
    d.Kind = DistributionKind::Normal;
    d.Mean = 0;
    d.Sigma = 100;
    const Sample s = draw(d);
    EXPECT_EQ(s.low, 0.0);
    // About half the draws are negative: within five standard deviations of 20000.
    EXPECT_NEAR(static_cast<double>(s.cut), 20000, 5 * 100);
    // The mean of the normal cut at 0: sigma / sqrt(2 pi).
    EXPECT_NEAR(s.mean, 100 / std::sqrt(2 * M_PI), 2.0);
}

} // namespace
