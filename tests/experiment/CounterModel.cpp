#include "CounterModel.h"

#include "checkpoint/SavedSimulation.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/model/Scenario.h"
#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "persistence/ClassRegister.h"
#include "persistence/Exceptions.h"
#include "random/Generator.h"

#include <cmath>
#include <deque>
#include <memory>

namespace counter {
namespace {

constexpr std::int32_t Start = 1, Arrival = 2, ServiceWait = 3;
// Time units in one unit of the model's time.
constexpr double unitsPerTime = 100.0;

tSimTime units(double Time)
{
    return static_cast<tSimTime>(std::nearbyint(Time * unitsPerTime));
}

// What the model tells its observer.
class Watcher {
public:
    virtual ~Watcher() = default;
    virtual void Arrived(std::int64_t Customer) = 0;
    virtual void Started(std::int64_t Customer) = 0;
    virtual void Left(std::int64_t Customer) = 0;
    virtual void Changed(std::size_t Waiting, std::int32_t Busy) = 0;
};

class Arrivals : public tContinualAssistant {
public:
    Arrivals(tAgent* Agent, const Distribution& Gaps)
        : tContinualAssistant(11, "", Agent), Gaps(MakeGenerator(Gaps))
    {
        this->Gaps->SetSeed(RandomBelow(99991));
    }
    explicit Arrivals(tKVLStream& Stream) : tContinualAssistant(Stream)
    {
        Stream.LoadOwned(Gaps, "Arrivals.Gaps", false);
        Stream.Load(Next);
        Stream.Load(Cut);
    }
    void Store(tKVLStream& Stream) const override
    {
        tContinualAssistant::Store(Stream);
        Stream.SaveObject(Gaps.get());
        Stream.Save(Next);
        Stream.Save(Cut);
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Msg->Code == CodeStartAssistant || Msg->Code == Arrival) {
            if (Msg->Code == Arrival) {
                std::unique_ptr<tMessageForm> customer(Msg->Clone());
                customer->Param1 = static_cast<std::int32_t>(++Next);
                Send(customer.get());
                (void)customer.release();
            }
            Msg->Code = Arrival;
            Hold(Msg, units(DrawNotNegative(*Gaps, Cut)));
        }
    }
    std::unique_ptr<tRndm> Gaps;
    std::int64_t Next = 0;
    std::int64_t Cut = 0;
};

class Service : public tContinualAssistant {
public:
    Service(tAgent* Agent, double Mean)
        : tContinualAssistant(12, "", Agent), Times(std::make_unique<tExponential>(false, Mean))
    {
        Times->SetSeed(RandomBelow(77773));
    }
    explicit Service(tKVLStream& Stream) : tContinualAssistant(Stream)
    {
        Stream.LoadOwned(Times, "Service.Times", false);
    }
    void Store(tKVLStream& Stream) const override
    {
        tContinualAssistant::Store(Stream);
        Stream.SaveObject(Times.get());
    }
    void ProcessMessage(tMessageForm*& Msg) override;
    std::unique_ptr<tExponential> Times;
};

class Counter;

class CounterManager : public tManager {
public:
    explicit CounterManager(tAgent* Agent) : tManager(10, "", Agent) {}
    explicit CounterManager(tKVLStream& Stream) : tManager(Stream) {}
    void ProcessMessage(tMessageForm*& Msg) override;
};

// The counter: its servers, its queue, the settings its handlers read.
class Counter : public tAgent {
public:
    Counter(tSimulation* Simulation, std::int32_t Servers, bool Latest, std::vector<double> Extra,
            const Distribution& Gaps, double ServiceMean)
        : tAgent(1, nullptr, Simulation), Servers(Servers), Latest(Latest), Extra(std::move(Extra))
    {
        new CounterManager(this);
        RegisterService(Start);
        RegisterService(Arrival);
        TheArrivals = new Arrivals(this, Gaps);
        TheService = new Service(this, ServiceMean);
    }
    explicit Counter(tKVLStream& Stream) : tAgent(Stream)
    {
        Stream.Load(Servers);
        Stream.Load(Latest);
        std::uint32_t n = 0;
        Stream.Load(n);
        for (std::uint32_t k = 0; k < n; ++k)
            Stream.Load(Extra.emplace_back());
        Stream.Load(Busy);
        Stream.LoadReference(TheArrivals, "Counter.TheArrivals");
        Stream.LoadReference(TheService, "Counter.TheService");
        Stream.LoadEmbedded(Queue, "Counter.Queue",
                            [&] { Queue.LoadItems(Stream, "Counter.Queue", MessageItems); });
        if (Servers < 1 || Busy < 0 || Busy > Servers || Extra.empty())
            throw EKarvel("Counter: " + std::to_string(Busy) + " of " + std::to_string(Servers) +
                          " servers busy");
    }
    void Store(tKVLStream& Stream) const override
    {
        tAgent::Store(Stream);
        Stream.Save(Servers);
        Stream.Save(Latest);
        Stream.Save(static_cast<std::uint32_t>(Extra.size()));
        for (double e : Extra)
            Stream.Save(e);
        Stream.Save(Busy);
        Stream.SaveObject(TheArrivals);
        Stream.SaveObject(TheService);
        Stream.SaveEmbedded(Queue, "Counter.Queue");
    }

    void Tell() const
    {
        if (Watching)
            Watching->Changed(Waiting(), Busy);
    }
    std::size_t Waiting() const
    {
        std::size_t n = 0;
        for (tBase* m = Queue.First(); m; m = m->NextItem())
            ++n;
        return n;
    }

    std::int32_t Servers = 1;
    bool Latest = false;
    std::vector<double> Extra;
    std::int32_t Busy = 0;
    Arrivals* TheArrivals = nullptr;
    Service* TheService = nullptr;
    tKVLList Queue;
    Watcher* Watching = nullptr;
};

class CounterSimulation : public tSimulation {
public:
    CounterSimulation(const Scenario& Values)
    {
        const auto extra = Values.Array("service.extra");
        TheCounter = new Counter(this, static_cast<std::int32_t>(Values.Integer("service.servers")),
                                 Values.Text("service.order") == "lifo", extra,
                                 Values.Distribution("arrivals"), Values.Number("service.time"));
        RegisterMessageForm(new tMessageForm(this));
        auto* start = new tMessageForm(this);
        start->Code = Start;
        start->Addressee = TheCounter;
        TheCounter->Manager->Send(start);
    }
    explicit CounterSimulation(tKVLStream& Stream) : tSimulation(Stream)
    {
        Stream.LoadReference(TheCounter, "CounterSimulation.TheCounter");
    }
    void Store(tKVLStream& Stream) const override
    {
        tSimulation::Store(Stream);
        Stream.SaveObject(TheCounter);
    }
    void AfterLoad() override
    {
        if (!TheCounter || TheCounter->Simulation != this)
            throw EKarvel("CounterSimulation: no counter");
    }
    Counter* TheCounter = nullptr;
};

Counter& counterOf(const tMsgComponent& Component)
{
    return *static_cast<Counter*>(Component.Agent);
}

void Service::ProcessMessage(tMessageForm*& Msg)
{
    if (Msg->Code == CodeStartAssistant) {
        const auto& extra = counterOf(*this).Extra;
        const double more = extra[static_cast<std::size_t>(Msg->Param1) % extra.size()];
        Msg->Code = ServiceWait;
        Hold(Msg, units(Times->Generate() + more));
    } else if (Msg->Code == ServiceWait) {
        Finish(Msg);
    }
}

void CounterManager::ProcessMessage(tMessageForm*& Msg)
{
    Counter& c = counterOf(*this);
    auto serve = [&](tMessageForm* Customer) {
        ++c.Busy;
        if (c.Watching)
            c.Watching->Started(Customer->Param1);
        Customer->Addressee = c.TheService;
        StartAssistant(Customer);
    };
    switch (Msg->Code) {
    case Start:
        Msg->Addressee = c.TheArrivals;
        StartAssistant(Msg);
        break;
    case Arrival:
        if (c.Watching)
            c.Watching->Arrived(Msg->Param1);
        if (c.Busy < c.Servers) {
            serve(Msg);
        } else {
            c.Queue.LastIn(Msg);
            Msg = nullptr;
        }
        c.Tell();
        break;
    case CodeAssistantFinished: {
        --c.Busy;
        if (c.Watching)
            c.Watching->Left(Msg->Param1);
        delete Msg;
        Msg = nullptr;
        tBase* next = c.Latest ? c.Queue.Prev : c.Queue.First();
        if (next && next != &c.Queue) {
            next->Unlink();
            serve(static_cast<tMessageForm*>(next));
        }
        c.Tell();
        break;
    }
    default:
        break;
    }
}

// The open rows of a replication: a checkpoint keeps them beside the simulation.
//
// Stored form: the number of open rows (4), then per row its customer (8) and three times
// as a flag (1) and the time (8) when set; then the rows kept for a checkpoint, alike.
class CounterProgress final : public tDummy {
public:
    struct Row {
        std::int64_t Customer = 0;
        std::optional<tSimTime> Arrived, Started, Left;
    };
    CounterProgress() = default;
    explicit CounterProgress(tKVLStream& Stream) : tDummy(Stream)
    {
        load(Stream, Open);
        load(Stream, Kept);
    }
    void Store(tKVLStream& Stream) const override
    {
        tDummy::Store(Stream);
        store(Stream, Open);
        store(Stream, Kept);
    }
    std::deque<Row> Open;
    std::deque<Row> Kept;
    bool Keep = false;

private:
    static void store(tKVLStream& Stream, const std::deque<Row>& Rows)
    {
        Stream.Save(static_cast<std::uint32_t>(Rows.size()));
        for (const Row& r : Rows) {
            Stream.Save(r.Customer);
            for (const auto* t : {&r.Arrived, &r.Started, &r.Left}) {
                Stream.Save(static_cast<std::uint8_t>(t->has_value()));
                if (*t)
                    Stream.Save(**t);
            }
        }
    }
    static void load(tKVLStream& Stream, std::deque<Row>& Rows)
    {
        std::uint32_t n = 0;
        Stream.Load(n);
        for (std::uint32_t k = 0; k < n; ++k) {
            Row& r = Rows.emplace_back();
            Stream.Load(r.Customer);
            for (auto* t : {&r.Arrived, &r.Started, &r.Left}) {
                std::uint8_t set = 0;
                Stream.Load(set);
                if (set) {
                    tSimTime time = 0;
                    Stream.Load(time);
                    *t = time;
                }
            }
        }
    }
};

TableRow rowOf(const CounterProgress::Row& R)
{
    return {R.Customer, R.Arrived, R.Started, R.Left};
}

class CounterReplication final : public Replication, public Watcher {
public:
    CounterReplication(std::unique_ptr<CounterSimulation> Simulation,
                       std::unique_ptr<CounterProgress> Progress, const ReplicationContext& Context)
        : simulation(std::move(Simulation)), progress(std::move(Progress)),
          figures(Context.Figures), rows(Context.Rows), customers(figures.Count("customers")),
          served(figures.Count(ServedFigure)), cut(figures.Count("cut_gaps")),
          wait(figures.Tally("wait")), queue(figures.Level("queue")),
          inShop(figures.Charts() ? &figures.Level("in_shop") : nullptr)
    {
        for (std::size_t s = 0; s < figures.Units("server"); ++s)
            servers.push_back(&figures.Level("server", s));
        simulation->TheCounter->Watching = this;
    }
    ~CounterReplication() override
    {
        simulation->TheCounter->Watching = nullptr;
        simulation.reset();
    }

    tSimulation& Simulation() override { return *simulation; }
    tDummy* Progress() override { return progress.get(); }
    void KeepRows(bool Keep) override
    {
        progress->Keep = Keep;
        if (!Keep)
            progress->Kept.clear();
    }
    void ReplayRows() override
    {
        for (const auto& row : progress->Kept)
            give(row, false);
        progress->Kept.clear();
    }
    // The customers in the counter at the end of the warm-up count as come.
    void Restarted() override
    {
        customers = 0;
        for (const auto& row : progress->Open)
            customers += !row.Left;
        simulation->TheCounter->TheArrivals->Cut = 0;
    }
    void Finish() override
    {
        for (const auto& row : progress->Open)
            give(row, true);
        progress->Open.clear();
        cut = simulation->TheCounter->TheArrivals->Cut;
    }

    void Arrived(std::int64_t Customer) override
    {
        ++customers;
        progress->Open.push_back({Customer, now(), std::nullopt, std::nullopt});
        if (inShop)
            inShop->Set(now(), static_cast<double>(customers - served));
    }
    void Started(std::int64_t Customer) override
    {
        if (auto* row = find(Customer)) {
            row->Started = now();
            wait.Add(static_cast<double>(now() - *row->Arrived) / unitsPerTime);
        }
    }
    void Left(std::int64_t Customer) override
    {
        ++served;
        if (auto* row = find(Customer))
            row->Left = now();
        if (inShop)
            inShop->Set(now(), static_cast<double>(customers - served));
        while (!progress->Open.empty() && progress->Open.front().Left) {
            give(progress->Open.front(), true);
            progress->Open.pop_front();
        }
    }
    void Changed(std::size_t Waiting, std::int32_t Busy) override
    {
        queue.Set(now(), static_cast<double>(Waiting));
        for (std::size_t s = 0; s < servers.size(); ++s)
            servers[s]->Set(now(), static_cast<std::int32_t>(s) < Busy ? 1.0 : 0.0);
    }

private:
    tSimTime now() const { return simulation->MessageManager->Now; }
    CounterProgress::Row* find(std::int64_t Customer)
    {
        for (auto& row : progress->Open)
            if (row.Customer == Customer)
                return &row;
        return nullptr;
    }
    void give(const CounterProgress::Row& Row, bool MayKeep)
    {
        if (MayKeep && progress->Keep)
            progress->Kept.push_back(Row);
        if (rows)
            rows(rowOf(Row));
    }

    std::unique_ptr<CounterSimulation> simulation;
    std::unique_ptr<CounterProgress> progress;
    FigureSet& figures;
    RowSink rows;
    std::int64_t& customers;
    std::int64_t& served;
    std::int64_t& cut;
    TallyFigure& wait;
    LevelFigure& queue;
    LevelFigure* inShop;
    std::vector<LevelFigure*> servers;
};

Figure figure(std::string Name, FigureKind Kind, FigureRole Role = FigureRole::Summary)
{
    Figure f;
    f.Name = std::move(Name);
    f.Kind = Kind;
    f.Role = Role;
    return f;
}

ModelDescription describe()
{
    ModelDescription d;
    d.Program = "counter";
    d.About = "A counter with a few servers, for the engine's tests.";
    d.Examples = "Example: counter --replications 5 --sweep service.servers=1,2";
    d.Title = "Counter";
    d.UnitsNote = "times in model time units";
    d.ScenarioTitle = "Counter scenario";
    d.ScenarioNote = "times in model time units";

    Parameter arrivals =
        DistributionParameter("arrivals", Exponential(5.0), "", "gap between customers");
    arrivals.MaxTime = 1e6;
    arrivals.MustAdvance = true;
    arrivals.UnitsPerTime = unitsPerTime;
    arrivals.CutFigure = "cut_gaps";
    arrivals.CutNoun = "gap";
    arrivals.CutNouns = "gaps";
    d.Parameters = {
        arrivals,
        NumberParameter("service.time", 3.0, {0.0, true, 100.0}, "", "mean service time"),
        IntegerParameter("service.servers", 2, {1, false, 4}, "servers"),
        TextParameter("service.order", "fifo", {"fifo", "lifo"}, "who is served next"),
        ArrayParameter("service.extra", {0.0}, {0.0, false, 10.0}, "",
                       "extra service time of customer n: entry n modulo the length"),
    };

    Figure customers = figure("customers", FigureKind::Count);
    customers.Headline = true;
    customers.Caption = "Customers";
    Figure served = figure(ServedFigure, FigureKind::Count);
    served.Caption = "Customers served";
    Figure wait = figure("wait", FigureKind::Tally);
    wait.UnitSuffix = "t";
    wait.Unit = "time units";
    wait.Decimals = 2;
    wait.Headline = true;
    wait.Caption = "wait";
    wait.Observed = "customers served";
    wait.HistogramWidth = 1.0;
    Figure queue = figure("queue", FigureKind::Level);
    queue.ShowMax = true;
    queue.Decimals = 2;
    queue.Headline = true;
    queue.Caption = "queue";
    queue.SlotLength = units(10);
    queue.SlotPeriod = units(100);
    Figure server = figure("server", FigureKind::Busy);
    server.PerKey = "service.servers";
    server.Decimals = 3;
    server.Caption = "server";
    Figure cut = figure("cut_gaps", FigureKind::Count, FigureRole::CutDraws);
    Figure inShop = figure("in_shop", FigureKind::Level, FigureRole::ChartOnly);
    inShop.SlotLength = units(10);
    inShop.SlotPeriod = units(100);
    d.Figures = {customers, served, wait, queue, server, cut, inShop};

    using K = TableColumn::Kind;
    d.Table = TableSpec{"customer table",
                        {{"customer", K::Id, false, "", ""},
                         {"arrived", K::Time, false, "", ""},
                         {"started", K::Time, true, "", "wait"},
                         {"left", K::Time, true, "", ServedFigure}},
                        "customers"};

    d.Run.Option = "length";
    d.Run.Help = "model time per replication after the warm-up";
    d.Run.Default = 200;
    d.Run.Most = 1e6;
    d.Run.UnitsPerLength = unitsPerTime;
    d.Run.UnitsPerTime = unitsPerTime;
    d.Run.WarmUp = true;
    d.Run.DefaultWarmUp = 20;

    d.Build = [](const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        return std::make_unique<CounterReplication>(
            std::make_unique<CounterSimulation>(Context.Values),
            std::make_unique<CounterProgress>(), Context);
    };
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        if (Msg.Param1 > 0)
            return Msg.Param1;
        return std::nullopt;
    };
    d.CheckpointKind = "counter replication";
    d.CheckpointVersion = 1;
    d.RegisterClasses = [] {
        ClassRegister.Insert(ClassRefOf<CounterSimulation, true>("CounterSimulation"));
        ClassRegister.Insert(ClassRefOf<Counter>("Counter"));
        ClassRegister.Insert(ClassRefOf<CounterManager>("CounterManager"));
        ClassRegister.Insert(ClassRefOf<Arrivals>("Arrivals"));
        ClassRegister.Insert(ClassRefOf<Service>("Service"));
        ClassRegister.Insert(ClassRefOf<CounterProgress>("CounterProgress"));
    };
    d.Resume = [](std::unique_ptr<tSimulation> Simulation, std::unique_ptr<tDummy> Progress,
                  const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        std::unique_ptr<CounterSimulation> simulation(
            dynamic_cast<CounterSimulation*>(Simulation.get()));
        std::unique_ptr<CounterProgress> progress(dynamic_cast<CounterProgress*>(Progress.get()));
        if (!simulation || !progress)
            throw EKarvel("not a counter's replication");
        (void)Simulation.release();
        (void)Progress.release();
        return std::make_unique<CounterReplication>(std::move(simulation), std::move(progress),
                                                    Context);
    };
    d.CheckRecord = [](const RecordView& R) -> std::string {
        if (R.Field(ServedFigure, 0) > R.Field("customers", 0))
            return "more customers served than came";
        return {};
    };
    return d;
}

} // namespace

const ModelDescription& Description()
{
    static const ModelDescription description = describe();
    return description;
}

} // namespace counter
