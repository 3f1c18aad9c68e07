#include "experiment/Replication.h"

#include "model/AJam.h"
#include "model/AOkolia.h"
#include "model/APresuvne.h"

#include <algorithm>
#include <charconv>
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

// Time integral of a piecewise-constant value, sampled after each change, up to Horizon.
class TimeAverage {
public:
    void Sample(tSimTime Now, tSimTime Horizon, double Value) noexcept
    {
        const tSimTime t = std::min(Now, Horizon);
        area += current * static_cast<double>(t - last);
        last = t;
        current = Value;
    }
    double Over(tSimTime Horizon) noexcept
    {
        Sample(Horizon, Horizon, current);
        return Horizon > 0 ? area / static_cast<double>(Horizon) : 0.0;
    }

private:
    double area = 0.0;
    double current = 0.0;
    tSimTime last = 0;
};

// Follows one run: milestones from the model's observer, the busy shares from the state
// after each status notification (pits, table and waiting requests change only in the
// handlers that notify).
class Observer : public MilestoneObserver {
public:
    Observer(TSimulaciaOpravovne& Depot, tSimTime Horizon, const RowSink& Rows)
        : depot(Depot), horizon(Horizon), rows(Rows),
          pitCount(Depot.AgentServisnychJam->Jamy.size())
    {
    }

    void Reached(Milestone What, const TLoko& Loko, tSimTime Time) override
    {
        if (What == Milestone::Arrived) {
            ++result.Arrivals;
            LokoMilestones row;
            row.Loko = Loko.Id;
            row.Arrival = Time;
            window.push_back(row);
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
        State now{};
        for (std::size_t i = 0; i < pitCount; ++i)
            now.pitBusy[i] = jamy[i]->Stav != StavJamy::Volna;
        now.tableBusy = depot.AgentPresuvne->Presuvna->Stav != StavPresuvne::Volna;
        now.waiting = depot.AgentServisnychJam->PocetCakajucich();
        if (now == last)
            return;
        last = now;
        const tSimTime time = depot.MessageManager->Now;
        for (std::size_t i = 0; i < pitCount; ++i)
            pits[i].Sample(time, horizon, now.pitBusy[i]);
        table.Sample(time, horizon, now.tableBusy);
        waiting.Sample(time, horizon, now.waiting);
    }

    ReplicationResult Finish()
    {
        for (const LokoMilestones& row : window)
            emit(row);
        window.clear();
        result.Present = result.Arrivals - result.Departures;
        result.PitUtilisation.resize(pitCount);
        for (std::size_t i = 0; i < pitCount; ++i)
            result.PitUtilisation[i] = pits[i].Over(horizon);
        result.TableUtilisation = table.Over(horizon);
        result.MeanWaiting = waiting.Over(horizon);
        result.CutArrivalDraws = depot.AgentOkolia->PlanovacPrichodov->CutDraws;
        result.CutRepairDraws = depot.AgentServisnychJam->ProcesOpravy->CutDraws;
        return result;
    }

private:
    // Locomotive numbers are consecutive within a run (modulo 2^32), so the window is
    // indexed by the distance from its first entry.
    LokoMilestones* find(std::int32_t Loko)
    {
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
        while (!window.empty() && window.front().Departed) {
            emit(window.front());
            window.pop_front();
        }
    }

    void emit(const LokoMilestones& Row)
    {
        if (rows)
            rows(Row);
    }

    struct State {
        std::array<bool, MaxPits> pitBusy;
        bool tableBusy;
        std::int32_t waiting;
        bool operator==(const State&) const = default;
    };

    TSimulaciaOpravovne& depot;
    tSimTime horizon;
    State last{}; // all free, nobody waiting: the depot as built
    const RowSink& rows;
    std::size_t pitCount;
    std::deque<LokoMilestones> window;
    ReplicationResult result;
    std::array<TimeAverage, MaxPits> pits;
    TimeAverage table;
    TimeAverage waiting;
};

} // namespace

ReplicationResult RunReplication(const DepotScenario& Scenario, tSimTime Horizon,
                                 const RowSink& Rows, tDeliveryListener* Trace)
{
    auto depot = std::make_unique<TSimulaciaOpravovne>(Scenario);
    Observer observer(*depot, Horizon, Rows);
    depot->Milestones = &observer;
    depot->OnSprava = [&observer] { observer.StateChanged(); };
    depot->MessageManager->DeliveryListener = Trace;
    depot->Run(Horizon);
    // Rows and shares are complete only once the run is over.
    ReplicationResult result = observer.Finish();
    depot.reset();
    return result;
}
