// The shop's description for the experiment engine (ShopModel.h is the model): its keys bound
// to ShopSettings, its figures declared here; the engine keeps the scenario, the figures and
// the rows of a checkpoint itself, so that all the shop adds for --checkpoint-at and
// --resume is the registration of its classes.

#include "Description.h"

#include "ShopModel.h"

#include "experiment/figures/FigureSet.h"
#include "experiment/model/Bindings.h"

#include <memory>
#include <string>

namespace {

using namespace shop;

struct ShopFigures {
    CountHandle Arrived, LeftAtOnce, Departed;
    BusyHandle Servers;
    LevelHandle Queue;
};

// One replication: the shop, and an observer of it that records its servers and queue; the
// counts are read at the end.
class ShopReplication final : public Replication, private ShopObserver {
public:
    ShopReplication(std::unique_ptr<ShopSimulation> Simulation, const ReplicationContext& Context,
                    const ShopFigures& F)
        : simulation(std::move(Simulation)), figures(Context.Figures), f(F),
          servers(figures[F.Servers]), queue(figures[F.Queue])
    {
        simulation->TheShop->Observer = this;
    }
    ~ShopReplication() override { simulation->TheShop->Observer = nullptr; }

    tSimulation& Simulation() override { return *simulation; }

    void Finish() override
    {
        figures[f.Arrived] = simulation->TheShop->ArrivalProcess->NextCustomer;
        figures[f.LeftAtOnce] = simulation->TheShop->LeftAtOnce;
        figures[f.Departed] = simulation->Boss->Departed;
    }

private:
    void Changed(const Shop& Shop) override
    {
        const tSimTime now = simulation->MessageManager->Now;
        servers.Set(now, static_cast<double>(Shop.Busy) / Shop.Servers);
        queue.Set(now, static_cast<double>(Shop.Queue.Count()));
    }

    std::unique_ptr<ShopSimulation> simulation;
    FigureSet& figures;
    ShopFigures f;
    LevelFigure& servers;
    LevelFigure& queue;
};

} // namespace

ModelDescription ShopDescription()
{
    using namespace shop;
    ModelDescription d;
    d.Program = "shop";
    d.About = "Runs replications of a small shop: customers arrive at exponential gaps, are\n"
              "served by a few servers, pay at a cashier and leave.";
    d.Examples = "Example: ten replications, and one saved halfway and resumed:\n"
                 "  shop --replications 10\n"
                 "  shop --checkpoint-at 2500 --checkpoint half.ckpt\n"
                 "  shop --resume half.ckpt";
    d.Title = "Shop";
    d.UnitsNote = "times in time units";
    d.ScenarioTitle = "Rendova shop scenario";
    d.ScenarioNote = "times in time units";

    using S = ShopSettings;
    Bindings<S> bind(d);
    constexpr Bounds times{0.0, true, 1e6};
    bind.Number("arrivals.gap_mean", &S::GapMean, "mean gap between customers").Range(times);
    auto low = bind.Number("service.low", &S::ServiceLow, "shortest service").Range(times);
    const ParameterHandle high =
        bind.Number("service.high", &S::ServiceHigh, "longest service").Range(times);
    bind.Integer("service.servers", &S::Servers, "servers").Range({1, false, 100});
    bind.Integer("arrivals.leave_percent", &S::LeavePercent,
                 "of every hundred customers, how many leave at once")
        .Range({0, false, 100});
    low.Rule(
        [](const S& Shop) {
            return Shop.ServiceLow <= Shop.ServiceHigh
                       ? std::string()
                       : std::string("must not exceed service.high");
        },
        {high});

    ShopFigures f;
    f.Arrived = d.Count("arrived", "Customers arrived").Unit("customers").Headline();
    f.LeftAtOnce = d.Count("left_at_once", "Customers who left at once").Unit("customers");
    f.Departed = d.Count("departed", "Customers departed").Unit("customers").Headline();
    f.Servers = d.Busy("servers", "the servers").Unit("share of time").Decimals(3).Headline();
    f.Queue = d.Level("queue", "queue").Unit("customers").Decimals(3).ShowMax();

    d.Run.Option = "length";
    d.Run.Help = "time units per replication";
    d.Run.Default = 5000;
    d.Run.Most = 1e9;
    d.Build = [f](const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        return std::make_unique<ShopReplication>(
            std::make_unique<ShopSimulation>(Context.SettingsAs<ShopSettings>()), Context, f);
    };
    d.CheckpointKind = "shop replication";
    d.CheckpointVersion = 1;
    d.RegisterClasses = RegisterShopClasses;
    d.Resume = [f](std::unique_ptr<tSimulation> Simulation, std::unique_ptr<tDummy> State,
                   const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        if (State)
            throw EKarvel("the checkpoint holds what a shop replication does not keep");
        auto shop = SimulationOf<ShopSimulation>(Simulation, "shop");
        // The shop keeps its settings in its objects: they must be the scenario's.
        const ShopSettings s = Context.SettingsAs<ShopSettings>();
        const Shop& built = *shop->TheShop;
        if (built.Servers != s.Servers || built.LeavePercent != s.LeavePercent ||
            built.ArrivalProcess->Gaps->NegMean != -s.GapMean ||
            built.ServiceProcess->Durations->Low != s.ServiceLow ||
            built.ServiceProcess->Durations->Width != s.ServiceHigh - s.ServiceLow)
            throw EKarvel("the checkpoint's shop was built from another scenario than it names");
        return std::make_unique<ShopReplication>(std::move(shop), Context, f);
    };
    return d;
}
