// queue: replications of an M/M/c queue on the experiment engine.  What the queue takes,
// what one replication yields and how it is built are described here; the engine gives
// it every option of scenarios, sweeps, shards and merge, reports and progress.

#include "Replication.h"

#include "experiment/model/Scenario.h"
#include "experiment/results/SummaryText.h"
#include "experiment/tool/Tool.h"

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

// The refusal of an unstable queue, around the servers' capacity.
constexpr std::string_view TextUnstable = "must be below queue.servers x queue.service_rate = ";
constexpr std::string_view TextUnstableEnd = ", or the queue grows without end";

std::vector<Parameter> parameters()
{
    constexpr Bounds rate{0.0, true, 1e6};
    Parameter arrivals = NumberParameter("queue.arrival_rate", 1.4, rate, "per time unit",
                                         "customers arriving per unit of time");
    arrivals.RuleKeys = {"queue.servers", "queue.service_rate"};
    arrivals.Rule = [](const Scenario& Values) {
        const double capacity = static_cast<double>(Values.Integer("queue.servers")) *
                                Values.Number("queue.service_rate");
        if (Values.Number("queue.arrival_rate") < capacity)
            return std::string();
        return std::string(TextUnstable) + NumberText(capacity) + std::string(TextUnstableEnd);
    };
    return {
        IntegerParameter("queue.servers", 2, {1, false, 1000}, "servers"),
        arrivals,
        NumberParameter("queue.service_rate", 1.0, rate, "per time unit",
                        "services per unit of time and server"),
    };
}

Figure figure(std::string Name, FigureKind Kind, std::string Caption, int Decimals)
{
    Figure f;
    f.Name = std::move(Name);
    f.Kind = Kind;
    f.Caption = std::move(Caption);
    f.Decimals = Decimals;
    f.Headline = true;
    return f;
}

std::vector<Figure> figures()
{
    Figure wait = figure("wait", FigureKind::Tally, "wait in the queue", 3);
    wait.Unit = "time units";
    wait.Observed = "customers served";
    wait.HistogramWidth = 0.25;
    Figure waiting = figure("waiting", FigureKind::Level, "number waiting", 3);
    waiting.Unit = "customers";
    waiting.ShowMax = true;
    Figure servers = figure("servers", FigureKind::Busy, "the servers", 3);
    servers.Unit = "share of time";
    Figure served = figure("served", FigureKind::Count, "Customers served", 0);
    served.Unit = "customers";
    return {wait, waiting, servers, served};
}

ModelDescription describe()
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
    d.Parameters = parameters();
    d.Figures = figures();
    d.Report = {"Rendova: queue report", "Busy share of the servers", "Servers", "", "", "", 1.0};
    d.Run.Option = "length";
    d.Run.Help = "units of model time the figures cover";
    d.Run.Default = 20000;
    d.Run.Most = 1e6;
    d.Run.UnitsPerLength = UnitsPerTime;
    d.Run.UnitsPerTime = UnitsPerTime;
    d.Run.WarmUp = true;
    d.Run.DefaultWarmUp = 1000;
    d.Build = BuildQueueReplication;
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        if (typeid(Msg) != typeid(TCustomer))
            return std::nullopt;
        return static_cast<const TCustomer&>(Msg).Number;
    };
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    return ExperimentMain(describe(), argc, argv);
}
