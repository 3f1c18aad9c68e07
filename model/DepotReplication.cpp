#include "model/DepotReplication.h"

#include "model/AJam.h"
#include "model/AOkolia.h"
#include "model/APresuvne.h"
#include "model/DepotDescription.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"
#include "random/Streams.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <typeinfo>

TableRow LokoMilestones::Row() const
{
    return {Loko,        Arrival, Pit > 0 ? std::optional<std::int64_t>(Pit) : std::nullopt,
            PitAssigned, InPit,   Repaired,
            Departed};
}

namespace {

double seconds(tSimTime Units)
{
    return static_cast<double>(Units) / static_cast<double>(UnitsPerSecond);
}

// Follows one run: milestones from the model's observer, the busy shares from the state
// after each status notification (pits, table and waiting requests change only in the
// handlers that notify).  It records into the replication's figures; the rows and the
// state it compares against are in Progress.
class Observer : public MilestoneObserver {
public:
    Observer(TSimulaciaOpravovne& Depot, DepotProgress& Progress, const ReplicationContext& Context)
        : depot(Depot), progress(Progress), rows(Context.Rows),
          pitCount(Depot.AgentServisnychJam->Jamy.size()), figures(Context.Figures),
          arrivals(figures.Count("arrivals")), departures(figures.Count("departures")),
          present(figures.Count("present")), cutArrivals(figures.Count("cut_arrival_draws")),
          cutRepairs(figures.Count("cut_repair_draws")), inDepot(figures.Tally("in_depot")),
          pitWait(figures.Tally("pit_wait")), table(figures.Level("table")),
          waiting(figures.Level("waiting")),
          inDepotLevel(figures.Charts() ? &figures.Level("locomotives_in_depot") : nullptr)
    {
        for (std::size_t i = 0; i < pitCount; ++i)
            pits.push_back(&figures.Level("pit", i));
        Depot.Milestones = this;
        Depot.OnSprava = [this] { StateChanged(); };
    }

    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        if (What == Milestone::Arrived) {
            ++arrivals;
            LokoMilestones row;
            row.Loko = Loko.Id;
            row.Arrival = Time;
            progress.Window.push_back(row);
            if (inDepotLevel)
                inDepotLevel->Set(Time, static_cast<double>(arrivals - departures));
            return;
        }
        LokoMilestones* row = find(Loko.Id);
        if (!row)
            return;
        switch (What) {
        case Milestone::PitAssigned:
            row->PitAssigned = Time;
            row->Pit = Loko.Jama ? Loko.Jama->Id + 1 : 0;
            pitWait.Add(seconds(Time - *row->Arrival));
            break;
        case Milestone::InPit:
            row->InPit = Time;
            break;
        case Milestone::Repaired:
            row->Repaired = Time;
            break;
        case Milestone::Departed:
            row->Departed = Time;
            ++departures;
            inDepot.Add(seconds(Time - *row->Arrival));
            if (inDepotLevel)
                inDepotLevel->Set(Time, static_cast<double>(arrivals - departures));
            flushDeparted();
            break;
        case Milestone::Arrived:
            break;
        }
    }

    void StateChanged()
    {
        // Most notifications change none of the observed figures: integrate only when
        // one of them moved.
        const auto& jamy = depot.AgentServisnychJam->Jamy;
        DepotProgress::BusyState now{};
        for (std::size_t i = 0; i < pitCount; ++i)
            now.PitBusy[i] = jamy[i]->Stav != StavJamy::Volna;
        now.TableBusy = depot.AgentPresuvne->Presuvna->Stav != StavPresuvne::Volna;
        now.Waiting = depot.AgentServisnychJam->PocetCakajucich();
        if (now == progress.Last)
            return;
        progress.Last = now;
        const tSimTime time = depot.MessageManager->Now;
        for (std::size_t i = 0; i < pitCount; ++i)
            pits[i]->Set(time, now.PitBusy[i]);
        table.Set(time, now.TableBusy);
        waiting.Set(time, static_cast<double>(now.Waiting));
    }

    void Finish()
    {
        for (const LokoMilestones& row : progress.Window)
            emit(row);
        progress.Window.clear();
        present = arrivals - departures;
        cutArrivals = depot.AgentOkolia->PlanovacPrichodov->CutDraws;
        cutRepairs = depot.AgentServisnychJam->ProcesOpravy->CutDraws;
    }

    void emit(const LokoMilestones& Row)
    {
        if (progress.KeepEmitted)
            progress.Emitted.push_back(Row);
        if (rows)
            rows(Row.Row());
    }

private:
    // Locomotive numbers are consecutive within a run (modulo 2^32), so the window is
    // indexed by the distance from its first entry.
    LokoMilestones* find(std::int32_t Loko)
    {
        auto& window = progress.Window;
        if (window.empty())
            return nullptr;
        const std::uint32_t index =
            static_cast<std::uint32_t>(Loko) - static_cast<std::uint32_t>(window.front().Loko);
        return index < window.size() ? &window[index] : nullptr;
    }

    // Rows leave in arrival order as soon as every earlier locomotive has departed, so the
    // window holds only the locomotives still in the depot and those behind them.
    void flushDeparted()
    {
        auto& window = progress.Window;
        while (!window.empty() && window.front().Departed) {
            emit(window.front());
            window.pop_front();
        }
    }

    TSimulaciaOpravovne& depot;
    DepotProgress& progress;
    RowSink rows;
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
};

class DepotReplication final : public Replication {
public:
    DepotReplication(std::unique_ptr<TSimulaciaOpravovne> Depot,
                     std::unique_ptr<DepotProgress> Progress, const ReplicationContext& Context)
        : depot(std::move(Depot)), progress(std::move(Progress)),
          observer(*depot, *progress, Context), rows(Context.Rows)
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
    tDummy* Progress() override { return progress.get(); }
    void KeepRows(bool Keep) override
    {
        progress->KeepEmitted = Keep;
        if (!Keep)
            progress->Emitted = {};
    }
    void ReplayRows() override
    {
        if (rows)
            for (const LokoMilestones& row : progress->Emitted)
                rows(row.Row());
        progress->Emitted = {};
    }

private:
    std::unique_ptr<TSimulaciaOpravovne> depot;
    std::unique_ptr<DepotProgress> progress;
    Observer observer;
    RowSink rows;
};

constexpr std::uint8_t hasTime = 1;

void storeRows(tKVLStream& Stream, const auto& Rows)
{
    Stream.Save(static_cast<std::uint32_t>(Rows.size()));
    for (const LokoMilestones& row : Rows) {
        Stream.Save(row.Loko);
        Stream.Save(row.Pit);
        for (const auto* time :
             {&row.Arrival, &row.PitAssigned, &row.InPit, &row.Repaired, &row.Departed}) {
            Stream.Save(static_cast<std::uint8_t>(time->has_value() ? hasTime : 0));
            if (*time)
                Stream.Save(**time);
        }
    }
}

// Read one by one: a count the file cannot back fails at its end.
template <class Rows>
void loadRows(tKVLStream& Stream, Rows& Into)
{
    std::uint32_t count;
    Stream.Load(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        LokoMilestones row;
        Stream.Load(row.Loko);
        Stream.Load(row.Pit);
        for (auto* time :
             {&row.Arrival, &row.PitAssigned, &row.InPit, &row.Repaired, &row.Departed}) {
            std::uint8_t flag;
            Stream.Load(flag);
            if (flag) {
                tSimTime t;
                Stream.Load(t);
                *time = t;
            }
        }
        Into.push_back(row);
    }
}

[[noreturn]] void refuse(const std::string& Cause)
{
    throw EKarvel("DepotProgress: " + Cause);
}

// What a generator keeps beside its stored form (its running seed and parameters).
std::string stateOf(const tRndm& Generator)
{
    std::stringbuf bytes(std::ios_base::out);
    tKVLStream stream;
    stream.OpenForSaving(bytes);
    Generator.StoreState(stream);
    stream.Close();
    return std::move(bytes).str();
}

// Whether Loaded is the generator Distribution makes, at Loaded's place in its sequence.
bool drawsFrom(const tRndm& Loaded, const DurationDistribution& Distribution)
{
    // Made apart from the run's streams, whose next one it must not take.
    const tStreamScope apart(tStreamKind::Standard, 0, 0);
    const std::unique_ptr<tRndm> made = MakeGenerator(Distribution);
    made->StartSeed = Loaded.StartSeed;
    made->Seed = Loaded.Seed;
    return typeid(*made) == typeid(Loaded) && stateOf(*made) == stateOf(Loaded);
}

} // namespace

DepotProgress::DepotProgress(tKVLStream& Stream) : tDummy(Stream)
{
    for (bool& busy : Last.PitBusy)
        Stream.Load(busy);
    Stream.Load(Last.TableBusy);
    Stream.Load(Last.Waiting);
    if (Last.Waiting < 0)
        refuse("a waiting count of " + std::to_string(Last.Waiting));
    loadRows(Stream, Window);
    for (const LokoMilestones& row : Window)
        if (!row.Arrival)
            refuse("locomotive " + std::to_string(row.Loko) + " has no arrival");
    loadRows(Stream, Emitted);
}

void DepotProgress::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    for (bool busy : Last.PitBusy)
        Stream.Save(busy);
    Stream.Save(Last.TableBusy);
    Stream.Save(Last.Waiting);
    storeRows(Stream, Window);
    storeRows(Stream, Emitted);
}

bool DepotProgress::SampledBy(tSimTime Now) const
{
    bool by = true;
    auto rows = [&](const auto& Rows) {
        for (const LokoMilestones& row : Rows)
            for (const auto& time :
                 {row.Arrival, row.PitAssigned, row.InPit, row.Repaired, row.Departed})
                if (time)
                    by = by && *time >= 0 && *time <= Now;
    };
    rows(Window);
    rows(Emitted);
    return by;
}

std::unique_ptr<Replication> BuildDepotReplication(const ReplicationContext& Context)
{
    return std::make_unique<DepotReplication>(
        std::make_unique<TSimulaciaOpravovne>(DepotScenarioOf(Context.Values)),
        std::make_unique<DepotProgress>(), Context);
}

std::unique_ptr<Replication> ResumeDepotReplication(std::unique_ptr<tSimulation> Simulation,
                                                    std::unique_ptr<tDummy> Progress,
                                                    const ReplicationContext& Context)
{
    std::unique_ptr<TSimulaciaOpravovne> depot(
        dynamic_cast<TSimulaciaOpravovne*>(Simulation.get()));
    if (!depot)
        throw EKarvel("the checkpoint holds no depot");
    (void)Simulation.release();
    std::unique_ptr<DepotProgress> progress(dynamic_cast<DepotProgress*>(Progress.get()));
    if (!progress)
        throw EKarvel("the checkpoint holds no depot replication's progress");
    (void)Progress.release();
    if (!(depot->Scenario == DepotScenarioOf(Context.Values)))
        throw EKarvel("the checkpoint's depot was built from another scenario than it names");
    const tRndm* gaps = depot->AgentOkolia->PlanovacPrichodov->Rozdelenie.get();
    const tRndm* repairTimes = depot->AgentServisnychJam->ProcesOpravy->Rozdelenie.get();
    if (!gaps || !repairTimes || !drawsFrom(*gaps, depot->Scenario.Arrivals) ||
        !drawsFrom(*repairTimes, depot->Scenario.Repair))
        throw EKarvel("the checkpoint's generators do not draw what its scenario says");
    if (!progress->SampledBy(depot->MessageManager->Now))
        throw EKarvel("the checkpoint's figures run ahead of its clock");
    // Counts that the run goes on from must be ones a run can reach.
    FigureSet& figures = Context.Figures;
    const std::int64_t arrivals = figures.Count("arrivals");
    const std::int64_t departures = figures.Count("departures");
    if (departures > arrivals ||
        figures.Tally("in_depot").Tally.Count != static_cast<std::uint64_t>(departures) ||
        figures.Tally("pit_wait").Tally.Count > static_cast<std::uint64_t>(arrivals))
        throw EKarvel("the checkpoint's figures: " + std::to_string(arrivals) + " arrivals, " +
                      std::to_string(departures) + " departures, " +
                      std::to_string(figures.Tally("in_depot").Tally.Count) +
                      " times in the depot and " +
                      std::to_string(figures.Tally("pit_wait").Tally.Count) + " waits for a pit");
    return std::make_unique<DepotReplication>(std::move(depot), std::move(progress), Context);
}
