/*
 * A small but complete queueing model on which the engine's tests can run. CounterSimulation
 * builds a Counter and sends it a Start message. Its manager passes that to Arrivals, which
 * produces the customers; each is served by Service or waits in the queue until a server is free.
 * The handlers report to a Watcher, and CounterReplication is the one that turns these reports
 * into figures and table rows. describe ties settings, figures, building, saving and resuming
 * together in one ModelDescription.
 */
#include "CounterModel.h"

#include "checkpoint/SavedSimulation.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/model/Bindings.h"
#include "experiment/run/Rows.h"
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

// Arrival has two uses: it marks the timer message that Arrivals holds, and the customer that
// reaches the manager. ServiceWait marks a customer whose service time is running.
constexpr std::int32_t Start = 1, Arrival = 2, ServiceWait = 3;
// Time units in one unit of the model's time.
constexpr double unitsPerTime = 100.0;

// Rounds to the nearest unit, so 1.234 becomes 123 and a time of 0.004 becomes 0.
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
    // Called once a handler is done, with the levels that then hold.
    virtual void Changed(std::size_t Waiting, std::int32_t Busy) = 0;
};

// One message goes round as a timer: each time its hold ends, a clone leaves as the next customer
// and the timer is held for another gap.
class Arrivals : public tContinualAssistant {
public:
    Arrivals(tAgent* Agent, const Distribution& Gaps)
        : tContinualAssistant(11, "", Agent), Gaps(MakeGenerator(Gaps))
    {
        // The parameter hides the member of the same name, hence this->. The seed is drawn from
        // the global generator, so the order in which the assistants are built decides which seed
        // each one gets.
        this->Gaps->SetSeed(RandomBelow(99991));
    }
    // Reads in exactly the order in which Store writes. The two must be changed together.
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
                // The pointer owns the clone until Send has returned, so an exception does not
                // leak it. After that the engine has the message and the pointer lets go.
                std::unique_ptr<tMessageForm> customer(Msg->Clone());
                // Next is raised first, so customers are numbered from 1.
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
    // Handed to DrawNotNegative with each draw, saved with the assistant, set back to 0 after the
    // warm-up and reported as a figure at the end.
    std::int64_t Cut = 0;
};

// One assistant is enough for all servers, because each customer in service is a separate message
// with its own hold.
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
        // The pointer is not kept here; the manager is reached later through the agent's Manager.
        new CounterManager(this);
        RegisterService(Start);
        RegisterService(Arrival);
        // Arrivals is built before Service, and each draws a seed when built. Swapping the two
        // lines would change the results of every run.
        TheArrivals = new Arrivals(this, Gaps);
        TheService = new Service(this, ServiceMean);
    }
    // Reads the fields in the order of Store, with the length of Extra before its entries.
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
        // Refuses states that the handlers could not work with. An empty Extra, for one, would
        // make Service take a remainder by zero.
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
        // No watcher is attached when the simulation runs without a replication, for example one
        // from NewSimulation.
        if (Watching)
            Watching->Changed(Waiting(), Busy);
    }
    // Walks the whole queue, so each call takes time in proportion to its length.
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
    // Stays between 0 and Servers: the manager raises it only when a server is free and lowers it
    // when a service ends.
    std::int32_t Busy = 0;
    Arrivals* TheArrivals = nullptr;
    Service* TheService = nullptr;
    tKVLList Queue;
    // Neither owned nor saved. A replication sets it when it takes the simulation over, also after
    // a load, and must clear it before it goes away.
    Watcher* Watching = nullptr;
};

class CounterSimulation : public tSimulation {
public:
    explicit CounterSimulation(const CounterSettings& Values)
    {
        // The text of the setting becomes a flag here: lifo serves the latest customer first, any
        // other value the earliest.
        TheCounter = new Counter(this, Values.Servers, Values.Order == "lifo", Values.Extra,
                                 Values.Arrivals, Values.ServiceTime);
        RegisterMessageForm(new tMessageForm(this));
        // Sent during construction, so that the calendar or mail has a first message when the run
        // begins. The counter and its manager must exist by then.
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
        // The reference is checked after loading, as it could be null or lead to a counter of
        // another simulation.
        if (!TheCounter || TheCounter->Simulation != this)
            throw EKarvel("CounterSimulation: no counter");
    }
    Counter* TheCounter = nullptr;
};

// The cast is unchecked, so use this only for components whose agent is a Counter.
Counter& counterOf(const tMsgComponent& Component)
{
    return *static_cast<Counter*>(Component.Agent);
}

void Service::ProcessMessage(tMessageForm*& Msg)
{
    if (Msg->Code == CodeStartAssistant) {
        const auto& extra = counterOf(*this).Extra;
        // With three entries, customer 1 gets entry 1, customer 3 entry 0 and customer 5 entry 2.
        const double more = extra[static_cast<std::size_t>(Msg->Param1) % extra.size()];
        // The code is changed before the hold, so the same message is recognised as a finished
        // service when it comes back.
        Msg->Code = ServiceWait;
        Hold(Msg, units(Times->Generate() + more));
    } else if (Msg->Code == ServiceWait) {
        Finish(Msg);
    }
}

void CounterManager::ProcessMessage(tMessageForm*& Msg)
{
    Counter& c = counterOf(*this);
    // Takes over a customer for whom a server is free. The watcher is told first, while the
    // message is still at hand, because StartAssistant passes it on.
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
        // A free server implies an empty queue, since a server that finishes takes the next
        // customer at once. A newcomer therefore never overtakes anyone here.
        if (c.Busy < c.Servers) {
            serve(Msg);
        } else {
            c.Queue.LastIn(Msg);
            // The queue holds the message now. Setting the pointer to null tells the caller that
            // it no longer has it.
            Msg = nullptr;
        }
        c.Tell();
        break;
    case CodeAssistantFinished: {
        // Lowered here and raised again by serve if somebody waits. With two servers busy and one
        // customer waiting it goes 2, 1, 2, and the watcher sees only the final 2.
        --c.Busy;
        if (c.Watching)
            c.Watching->Left(Msg->Param1);
        // The customer's message ends here, after its number has been reported. The null pointer
        // keeps the caller from using it again.
        delete Msg;
        Msg = nullptr;
        // The list is a ring with the queue itself as its head, so Prev is the last item, or the
        // queue itself when nobody waits. The test below covers that as well as null. With 1, 2
        // and 3 waiting, fifo takes 1 and lifo takes 3.
        tBase* next = c.Latest ? c.Queue.Prev : c.Queue.First();
        if (next && next != &c.Queue) {
            // Must leave the queue before it is served, as the message is then handed on to the
            // engine.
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

class CounterReplication final : public Replication, public Watcher {
public:
    // Binds references straight to the figures and rows of Context, which must therefore outlive
    // the replication. inShop stays null unless charts are wanted, and each use tests it.
    CounterReplication(std::unique_ptr<CounterSimulation> Simulation,
                       const ReplicationContext& Context, const CounterFigures& F)
        : simulation(std::move(Simulation)), figures(Context.Figures), rows(*Context.Rows),
          columns(F), customers(figures[F.Customers]), served(figures[F.Served]),
          cut(figures[F.CutGaps]), wait(figures[F.Wait]), queue(figures[F.Queue]),
          inShop(figures.Charts() ? &figures[F.InShop] : nullptr)
    {
        for (std::size_t s = 0; s < figures.Units(F.Server); ++s)
            servers.push_back(&figures.At(F.Server, s));
        // Done last, when the references and the server list are ready to take reports.
        simulation->TheCounter->Watching = this;
    }
    ~CounterReplication() override
    {
        // The link is cut before the simulation is destroyed, so nothing can report to a
        // replication that is half gone.
        simulation->TheCounter->Watching = nullptr;
        simulation.reset();
    }

    tSimulation& Simulation() override { return *simulation; }
    // The customers in the counter at the end of the warm-up count as come.
    void Restarted() override
    {
        customers = 0;
        // Adds 1 for each open row without a leaving time. Otherwise customers who came in the
        // warm-up and left after it could make served larger than customers, which CheckRecord
        // refuses.
        for (const TableRow& row : rows.StillOpen())
            customers += !row[columns.Left.Index];
        simulation->TheCounter->TheArrivals->Cut = 0;
    }
    // The draws are counted in the assistant, so the figure is filled only when the run is over.
    void Finish() override { cut = simulation->TheCounter->TheArrivals->Cut; }

    void Arrived(std::int64_t Customer) override
    {
        ++customers;
        // The row has to be open before a time can be set in it.
        rows.Open(Customer);
        rows.Set(Customer, columns.Arrived, now());
        if (inShop)
            inShop->Set(now(), static_cast<double>(customers - served));
    }
    void Started(std::int64_t Customer) override
    {
        // A customer without a recorded arrival gives no waiting time. Otherwise an arrival at
        // 1000 and a start at 1250 give (1250 - 1000) / 100 = 2.5.
        if (const auto arrived = rows.Get(Customer, columns.Arrived)) {
            rows.Set(Customer, columns.Started, now());
            wait.Add(static_cast<double>(now() - *arrived) / unitsPerTime);
        }
    }
    void Left(std::int64_t Customer) override
    {
        // Raised before the level is computed, so the customer who leaves is no longer counted as
        // inside.
        ++served;
        rows.Set(Customer, columns.Left, now());
        if (inShop)
            inShop->Set(now(), static_cast<double>(customers - served));
        // Closed last, after the leaving time is in the row.
        rows.Close(Customer);
    }
    void Changed(std::size_t Waiting, std::int32_t Busy) override
    {
        queue.Set(now(), static_cast<double>(Waiting));
        // The model knows only how many servers are busy, not which. With 2 of 3 busy the first
        // two show 1 and the third 0, so the figures of single servers reflect that order.
        for (std::size_t s = 0; s < servers.size(); ++s)
            servers[s]->Set(now(), static_cast<std::int32_t>(s) < Busy ? 1.0 : 0.0);
    }

private:
    tSimTime now() const { return simulation->MessageManager->Now; }

    std::unique_ptr<CounterSimulation> simulation;
    FigureSet& figures;
    EntityRows& rows;
    CounterFigures columns;
    std::int64_t& customers;
    std::int64_t& served;
    std::int64_t& cut;
    TallyFigure& wait;
    LevelFigure& queue;
    LevelFigure* inShop;
    std::vector<LevelFigure*> servers;
};

// Fills f with the handles of the figures and columns while it builds the description. Both must
// come from the same call to fit together.
ModelDescription describe(CounterFigures& f)
{
    ModelDescription d;
    d.Program = "counter";
    d.About = "A counter with a few servers, for the engine's tests.";
    d.Examples = "Example: counter --replications 5 --sweep service.servers=1,2";
    d.Title = "Counter";
    d.UnitsNote = "times in model time units";
    d.ScenarioTitle = "Counter scenario";
    d.ScenarioNote = "times in model time units";

    using S = CounterSettings;
    Bindings<S> bind(d);
    auto arrivals = bind.Distribution("arrivals", &S::Arrivals, "gap between customers")
                        .Times("", 1e6)
                        .MustAdvance(unitsPerTime);
    bind.Number("service.time", &S::ServiceTime, "mean service time").Range({0.0, true, 100.0});
    // The handle is kept so that the server figure can have one unit per server, whatever the
    // setting says.
    const ParameterHandle servers =
        bind.Integer("service.servers", &S::Servers, "servers").Range({1, false, 4});
    bind.Text("service.order", &S::Order, {"fifo", "lifo"}, "who is served next");
    bind.Array("service.extra", &S::Extra,
               "extra service time of customer n: entry n modulo the length")
        .Range({0.0, false, 10.0});

    f.Customers = d.Count("customers", "Customers").Headline();
    f.Served = d.Count("served", "Customers served");
    f.Wait = d.Tally("wait", "wait")
                 .KeySuffix("t")
                 .Unit("time units")
                 .Decimals(2)
                 .Headline()
                 .Observed("customers served")
                 .Histogram(1.0);
    // Slot lengths are given in simulation units: 10 and 100 of model time become 1000 and 10000.
    f.Queue =
        d.Level("queue", "queue").ShowMax().Decimals(2).Headline().Slots(units(10), units(100));
    f.Server = d.Busy("server", "server").PerUnitOf(servers).Decimals(3).Headline();
    f.CutGaps = d.CutDraws("cut_gaps", "");
    // Exists for charts alone, which matches the null inShop of a replication without them.
    f.InShop = d.Level("in_shop", "").Slots(units(10), units(100)).ChartOnly();
    arrivals.CutDraws(f.CutGaps, "gap", "gaps");

    TableSpec& t = d.Table.emplace("customer table");
    t.Id("customer");
    f.Arrived = t.Time("arrived");
    // Optional, because a customer may still be waiting when the run ends. The wait is observed
    // from the arrival column to this one.
    f.Started = t.Time("started").Optional().CountedBy(f.Wait).Observes(f.Wait, f.Arrived);
    f.Left = t.Time("left").Optional().CountedBy(f.Served);
    t.RowsCountedBy(f.Customers);
    t.Milestones();

    d.Run.Option = "length";
    d.Run.Help = "model time per replication after the warm-up";
    d.Run.Default = 200;
    d.Run.Most = 1e6;
    d.Run.UnitsPerLength = unitsPerTime;
    d.Run.UnitsPerTime = unitsPerTime;
    d.Run.WarmUp = true;
    d.Run.DefaultWarmUp = 20;

    // Captures f by value, and so do the lambdas below, since they are called after describe has
    // returned. Every handle must be set before this point, or the copy would miss it.
    d.Build = [f](const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        return std::make_unique<CounterReplication>(
            std::make_unique<CounterSimulation>(Context.SettingsAs<CounterSettings>()), Context, f);
    };
    // Customers are numbered from 1, so a Param1 of 0 or less belongs to no customer.
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        if (Msg.Param1 > 0)
            return Msg.Param1;
        return std::nullopt;
    };
    d.CheckpointKind = "counter replication";
    d.CheckpointVersion = 2;
    // The five classes with a loading constructor. A class added to the saved model has to be
    // added here too.
    d.RegisterClasses = [] {
        ClassRegister.Insert(ClassRefOf<CounterSimulation, true>("CounterSimulation"));
        ClassRegister.Insert(ClassRefOf<Counter>("Counter"));
        ClassRegister.Insert(ClassRefOf<CounterManager>("CounterManager"));
        ClassRegister.Insert(ClassRefOf<Arrivals>("Arrivals"));
        ClassRegister.Insert(ClassRefOf<Service>("Service"));
    };
    d.Resume = [f](std::unique_ptr<tSimulation> Simulation, std::unique_ptr<tDummy> State,
                   const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        auto simulation = SimulationOf<CounterSimulation>(Simulation, "counter");
        // This replication keeps nothing of its own beside the simulation, so any extra state must
        // come from a different kind of model.
        if (State)
            throw EKarvel("not a counter's replication");
        return std::make_unique<CounterReplication>(std::move(simulation), Context, f);
    };
    // An empty text accepts the record; anything else is the reason for refusing it.
    d.CheckRecord = [f](const RecordView& R) -> std::string {
        if (R.Count(f.Served) > R.Count(f.Customers))
            return "more customers served than came";
        return {};
    };
    return d;
}

// The order of the members matters: Figures must be constructed first, because the initializer of
// Description fills it.
struct Built {
    CounterFigures Figures;
    ModelDescription Description = describe(Figures);
};

const Built& counter()
{
    // Built on the first call and then shared, so the description and the handles given out stay
    // valid until the program ends.
    static const Built built;
    return built;
}

} // namespace

const ModelDescription& Description()
{
    return counter().Description;
}

const CounterFigures& Figures()
{
    return counter().Figures;
}

// No watcher is attached, so the model runs without figures or rows.
std::unique_ptr<tSimulation> NewSimulation(const CounterSettings& Settings)
{
    return std::make_unique<CounterSimulation>(Settings);
}

const ModelDescription& DailyDescription()
{
    static const ModelDescription description = [] {
        // Only the copy's run settings are changed, so the handles from Figures fit this
        // description as well.
        ModelDescription d = Description();
        RunSpec& run = d.Run;
        run.Option = "days";
        run.Help = "simulated days per replication";
        run.Noun = "day";
        run.Nouns = "days";
        run.Default = 1;
        run.Most = 1000000;
        run.Integral = true;
        // A day is 86400 * 100 = 8640000 simulation units, with the model's time read as seconds.
        run.UnitsPerLength = 86400 * unitsPerTime;
        run.TimeNoun = "second";
        run.WarmUp = false;
        run.DefaultWarmUp = 0;
        return d;
    }();
    return description;
}

} // namespace counter
