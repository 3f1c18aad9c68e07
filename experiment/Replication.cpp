#include "experiment/Replication.h"

#include "checkpoint/CheckpointFile.h"
#include "experiment/Options.h"
#include "model/AJam.h"
#include "model/AOkolia.h"
#include "model/APresuvne.h"
#include "model/Persistent.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <typeinfo>

void TraceWriter::Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg)
{
    // Four numbers of at most 20 characters each and their separators always fit.
    char line[96];
    char* p = line;
    char* const last = line + sizeof line - 1;
    auto field = [&](auto Value, char Separator) {
        p = std::to_chars(p, last, Value).ptr;
        *p++ = Separator;
    };
    field(Msg.Time, ',');
    field(Receiver.Id, ',');
    field(Msg.Code, ',');
    const TLoko* loko =
        typeid(Msg) == typeid(TSprava) ? static_cast<const TSprava&>(Msg).Loko : nullptr;
    if (loko)
        p = std::to_chars(p, last, loko->Id).ptr;
    *p++ = '\n';
    out.write(line, p - line);
}

namespace {

double seconds(tSimTime Units)
{
    return static_cast<double>(Units) / static_cast<double>(UnitsPerSecond);
}

// Follows one run: milestones from the model's observer, the busy shares from the state
// after each status notification (pits, table and waiting requests change only in the
// handlers that notify).  Everything it keeps for the summary is in Progress; when given
// Charts, it also collects what they show (which a checkpoint does not keep).
class Observer : public MilestoneObserver {
public:
    Observer(TSimulaciaOpravovne& Depot, ReplicationProgress& Progress, const RowSink& Rows,
             PointCharts* Charts)
        : depot(Depot), progress(Progress), rows(Rows),
          pitCount(Depot.AgentServisnychJam->Jamy.size()), charts(Charts)
    {
    }

    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        ReplicationResult& result = progress.Result;
        if (What == Milestone::Arrived) {
            ++result.Arrivals;
            LokoMilestones row;
            row.Loko = Loko.Id;
            row.Arrival = Time;
            progress.Window.push_back(row);
            if (charts)
                inDepot.Set(Time, progress.Horizon,
                            static_cast<double>(result.Arrivals - result.Departures));
            return;
        }
        LokoMilestones* row = find(Loko.Id);
        if (!row)
            return;
        switch (What) {
        case Milestone::PitAssigned:
            row->PitAssigned = Time;
            row->Pit = Loko.Jama ? Loko.Jama->Id + 1 : 0;
            result.PitWait.Add(seconds(Time - *row->Arrival));
            break;
        case Milestone::InPit:
            row->InPit = Time;
            break;
        case Milestone::Repaired:
            row->Repaired = Time;
            break;
        case Milestone::Departed:
            row->Departed = Time;
            ++result.Departures;
            result.DepotTime.Add(seconds(Time - *row->Arrival));
            if (charts) {
                charts->DepotTime.Add(seconds(Time - *row->Arrival));
                charts->PitWait.Add(seconds(row->PitAssigned.value_or(Time) - *row->Arrival));
                inDepot.Set(Time, progress.Horizon,
                            static_cast<double>(result.Arrivals - result.Departures));
            }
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
        ReplicationProgress::BusyState now{};
        for (std::size_t i = 0; i < pitCount; ++i)
            now.PitBusy[i] = jamy[i]->Stav != StavJamy::Volna;
        now.TableBusy = depot.AgentPresuvne->Presuvna->Stav != StavPresuvne::Volna;
        now.Waiting = depot.AgentServisnychJam->PocetCakajucich();
        if (now == progress.Last)
            return;
        progress.Last = now;
        const tSimTime time = depot.MessageManager->Now;
        const tSimTime horizon = progress.Horizon;
        for (std::size_t i = 0; i < pitCount; ++i)
            progress.Pits[i].Sample(time, horizon, now.PitBusy[i]);
        progress.Table.Sample(time, horizon, now.TableBusy);
        progress.Waiting.Sample(time, horizon, now.Waiting);
        if (charts)
            waitingSlots.Set(time, horizon, now.Waiting);
    }

    ReplicationResult Finish()
    {
        for (const LokoMilestones& row : progress.Window)
            emit(row);
        progress.Window.clear();
        ReplicationResult result = progress.Result;
        const tSimTime horizon = progress.Horizon;
        result.Present = result.Arrivals - result.Departures;
        result.PitUtilisation.resize(pitCount);
        for (std::size_t i = 0; i < pitCount; ++i)
            result.PitUtilisation[i] = progress.Pits[i].Over(horizon);
        result.TableUtilisation = progress.Table.Over(horizon);
        result.MeanWaiting = progress.Waiting.Over(horizon);
        result.CutArrivalDraws = depot.AgentOkolia->PlanovacPrichodov->CutDraws;
        result.CutRepairDraws = depot.AgentServisnychJam->ProcesOpravy->CutDraws;
        if (charts) {
            charts->Waiting.Add(waitingSlots.Averages(horizon));
            charts->InDepot.Add(inDepot.Averages(horizon));
        }
        return result;
    }

    void emit(const LokoMilestones& Row)
    {
        if (progress.KeepEmitted)
            progress.Emitted.push_back(Row);
        if (rows)
            rows(Row);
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
    ReplicationProgress& progress;
    const RowSink& rows;
    std::size_t pitCount;
    PointCharts* charts;
    DaySlots waitingSlots;
    DaySlots inDepot;
};

// Runs Depot for Duration with an observer on Progress, Charts (may be null) and the
// trace, and gives the replication's result.  Before that, when Checkpoint is set, runs it until
// the checkpoint and writes it.
ReplicationResult observe(TSimulaciaOpravovne& Depot, ReplicationProgress& Progress,
                          const RowSink& Rows, tDeliveryListener* Trace, tSimTime Duration,
                          const CheckpointPlan* Checkpoint, PointCharts* Charts)
{
    Observer observer(Depot, Progress, Rows, Charts);
    Depot.Milestones = &observer;
    Depot.OnSprava = [&observer] { observer.StateChanged(); };
    Depot.MessageManager->DeliveryListener = Trace;
    if (Checkpoint) {
        Progress.KeepEmitted = true;
        Depot.RunUntil(Checkpoint->At);
        SaveCheckpointFile(Checkpoint->Path, ReplicationCheckpointKind,
                           ReplicationCheckpointVersion, Depot, &Progress);
        Progress.KeepEmitted = false;
        Progress.Emitted = {};
        Duration = Progress.Horizon - Depot.MessageManager->Now;
    }
    Depot.Run(Duration);
    // Rows and shares are complete only once the run is over.
    return observer.Finish();
}

} // namespace

void ReplicationProgress::TimeAverage::Sample(tSimTime Now, tSimTime Horizon, double Value) noexcept
{
    const tSimTime t = std::min(Now, Horizon);
    Area += Current * static_cast<double>(t - Last);
    Last = t;
    Current = Value;
}

double ReplicationProgress::TimeAverage::Over(tSimTime Horizon) noexcept
{
    Sample(Horizon, Horizon, Current);
    return Horizon > 0 ? Area / static_cast<double>(Horizon) : 0.0;
}

ReplicationResult RunReplication(const DepotScenario& Scenario, tSimTime Horizon,
                                 const RowSink& Rows, tDeliveryListener* Trace,
                                 const CheckpointPlan* Checkpoint, PointCharts* Charts)
{
    ReplicationProgress progress;
    progress.Horizon = Horizon;
    if (Checkpoint) {
        progress.StartSeed = Checkpoint->StartSeed;
        progress.Mode = Checkpoint->Mode;
    }
    auto depot = std::make_unique<TSimulaciaOpravovne>(Scenario);
    return observe(*depot, progress, Rows, Trace, Horizon, Checkpoint, Charts);
}

ReplicationResult ResumeReplication(SavedReplication Saved, const RowSink& Rows,
                                    tDeliveryListener* Trace, tSimTime Limit)
{
    ReplicationProgress& progress = *Saved.Progress;
    if (Rows)
        for (const LokoMilestones& row : progress.Emitted)
            Rows(row);
    progress.Emitted = {};
    const tSimTime left = progress.Horizon - Saved.Depot->MessageManager->Now;
    return observe(*Saved.Depot, progress, Rows, Trace, std::min(left, Limit), nullptr, nullptr);
}

// ---- checkpoints ---------------------------------------------------------------------

namespace {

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

void storeStat(tKVLStream& Stream, const RunningStat& Stat)
{
    Stream.Save(Stat.Count);
    Stream.Save(Stat.Sum);
    Stream.Save(Stat.Max);
}

void loadStat(tKVLStream& Stream, RunningStat& Stat)
{
    Stream.Load(Stat.Count);
    Stream.Load(Stat.Sum);
    Stream.Load(Stat.Max);
}

[[noreturn]] void refuse(const std::string& Cause)
{
    throw EKarvel("ReplicationProgress: " + Cause);
}

} // namespace

ReplicationProgress::ReplicationProgress(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.Load(Horizon);
    if (Horizon < UnitsPerDay || Horizon > MaxDays * UnitsPerDay)
        refuse("a run of " + std::to_string(Horizon) + " time units");
    Stream.Load(StartSeed);
    Stream.Load(Mode);
    if (Mode != Seeding::Consecutive && Mode != Seeding::PerReplication)
        refuse("an unknown seeding " + std::to_string(static_cast<int>(Mode)));
    Stream.Load(Result.Arrivals);
    Stream.Load(Result.Departures);
    loadStat(Stream, Result.DepotTime);
    loadStat(Stream, Result.PitWait);
    for (bool& busy : Last.PitBusy)
        Stream.Load(busy);
    Stream.Load(Last.TableBusy);
    Stream.Load(Last.Waiting);
    auto load = [&Stream](TimeAverage& Average) {
        Stream.Load(Average.Area);
        Stream.Load(Average.Current);
        Stream.Load(Average.Last);
    };
    std::for_each(Pits.begin(), Pits.end(), load);
    load(Table);
    load(Waiting);
    loadRows(Stream, Window);
    for (const LokoMilestones& row : Window)
        if (!row.Arrival)
            refuse("locomotive " + std::to_string(row.Loko) + " has no arrival");
    loadRows(Stream, Emitted);

    // Counts and instants that the run goes on from must be ones a run can reach, so that
    // no later sum or difference leaves its range.
    constexpr std::int64_t countLimit = std::int64_t{1} << 53;
    if (Result.Departures < 0 || Result.Departures > Result.Arrivals ||
        Result.Arrivals > countLimit)
        refuse(std::to_string(Result.Arrivals) + " arrivals and " +
               std::to_string(Result.Departures) + " departures");
    for (const RunningStat* stat : {&Result.DepotTime, &Result.PitWait})
        if (stat->Count > static_cast<std::uint64_t>(countLimit))
            refuse("a figure over " + std::to_string(stat->Count) + " locomotives");
    ForEachInstant([this](tSimTime Time) {
        if (Time < 0 || Time > Horizon)
            refuse("an instant " + std::to_string(Time) + " outside the run");
    });
}

void ReplicationProgress::ForEachInstant(const std::function<void(tSimTime)>& Visit) const
{
    for (const TimeAverage& average : Pits)
        Visit(average.Last);
    Visit(Table.Last);
    Visit(Waiting.Last);
    auto rows = [&Visit](const auto& Rows) {
        for (const LokoMilestones& row : Rows)
            for (const auto& time :
                 {row.Arrival, row.PitAssigned, row.InPit, row.Repaired, row.Departed})
                if (time)
                    Visit(*time);
    };
    rows(Window);
    rows(Emitted);
}

bool ReplicationProgress::SampledBy(tSimTime Now) const
{
    bool by = true;
    ForEachInstant([&by, Now](tSimTime Time) { by = by && Time <= Now; });
    return by;
}

void ReplicationProgress::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(Horizon);
    Stream.Save(StartSeed);
    Stream.Save(Mode);
    Stream.Save(Result.Arrivals);
    Stream.Save(Result.Departures);
    storeStat(Stream, Result.DepotTime);
    storeStat(Stream, Result.PitWait);
    for (bool busy : Last.PitBusy)
        Stream.Save(busy);
    Stream.Save(Last.TableBusy);
    Stream.Save(Last.Waiting);
    auto store = [&Stream](const TimeAverage& Average) {
        Stream.Save(Average.Area);
        Stream.Save(Average.Current);
        Stream.Save(Average.Last);
    };
    std::for_each(Pits.begin(), Pits.end(), store);
    store(Table);
    store(Waiting);
    storeRows(Stream, Window);
    storeRows(Stream, Emitted);
}

void RegisterReplicationClasses()
{
    RegisterCheckpointClasses();
    RegisterDepotClasses();
    ClassRegister.Insert(ClassRefOf<ReplicationProgress>("ReplicationProgress"));
}

namespace {

SavedReplication savedReplication(tLoadedSimulation Loaded)
{
    SavedReplication saved;
    auto* depot = dynamic_cast<TSimulaciaOpravovne*>(Loaded.Simulation.get());
    auto* progress = dynamic_cast<ReplicationProgress*>(Loaded.Extra.get());
    if (!depot || !progress)
        throw EKarvel("the checkpoint holds no depot replication");
    (void)Loaded.Simulation.release();
    (void)Loaded.Extra.release();
    saved.Depot.reset(depot);
    saved.Progress.reset(progress);
    const tSimTime now = saved.Depot->MessageManager->Now;
    if (now < 0 || now >= saved.Progress->Horizon)
        throw EKarvel("the checkpoint lies outside its run");
    if (!saved.Progress->SampledBy(now))
        throw EKarvel("the checkpoint's figures run ahead of its clock");
    return saved;
}

} // namespace

SavedReplication LoadReplication(const std::string& Path)
{
    std::filebuf file;
    errno = 0;
    if (!file.open(Path, std::ios_base::in | std::ios_base::binary))
        throw EKarvel(std::string("cannot be opened: ") +
                      (errno ? std::strerror(errno) : "unknown reason"));
    return savedReplication(
        LoadCheckpoint(file, ReplicationCheckpointKind, ReplicationCheckpointVersion));
}

SavedReplication LoadReplicationBytes(std::string_view Bytes)
{
    return savedReplication(
        LoadCheckpointBytes(Bytes, ReplicationCheckpointKind, ReplicationCheckpointVersion));
}
