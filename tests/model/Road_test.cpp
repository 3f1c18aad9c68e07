// The road of one locomotive through the depot, message by message: who handles which
// code when, and the states of the locomotive, the transfer table and its pit after each
// step; with the animation records, the status notifications and the milestones.

#include "DepotFixture.h"

#include <cmath>
#include <string>

namespace {

constexpr tSimTime S = UnitsPerSecond;
constexpr int none = -1;

// The depot state after a step.
struct State {
    int lokoStav = none; // none: no locomotive in the depot
    int presun = none;
    bool moving = false;
    int tableStav = 0;
    int tablePos = 0;
    int pitStav = 0;

    bool operator==(const State&) const = default;
};

struct Step {
    tSimTime time;
    int receiver;
    int code;
    int loko; // Loko of the message when handed over, 0 for none
    State after;
};

struct Record {
    std::int32_t kind;
    tSimTime duration;
    float value;
    const void* data;

    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s)
{
    return os << "{loko " << s.lokoStav << " presun " << s.presun << " moving " << s.moving
              << " table " << s.tableStav << "@" << s.tablePos << " pit " << s.pitStav << "}";
}

std::ostream& operator<<(std::ostream& os, const Record& r)
{
    return os << "{kind " << r.kind << " duration " << r.duration << " value " << r.value
              << " data " << r.data << "}";
}

int sentinelShape; // stands for the shape the depot animation would give the locomotive

// The depot with its animation records kept instead of dropped, and shapes handed out as
// the depot animation would.
class RecordingDepot : public TSimulaciaOpravovne {
public:
    void ClearAnimBuffer() override
    {
        for (tBase* b = AnimBuffer.First(); b; b = b->NextItem()) {
            auto& r = static_cast<TAnimRecord&>(*b);
            Records.push_back({r.Kind, r.Duration, r.Value, r.Data});
            if (r.Kind == RecordLokoArrives)
                static_cast<TLoko*>(r.Data)->Tvar = &sentinelShape;
        }
        TSimulaciaOpravovne::ClearAnimBuffer();
    }
    std::vector<Record> Records;
};

class Recorder : public tDeliveryListener, public MilestoneObserver {
public:
    Recorder(RecordingDepot& Depot, int Pit) : depot(Depot), pit(Pit) {}

    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override
    {
        states.push_back(snapshot());
        notificationsBefore.push_back(notifications);
        const TLoko* l = static_cast<const TSprava&>(Msg).Loko;
        steps.push_back({Msg.Time, Receiver.Id, Msg.Code, l ? l->Id : 0, {}});
    }

    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        if (Loko.Id == 1)
            milestones.push_back({What, Time});
    }

    State snapshot() const
    {
        State s;
        if (auto* l = static_cast<TLoko*>(depot.AgentOkolia->ZoznamLoko.First())) {
            s.lokoStav = l->Stav;
            s.presun = l->Presun;
            s.moving = l->VPohybe;
        }
        const TPresuvna& table = *depot.AgentPresuvne->Presuvna;
        s.tableStav = table.Stav;
        s.tablePos = table.Pozicia;
        s.pitStav = depot.AgentServisnychJam->Jamy[pit]->Stav;
        return s;
    }

    RecordingDepot& depot;
    int pit;
    int notifications = 0;
    std::vector<State> states;
    std::vector<int> notificationsBefore;
    std::vector<Step> steps;
    std::vector<std::pair<Milestone, tSimTime>> milestones;
};

// Every step of locomotive 1 alone in the depot, sent to pit k, repaired in r units.
std::vector<Step> expectedRoad(int k, tSimTime r)
{
    const tSimTime inbound = 10 * S * k;                // loaded run from the entry to pit k
    const tSimTime outbound = 10 * S * std::abs(k - 2); // loaded run from pit k to the exit
    const tSimTime t1 = 40 * S;                         // leg 1 done
    const tSimTime t2 = t1 + inbound;                   // table at the pit
    const tSimTime tp = t2 + 40 * S;                    // in the pit
    const tSimTime tq = tp + 500 * S;                   // prepared
    const tSimTime tr = tq + r;                         // repaired
    const tSimTime t3 = tr + 40 * S;                    // leg 3 done
    const tSimTime t4 = t3 + outbound;                  // table at the exit
    const tSimTime te = t4 + 40 * S;                    // on the exit track

    // States: loko stav, presun, moving; table stav, position; pit stav.
    const State none0{none, none, false, 0, 0, 0};
    State s = none0;
    std::vector<Step> road;
    auto step = [&](tSimTime t, int receiver, int code, int loko) {
        road.push_back({t, receiver, code, loko, s});
    };

    step(0, 101, 1001, 0);
    step(0, 601, 1002, 0);
    step(0, 602, 65534, 0);
    step(0, 602, 1003, 0);
    s.lokoStav = 0, s.presun = 0;
    step(0, 601, 1003, 0);
    step(0, 101, 1004, 1);
    step(0, 501, 1005, 1);
    s.pitStav = 1;
    step(0, 301, 1006, 1);
    s.presun = 1;
    step(0, 501, 1007, 1);
    s.tableStav = 2;
    step(0, 401, 1008, 1);
    s.tableStav = 3;
    step(0, 402, 65534, 1);
    s.tableStav = 2;
    step(0, 402, 1011, 1);
    step(0, 401, 65535, 1);
    step(0, 501, 1009, 1);
    step(0, 201, 1012, 1);
    s.moving = true;
    step(0, 202, 65534, 1);
    // Leg 1 ends: the locomotive is carried to its pit.
    s.moving = false;
    step(t1, 202, 1013, 1);
    step(t1, 201, 65535, 1);
    s.lokoStav = 1;
    step(t1, 501, 1013, 1);
    s.tableStav = 1;
    step(t1, 401, 1010, 1);
    s.tableStav = 3;
    step(t1, 402, 65534, 1);
    s.tableStav = 1, s.tablePos = k;
    step(t2, 402, 1011, 1);
    step(t2, 401, 65535, 1);
    s.presun = 2;
    step(t2, 501, 1011, 1);
    step(t2, 201, 1012, 1);
    s.moving = true;
    step(t2, 202, 65534, 1);
    // Leg 2 ends: the table is released and the service starts.
    s.moving = false;
    step(tp, 202, 1013, 1);
    step(tp, 201, 65535, 1);
    s.lokoStav = 2;
    step(tp, 501, 1013, 1);
    s.pitStav = 2;
    step(tp, 301, 1015, 1);
    s.tableStav = 0;
    step(tp, 401, 1019, 0);
    step(tp, 303, 65534, 1);
    step(tq, 303, 1017, 1);
    step(tq, 301, 65535, 1);
    step(tq, 302, 65534, 1);
    step(tr, 302, 1016, 1);
    step(tr, 301, 65535, 1);
    // Repaired: the table is fetched to the pit (where it stayed: a run of length 0).
    s.presun = 3;
    step(tr, 501, 1016, 1);
    s.tableStav = 2;
    step(tr, 401, 1008, 1);
    s.tableStav = 3;
    step(tr, 402, 65534, 1);
    s.tableStav = 2;
    step(tr, 402, 1011, 1);
    step(tr, 401, 65535, 1);
    step(tr, 501, 1009, 1);
    step(tr, 201, 1012, 1);
    s.moving = true;
    step(tr, 202, 65534, 1);
    // Leg 3 ends: carried to the exit, the pit released.
    s.moving = false;
    step(t3, 202, 1013, 1);
    step(t3, 201, 65535, 1);
    s.lokoStav = 3;
    step(t3, 501, 1013, 1);
    s.pitStav = 0;
    step(t3, 301, 1020, 1);
    s.tableStav = 1;
    step(t3, 401, 1010, 1);
    s.tableStav = 3;
    step(t3, 402, 65534, 1);
    s.tableStav = 1, s.tablePos = 2;
    step(t4, 402, 1011, 1);
    step(t4, 401, 65535, 1);
    s.presun = 4;
    step(t4, 501, 1011, 1);
    step(t4, 201, 1012, 1);
    s.moving = true;
    step(t4, 202, 65534, 1);
    // Leg 4 ends: the table is released and the locomotive leaves.
    s.moving = false;
    step(te, 202, 1013, 1);
    step(te, 201, 65535, 1);
    s.lokoStav = 4;
    step(te, 501, 1013, 1);
    s.tableStav = 0;
    step(te, 401, 1019, 0);
    step(te, 101, 1014, 1);
    s = State{none, none, false, 0, 2, 0};
    step(te, 601, 1018, 1);
    return road;
}

bool notifies(int receiver)
{
    return receiver == 501 || receiver == 401 || receiver == 301 || receiver == 202;
}

class RoadOfOneLoko : public ::testing::TestWithParam<int> {};

TEST_P(RoadOfOneLoko, MessageByMessage)
{
    const int k = GetParam();
    SetGlobalSeed(0); // the next arrival then comes some 15,500 s later; pushed further below
    RecordingDepot depot;
    // Keep locomotive 1 alone, and send it to pit k by holding the pits before it.
    dynamic_cast<tExponential&>(*depot.AgentOkolia->PlanovacPrichodov->Rozdelenie).ResetPar(1e9);
    for (int i = 0; i < k; ++i)
        depot.AgentServisnychJam->Jamy[i]->Stav = StavJamy::Rezervovana;
    // The repair time this locomotive will draw.
    tExponential repair(false, 1000.0);
    repair.SetSeed(depot.AgentServisnychJam->ProcesOpravy->Rozdelenie->Seed);
    const tSimTime r = SecondsToUnits(repair.Generate());

    Recorder rec(depot, k);
    depot.MessageManager->DeliveryListener = &rec;
    depot.Milestones = &rec;
    depot.OnSprava = [&rec] { ++rec.notifications; };
    depot.Run(UnitsPerDay);
    rec.states.push_back(rec.snapshot());
    rec.notificationsBefore.push_back(rec.notifications);

    const std::vector<Step> road = expectedRoad(k, r);
    // The next delivery is the second arrival's wait ending, after the end of the day.
    ASSERT_EQ(rec.steps.size(), road.size() + 1);
    EXPECT_EQ(rec.steps.back().receiver, 602);
    EXPECT_GT(rec.steps.back().time, UnitsPerDay);
    for (std::size_t i = 0; i < road.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_EQ(rec.steps[i].time, road[i].time);
        EXPECT_EQ(rec.steps[i].receiver, road[i].receiver);
        EXPECT_EQ(rec.steps[i].code, road[i].code);
        EXPECT_EQ(rec.steps[i].loko, road[i].loko);
        EXPECT_EQ(rec.states[i + 1], road[i].after);
        EXPECT_EQ(rec.notificationsBefore[i + 1] - rec.notificationsBefore[i],
                  notifies(road[i].receiver) ? 1 : 0);
    }

    const TLoko* loko = nullptr; // compared by address only: it no longer exists
    for (const Record& rr : depot.Records)
        if (rr.kind == RecordLokoArrives)
            loko = static_cast<const TLoko*>(rr.data);
    std::vector<Record> records = {{3, 0, 0.0f, loko}, {1, 400000, 200.0f, loko}};
    if (k != 0)
        records.push_back({2, 100000 * k, static_cast<float>(-k), nullptr});
    records.push_back({1, 400000, 200.0f, loko});
    records.push_back({1, 400000, -200.0f, loko});
    if (k != 2)
        records.push_back({2, 100000 * std::abs(k - 2), static_cast<float>(k - 2), nullptr});
    records.push_back({1, 400000, -200.0f, loko});
    records.push_back({4, 0, 0.0f, &sentinelShape});
    EXPECT_EQ(depot.Records, records);

    const tSimTime tp = (80 + 10 * k) * S;
    const tSimTime tr = tp + 500 * S + r;
    const tSimTime te = tr + (80 + 10 * std::abs(k - 2)) * S;
    const std::vector<std::pair<Milestone, tSimTime>> milestones = {{Milestone::Arrived, 0},
                                                                    {Milestone::PitAssigned, 0},
                                                                    {Milestone::InPit, tp},
                                                                    {Milestone::Repaired, tr},
                                                                    {Milestone::Departed, te}};
    EXPECT_EQ(rec.milestones, milestones);
}

// Pit 1 makes the inbound loaded run of length 0, pit 3 the outbound one.
INSTANTIATE_TEST_SUITE_P(Pits, RoadOfOneLoko, ::testing::Values(0, 1, 2, 3));

} // namespace
