// The queue's description for the experiment engine: what the queue takes, what one
// replication yields and how it is built.  Its experiment tool (Main.cpp) and its window
// (WindowMain.cpp) are each this description and one call.

#include "Description.h"

#include "Replication.h"

#include "experiment/model/Bindings.h"
#include "experiment/results/SummaryText.h"

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

// The refusal of an unstable queue, around the servers' capacity.
constexpr std::string_view TextUnstable = "must be below queue.servers x queue.service_rate = ";
constexpr std::string_view TextUnstableEnd = ", or the queue grows without end";

// The queue's parameters, each bound to its member of TQueueParameters, whose initialiser
// is its default.
void bindParameters(ModelDescription& D)
{
    using Q = TQueueParameters;
    constexpr Bounds rate{0.0, true, 1e6};
    Bindings<Q> bind(D);
    const ParameterHandle servers =
        bind.Integer("queue.servers", &Q::Servers, "servers").Range({1, false, 1000});
    auto arrivals =
        bind.Number("queue.arrival_rate", &Q::ArrivalRate, "customers arriving per unit of time")
            .Unit("per time unit")
            .Range(rate)
            .GapRate(UnitsPerTime);
    const ParameterHandle service =
        bind.Number("queue.service_rate", &Q::ServiceRate, "services per unit of time and server")
            .Unit("per time unit")
            .Range(rate)
            .GapRate(UnitsPerTime);
    arrivals.Rule(
        [](const Q& Queue) {
            const double capacity = Queue.Servers * Queue.ServiceRate;
            if (Queue.ArrivalRate < capacity)
                return std::string();
            return std::string(TextUnstable) + NumberText(capacity) + std::string(TextUnstableEnd);
        },
        {servers, service});
}

// What one replication yields; the engine keeps a collector of each in every replication.
QueueFigures declareFigures(ModelDescription& D)
{
    QueueFigures f;
    f.Wait = D.Tally("wait", "wait in the queue")
                 .Unit("time units")
                 .Decimals(3)
                 .Headline()
                 .Observed("customers served")
                 .Histogram(0.25);
    f.Waiting =
        D.Level("waiting", "number waiting").Unit("customers").Decimals(3).Headline().ShowMax();
    f.Servers = D.Busy("servers", "the servers").Unit("share of time").Decimals(3).Headline();
    f.Served = D.Count("served", "Customers served").Unit("customers").Headline();
    return f;
}

} // namespace

ModelDescription QueueDescription()
{
    ModelDescription d;
    d.Program = "queue";
    d.About = "Runs replications of an M/M/c queue: customers arrive at exponential gaps, wait\n"
              "in one queue for c servers and are served for exponential times.";
    d.Examples = "Example: the M/M/2 queue at utilisation 0.7, ten replications:\n"
                 "  queue --replications 10\n"
                 "Would a third server help? Both queues on the same random streams:\n"
                 "  queue --replications 10 --sweep queue.servers=2,3";
    d.Title = "M/M/c queue";
    d.UnitsNote = "times in model time units, utilisation as a share of time";
    d.ScenarioTitle = "Rendova queue scenario";
    d.ScenarioNote = "rates per unit of model time";
    bindParameters(d);
    const QueueFigures figures = declareFigures(d);
    d.Report = {"Rendova: queue report", "Busy share of the servers", "Servers", "", "", "", 1.0};
    d.Run.Option = "length";
    d.Run.Help = "units of model time the figures cover";
    d.Run.Default = 20000;
    d.Run.Most = 1e6;
    d.Run.UnitsPerLength = UnitsPerTime;
    d.Run.UnitsPerTime = UnitsPerTime;
    d.Run.WarmUp = true;
    d.Run.DefaultWarmUp = 1000;
    d.Build = [figures](const ReplicationContext& Context) {
        return BuildQueueReplication(Context, figures);
    };
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        if (typeid(Msg) != typeid(TCustomer))
            return std::nullopt;
        return static_cast<const TCustomer&>(Msg).Number;
    };
    return d;
}
