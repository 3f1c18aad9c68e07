#include "Replication.h"

#include "experiment/figures/FigureSet.h"

namespace {

class TQueueReplication final : public Replication, private TStationObserver {
public:
    TQueueReplication(const ReplicationContext& Context, const QueueFigures& Figures)
        : simulation(Context.SettingsAs<TQueueParameters>()), horizon(Context.Horizon),
          wait(Context.Figures[Figures.Wait]), waiting(Context.Figures[Figures.Waiting]),
          servers(Context.Figures[Figures.Servers]), served(Context.Figures[Figures.Served])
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

std::unique_ptr<Replication> BuildQueueReplication(const ReplicationContext& Context,
                                                   const QueueFigures& Figures)
{
    return std::make_unique<TQueueReplication>(Context, Figures);
}
