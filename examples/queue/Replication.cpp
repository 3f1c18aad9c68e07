#include "Replication.h"

#include "experiment/figures/FigureSet.h"
#include "experiment/model/Scenario.h"

namespace {

class TQueueReplication final : public Replication, private TStationObserver {
public:
    explicit TQueueReplication(const ReplicationContext& Context)
        : simulation(QueueParametersOf(Context.Values)), horizon(Context.Horizon),
          wait(Context.Figures.Tally("wait")), waiting(Context.Figures.Level("waiting")),
          servers(Context.Figures.Level("servers")), served(Context.Figures.Count("served"))
    {
        simulation.Station->Observer = this;
    }

    tSimulation& Simulation() override { return simulation; }

private:
    tSimTime now() const { return simulation.MessageManager->Now; }

    void Queued(const TStationManager& Station) override { waiting.Set(now(), Station.Waiting); }

    void ServiceStarted(const TStationManager& Station, const TCustomer& Customer) override
    {
        const tSimTime t = Customer.ServiceStarted;
        if (t <= horizon)
            wait.Add(static_cast<double>(t - Customer.Arrived) / UnitsPerTime);
        waiting.Set(t, Station.Waiting);
        busy(Station, t);
    }

    void ServiceEnded(const TStationManager& Station) override
    {
        const tSimTime t = now();
        if (t <= horizon)
            ++served;
        busy(Station, t);
    }

    void busy(const TStationManager& Station, tSimTime Now)
    {
        servers.Set(Now, static_cast<double>(Station.Busy) / Station.Servers);
    }

    TQueueSimulation simulation;
    tSimTime horizon;
    TallyFigure& wait;
    LevelFigure& waiting;
    LevelFigure& servers;
    std::int64_t& served;
};

} // namespace

TQueueParameters QueueParametersOf(const Scenario& Values)
{
    TQueueParameters q;
    q.Servers = static_cast<std::int32_t>(Values.Integer("queue.servers"));
    q.ArrivalRate = Values.Number("queue.arrival_rate");
    q.ServiceRate = Values.Number("queue.service_rate");
    return q;
}

std::unique_ptr<Replication> BuildQueueReplication(const ReplicationContext& Context)
{
    return std::make_unique<TQueueReplication>(Context);
}
