#include "model/DepotReplication.h"

#include "experiment/figures/FigureSet.h"
#include "experiment/run/Rows.h"
#include "model/AJam.h"
#include "model/AOkolia.h"
#include "model/APresuvne.h"
#include "model/Persistent.h"
#include "model/Simulacia.h"
#include "persistence/Exceptions.h"

#include <array>
#include <vector>

namespace {

double seconds(tSimTime Units)
{
    return static_cast<double>(Units) / static_cast<double>(UnitsPerSecond);
}

// Follows one run: milestones from the model's observer into the rows and the figures, and
// the busy shares from the state after each status notification (pits, table and waiting
// requests change only in the handlers that notify).
class Observer : public MilestoneObserver {
public:
    Observer(TSimulaciaOpravovne& Depot, const ReplicationContext& Context, const DepotFigures& F)
        : depot(Depot), rows(*Context.Rows), columns(F.Columns),
          pitCount(Depot.AgentServisnychJam->Jamy.size()), figures(Context.Figures),
          arrivals(figures[F.Arrivals]), departures(figures[F.Departures]),
          present(figures[F.Present]), cutArrivals(figures[F.CutArrivals]),
          cutRepairs(figures[F.CutRepairs]), inDepot(figures[F.InDepot]),
          pitWait(figures[F.PitWait]), table(figures[F.Table]), waiting(figures[F.Waiting]),
          inDepotLevel(figures.Charts() ? &figures[F.InDepotLevel] : nullptr)
    {
        for (std::size_t i = 0; i < pitCount; ++i) {
            pits.push_back(&figures.At(F.Pit, i));
            pitStates[i] = &Depot.AgentServisnychJam->Jamy[i]->Stav;
            pitsSeen.push_back(pits[i]->Level.Current != 0.0);
        }
        Depot.Milestones = this;
        Depot.OnSprava = [this] { StateChanged(); };
    }

    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        const std::int64_t loko = Loko.Id;
        if (What == Milestone::Arrived) {
            ++arrivals;
            rows.Open(loko);
            rows.Set(loko, columns.Arrival, Time);
            if (inDepotLevel)
                inDepotLevel->Set(Time, static_cast<double>(arrivals - departures));
            return;
        }
        const std::optional<std::int64_t> arrival = rows.Get(loko, columns.Arrival);
        if (!arrival)
            return;
        switch (What) {
        case Milestone::PitAssigned:
            rows.Set(loko, columns.PitAssigned, Time);
            if (Loko.Jama)
                rows.Set(loko, columns.Pit, Loko.Jama->Id + 1);
            pitWait.Add(seconds(Time - *arrival));
            break;
        case Milestone::InPit:
            rows.Set(loko, columns.InPit, Time);
            break;
        case Milestone::Repaired:
            rows.Set(loko, columns.Repaired, Time);
            break;
        case Milestone::Departed:
            rows.Set(loko, columns.Departed, Time);
            ++departures;
            inDepot.Add(seconds(Time - *arrival));
            if (inDepotLevel)
                inDepotLevel->Set(Time, static_cast<double>(arrivals - departures));
            // Rows leave in arrival order as soon as every earlier locomotive has departed.
            rows.Close(loko);
            break;
        case Milestone::Arrived:
            break;
        }
    }

    // Most notifications change none of the observed figures: integrate only when one of
    // them moved.  The levels' current values are the state last seen (all free and nobody
    // waiting in the depot as built), also after a checkpoint, which keeps them.
    //
    // Called after nearly every message: it compares the states it reads, through pointers
    // taken once (the pits and the table live as long as the depot), with its own copy of
    // the levels' values before it touches any figure.  Most calls find nothing moved at
    // all: the pits' states as they were at the last call settle those in one pass over
    // bytes held here, with no branch per pit.
    void StateChanged()
    {
        unsigned moved = (*tableState != StavPresuvne::Volna) != tableSeen;
        moved |= pitsAgent.PocetCakajucich() != waitingCount;
        for (std::size_t i = 0; i < pitCount; ++i)
            moved |= *pitStates[i] ^ pitsLast[i];
        if (moved != 0)
            compare();
    }

    void Finish()
    {
        present = arrivals - departures;
        cutArrivals = depot.AgentOkolia->PlanovacPrichodov->CutDraws;
        cutRepairs = depot.AgentServisnychJam->ProcesOpravy->CutDraws;
    }

private:
    // StateChanged's work when a state read differs from the last call's.
    [[gnu::noinline]] void compare()
    {
        const bool tableBusy = *tableState != StavPresuvne::Volna;
        const std::int64_t waitingNow = pitsAgent.PocetCakajucich();
        bool same = tableSeen == tableBusy && waitingCount == waitingNow;
        for (std::size_t i = 0; i < pitCount; ++i) {
            pitsLast[i] = *pitStates[i];
            same = same && (pitsSeen[i] != 0) == (pitsLast[i] != StavJamy::Volna);
        }
        if (!same)
            update(tableBusy, waitingNow);
    }

    // Sets every level from the state: one of them moved.
    void update(bool TableBusy, std::int64_t WaitingNow)
    {
        const tSimTime time = depot.MessageManager->Now;
        for (std::size_t i = 0; i < pitCount; ++i) {
            pitsLast[i] = *pitStates[i];
            pitsSeen[i] = pitsLast[i] != StavJamy::Volna;
            pits[i]->Set(time, pitsSeen[i] != 0);
        }
        tableSeen = TableBusy;
        waitingCount = WaitingNow;
        table.Set(time, TableBusy);
        waiting.Set(time, static_cast<double>(WaitingNow));
    }

private:
    TSimulaciaOpravovne& depot;
    EntityRows& rows;
    decltype(DepotFigures::Columns) columns;
    std::size_t pitCount;
    FigureSet& figures;
    std::int64_t& arrivals;
    std::int64_t& departures;
    std::int64_t& present;
    std::int64_t& cutArrivals;
    std::int64_t& cutRepairs;
    TallyFigure& inDepot;
    TallyFigure& pitWait;
    std::vector<LevelFigure*> pits;
    LevelFigure& table;
    LevelFigure& waiting;
    LevelFigure* inDepotLevel;
    // What StateChanged reads, and the levels' values as it last set them.
    const TAgentServisnychJam& pitsAgent = *depot.AgentServisnychJam;
    const std::uint8_t* tableState = &depot.AgentPresuvne->Presuvna->Stav;
    std::array<const std::uint8_t*, MaxPits> pitStates{};
    std::vector<std::uint8_t> pitsSeen;
    // The pits' states at the last call; at first no state at all, so that the first call
    // compares.
    std::array<std::uint8_t, MaxPits> pitsLast = [] {
        std::array<std::uint8_t, MaxPits> none;
        none.fill(0xFF);
        return none;
    }();
    bool tableSeen = table.Level.Current != 0.0;
    std::int64_t waitingCount = static_cast<std::int64_t>(waiting.Level.Current);
};

class DepotReplication final : public Replication {
public:
    DepotReplication(std::unique_ptr<TSimulaciaOpravovne> Depot, const ReplicationContext& Context,
                     const DepotFigures& Figures)
        : depot(std::move(Depot)), observer(*depot, Context, Figures)
    {
    }

    ~DepotReplication() override
    {
        // The depot goes first: its destructor must not reach the observer.
        depot->Milestones = nullptr;
        depot->OnSprava = nullptr;
        depot.reset();
    }

    tSimulation& Simulation() override { return *depot; }
    void Finish() override { observer.Finish(); }

private:
    std::unique_ptr<TSimulaciaOpravovne> depot;
    Observer observer;
};

} // namespace

std::unique_ptr<Replication> BuildDepotReplication(const ReplicationContext& Context,
                                                   const DepotFigures& Figures)
{
    return std::make_unique<DepotReplication>(
        std::make_unique<TSimulaciaOpravovne>(Context.SettingsAs<DepotScenario>()), Context,
        Figures);
}

std::unique_ptr<Replication> ResumeDepotReplication(std::unique_ptr<tSimulation> Simulation,
                                                    std::unique_ptr<tDummy> State,
                                                    const ReplicationContext& Context,
                                                    const DepotFigures& Figures)
{
    std::unique_ptr<TSimulaciaOpravovne> depot =
        SimulationOf<TSimulaciaOpravovne>(Simulation, "depot");
    if (State)
        throw EKarvel("the checkpoint holds what a depot replication does not keep");
    const DepotScenario scenario = Context.SettingsAs<DepotScenario>();
    RequireBuiltFrom(*depot, scenario);
    depot->Scenario = scenario;
    // Counts that the run goes on from must be ones a run can reach.
    FigureSet& figures = Context.Figures;
    const std::int64_t arrivals = figures[Figures.Arrivals];
    const std::int64_t departures = figures[Figures.Departures];
    const std::uint64_t inDepot = figures[Figures.InDepot].Tally.Count;
    const std::uint64_t pitWaits = figures[Figures.PitWait].Tally.Count;
    if (departures > arrivals || inDepot != static_cast<std::uint64_t>(departures) ||
        pitWaits > static_cast<std::uint64_t>(arrivals))
        throw EKarvel("the checkpoint's figures: " + std::to_string(arrivals) + " arrivals, " +
                      std::to_string(departures) + " departures, " + std::to_string(inDepot) +
                      " times in the depot and " + std::to_string(pitWaits) + " waits for a pit");
    return std::make_unique<DepotReplication>(std::move(depot), Context, Figures);
}
