#include "model/DepotDescription.h"

#include "experiment/model/Bindings.h"
#include "experiment/run/Replication.h"
#include "experiment/tool/Tool.h"
#include "model/AOpravovne.h"
#include "model/DepotReplication.h"
#include "model/Persistent.h"
#include "model/Simulacia.h"
#include "persistence/ClassRegister.h"

#include <cstdio>

namespace {

// The unit of the depot's durations and their largest value.
const std::string seconds = "s";
constexpr double maxSeconds = 1e9;
constexpr Bounds secondsRange{0.0, false, maxSeconds};

// Locomotives over the day in 10-minute slots.
constexpr tSimTime slot = 600 * UnitsPerSecond;

// A tally of times in seconds, with its histogram.
FigureDeclaration<FigureKind::Tally> times(ModelDescription& D, std::string Name,
                                           std::string Caption, std::string Observed)
{
    auto f = D.Tally(std::move(Name), std::move(Caption));
    f.KeySuffix(seconds).Unit(seconds).Decimals(1).Headline().Observed(std::move(Observed));
    return f.Histogram(60.0);
}

// What no depot run can give: more departures than arrivals, figures over other
// locomotives than they count, times beyond the run.
std::string checkRecord(const DepotFigures& F, const RecordView& R)
{
    const double arrivals = R.Count(F.Arrivals), departures = R.Count(F.Departures);
    if (departures > arrivals)
        return std::to_string(static_cast<std::int64_t>(departures)) + " departures of " +
               std::to_string(static_cast<std::int64_t>(arrivals)) + " arrivals";
    if (R.Count(F.Present) != arrivals - departures)
        return R.Key(F.Present, FigureField::Count) + " is not " +
               R.Key(F.Arrivals, FigureField::Count) + " minus " +
               R.Key(F.Departures, FigureField::Count);
    if (R.Count(F.InDepot) != departures)
        return R.Key(F.InDepot, FigureField::TallyCount) + " is not the departures";
    if (R.Count(F.PitWait) > arrivals || R.Count(F.PitWait) < departures)
        return R.Key(F.PitWait, FigureField::TallyCount) +
               " is not between the departures and the arrivals";
    if (R.Count(F.CutArrivals) > arrivals || R.Count(F.CutRepairs) > arrivals)
        return "more negative draws than locomotives";
    for (const TallyHandle times : {F.InDepot, F.PitWait})
        if (R.Max(times) > R.Length)
            return R.Key(times, FigureField::TallyMax) + " is longer than the run";
    return {};
}

// A load no depot can take in: the locomotives of one day, beyond the most the pits can
// serve in it (each holds one for its preparation and two legs at least), would need more
// messages than any run may hold (MostMessagesAlive), each of them waiting.
std::string refuseFlood(const DepotScenario& S)
{
    constexpr double day = static_cast<double>(UnitsPerDay / UnitsPerSecond);
    const double arriving = day / MeanOf(S.Arrivals);
    const double stay = S.PreparationS + 2.0 * S.LegS;
    const double served = stay > 0.0 ? day * S.PitCount / stay : arriving;
    if (!(arriving - served > static_cast<double>(MostMessagesAlive)))
        return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "bring some %.3g locomotives a day, of which the pits serve at most %.3g: "
                  "more would wait than a run can hold (%lld messages)",
                  arriving, served, static_cast<long long>(MostMessagesAlive));
    return text;
}

ModelDescription describe(DepotFigures& f)
{
    ModelDescription d;
    d.Program = "rendova-batch";
    d.About = "Runs the locomotive repair depot without its window: one depot per replication,\n"
              "each for the given days.";
    d.Examples =
        "Example: ten days of a depot with a fifth pit, each day on its own, locomotives\n"
        "every 600 s on average:\n"
        "  rendova-batch --replications 10 --set pits.count=5 --set arrivals.mean_s=600\n"
        "Would a fifth pit help if locomotives came every 600 s? Both depots, the same\n"
        "random streams in each replication, and their paired difference:\n"
        "  rendova-batch --replications 20 --set arrivals.mean_s=600 --sweep pits.count=4,5\n"
        "Start a scenario file from every key and its default:\n"
        "  rendova-batch --print-scenario > depot.toml\n"
        "The same sweep as two shards, run apart and merged (rendova-batch merge --help):\n"
        "  rendova-batch --replications 20 --sweep pits.count=4,5 --shard 1/2 --json s1.json\n"
        "  rendova-batch --replications 20 --sweep pits.count=4,5 --shard 2/2 --json s2.json\n"
        "  rendova-batch merge s1.json s2.json";
    d.Title = "Depot";
    d.UnitsNote = "times in seconds, utilisation as a share of time";
    d.ScenarioTitle = "Rendova depot scenario";
    d.ScenarioNote = "durations in seconds";

    using S = DepotScenario;
    Bindings<S> bind(d);
    auto arrivals = bind.Distribution("arrivals", &S::Arrivals,
                                      "gap between arrivals (the first comes at time 0)")
                        .Unit(seconds)
                        .Times("_s", maxSeconds)
                        .MustAdvance(static_cast<double>(UnitsPerSecond));
    const ParameterHandle preparation =
        bind.Number("preparation.duration_s", &S::PreparationS, "fixed preparation time in a pit")
            .Unit(seconds)
            .Range(secondsRange);
    auto repair = bind.Distribution("repair", &S::Repair, "repair time")
                      .Unit(seconds)
                      .Times("_s", maxSeconds);
    const ParameterHandle leg =
        bind.Number("moves.leg_s", &S::LegS, "one leg between a track or a pit and the table")
            .Unit(seconds)
            .Range(secondsRange);
    bind.Number("table.shift_s", &S::ShiftS, "the table's shift per position")
        .Unit(seconds)
        .Range(secondsRange);
    const ParameterHandle pits =
        bind.Integer("pits.count", &S::PitCount, "service pits, at table positions 0 to n - 1")
            .Range({MinPits, false, MaxPits});
    arrivals.Rule(refuseFlood, {preparation, leg, pits});
    // How the repair shop's manager works: its C++ code, or its net (model/nets), which
    // gives the same runs.
    bind.Choice("repair_shop.behaviour", &S::RepairShop,
                {{"code", RepairShopBehaviour::Code}, {"net", RepairShopBehaviour::Net}},
                "the repair shop's manager: its code, or its net")
        .Quiet();

    f.Arrivals = d.Count("arrivals", "Arrivals").Unit("locomotives").Headline();
    f.Departures = d.Count("departures", "Departures").Unit("locomotives");
    f.Present = d.Count("present", "Locomotives present at the end").Unit("locomotives");
    f.InDepot = times(d, "in_depot", "time in the depot", "departed locomotives")
                    .Histogram(60.0, "time-in-depot");
    f.PitWait = times(d, "pit_wait", "wait for a pit", "locomotives given a pit");
    f.Pit = d.Busy("pit", "pit").Unit("share of time").Decimals(3).Headline().PerUnitOf(pits);
    f.Table = d.Busy("table", "the transfer table").Unit("share of time").Decimals(3).Headline();
    f.Waiting = d.Level("waiting", "number waiting for a pit")
                    .Unit("locomotives")
                    .Decimals(3)
                    .Headline()
                    .Slots(slot, UnitsPerDay);
    f.InDepotLevel = d.Level("locomotives_in_depot", "number in the depot")
                         .Unit("locomotives")
                         .Decimals(3)
                         .Headline()
                         .Slots(slot, UnitsPerDay)
                         .ChartOnly();
    f.CutArrivals = d.CutDraws("cut_arrival_draws", "Arrival gaps taken as 0").Unit("locomotives");
    f.CutRepairs = d.CutDraws("cut_repair_draws", "Repair times taken as 0").Unit("locomotives");
    arrivals.CutDraws(f.CutArrivals, "arrival gap", "arrival gaps");
    repair.CutDraws(f.CutRepairs, "repair time", "repair times");

    // A locomotive's milestones in order; a pit holds one locomotive from its assignment
    // at least until its repair ends; the waits and times in the depot are the rows'.
    TableSpec& t = d.Table.emplace("per-locomotive table");
    t.Id("loco");
    f.Columns.Arrival = t.Time("arrival");
    f.Columns.Pit = t.Integer("pit", pits).Optional().CountedBy(f.PitWait);
    f.Columns.PitAssigned = t.Time("pit_assigned")
                                .Optional()
                                .CountedBy(f.PitWait)
                                .Observes(f.PitWait, f.Columns.Arrival);
    f.Columns.InPit = t.Time("in_pit").Optional();
    f.Columns.Repaired = t.Time("repaired").Optional();
    f.Columns.Departed = t.Time("departed")
                             .Optional()
                             .CountedBy(f.Departures)
                             .Observes(f.InDepot, f.Columns.Arrival);
    t.Held(f.Columns.Pit, f.Columns.PitAssigned, f.Columns.Repaired);
    t.RowsCountedBy(f.Arrivals);
    t.Milestones();

    d.Report = {"Rendova: depot report",
                "Busy share of each pit and of the transfer table",
                "Pit or transfer table",
                "Locomotives over the day: mean over replications of 10-minute slots",
                "Locomotives (count)",
                "Time of day (h)",
                3600.0 * static_cast<double>(UnitsPerSecond)};
    d.Report.ProfileChart = "over-the-day";
    d.Inputs.push_back({"the installed net", RepairShopNetFile()});
    d.Run.Option = "days";
    d.Run.Help = "simulated days per replication";
    d.Run.Noun = "day";
    d.Run.Nouns = "days";
    d.Run.Default = 1;
    d.Run.Most = 1000000;
    d.Run.Integral = true;
    d.Run.UnitsPerLength = static_cast<double>(UnitsPerDay);
    d.Run.UnitsPerTime = static_cast<double>(UnitsPerSecond);
    d.Run.TimeNoun = "second";
    d.Build = [f](const ReplicationContext& Context) { return BuildDepotReplication(Context, f); };
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        const TLoko* loko =
            typeid(Msg) == typeid(TSprava) ? static_cast<const TSprava&>(Msg).Loko : nullptr;
        if (loko)
            return loko->Id;
        return std::nullopt;
    };
    d.CheckpointKind = std::string(ReplicationCheckpointKind);
    d.CheckpointVersion = ReplicationCheckpointVersion;
    d.RegisterClasses = RegisterDepotClasses;
    d.Resume = [f](std::unique_ptr<tSimulation> Simulation, std::unique_ptr<tDummy> State,
                   const ReplicationContext& Context) {
        return ResumeDepotReplication(std::move(Simulation), std::move(State), Context, f);
    };
    d.CheckRecord = [f](const RecordView& R) { return checkRecord(f, R); };
    return d;
}

} // namespace

namespace {

struct Depot {
    DepotFigures Figures;
    ModelDescription Description = describe(Figures);
};

const Depot& depot()
{
    static const Depot built;
    return built;
}

} // namespace

const ModelDescription& DepotDescription()
{
    return depot().Description;
}

const DepotFigures& DepotFiguresOf()
{
    return depot().Figures;
}

const ParameterList& DepotParameters()
{
    static const ParameterList list = WithEngineParameters(DepotDescription().Parameters);
    return list;
}

int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress)
{
    return RunExperiment(DepotDescription(), Args, Out, Err, Progress);
}
