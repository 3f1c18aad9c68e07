#include "model/DepotDescription.h"

#include "experiment/tool/Tool.h"
#include "model/DepotReplication.h"
#include "model/Persistent.h"
#include "model/Simulacia.h"
#include "persistence/ClassRegister.h"

#include <cmath>

namespace {

constexpr std::string_view RepairShopKey = "repair_shop.behaviour";
constexpr double maxSeconds = 1e9;
constexpr Bounds secondsRange{0.0, false, maxSeconds};

// The unit of the depot's durations.
const std::string seconds = "s";

Parameter gaps(std::string Table, double Mean, std::string Help, std::string CutFigure,
               std::string CutNoun, std::string CutNouns)
{
    Parameter p =
        DistributionParameter(std::move(Table), ExponentialSeconds(Mean), "_s", std::move(Help));
    p.Unit = seconds;
    p.MaxTime = maxSeconds;
    p.UnitsPerTime = static_cast<double>(UnitsPerSecond);
    p.CutFigure = std::move(CutFigure);
    p.CutNoun = std::move(CutNoun);
    p.CutNouns = std::move(CutNouns);
    return p;
}

std::vector<Parameter> parameters()
{
    Parameter arrivals = gaps("arrivals", 700.0, "gap between arrivals (the first comes at time 0)",
                              "cut_arrival_draws", "arrival gap", "arrival gaps");
    arrivals.MustAdvance = true;
    // How the repair shop's manager works: its C++ code, or its net (model/nets), which
    // gives the same runs.
    Parameter behaviour = TextParameter(std::string(RepairShopKey), "code", {"code", "net"},
                                        "the repair shop's manager: its code, or its net");
    behaviour.Quiet = true;
    return {
        arrivals,
        NumberParameter("preparation.duration_s", 500.0, secondsRange, seconds,
                        "fixed preparation time in a pit"),
        gaps("repair", 1000.0, "repair time", "cut_repair_draws", "repair time", "repair times"),
        NumberParameter("moves.leg_s", 40.0, secondsRange, seconds,
                        "one leg between a track or a pit and the table"),
        NumberParameter("table.shift_s", 10.0, secondsRange, seconds,
                        "the table's shift per position"),
        IntegerParameter("pits.count", 4, {MinPits, false, MaxPits},
                         "service pits, at table positions 0 to n - 1"),
        behaviour,
    };
}

Figure count(std::string Name, bool Headline, std::string Caption)
{
    Figure f;
    f.Name = std::move(Name);
    f.Kind = FigureKind::Count;
    f.Headline = Headline;
    f.Unit = "locomotives";
    f.Caption = std::move(Caption);
    return f;
}

Figure tally(std::string Name, std::string Caption, std::string Observed)
{
    Figure f;
    f.Name = std::move(Name);
    f.Kind = FigureKind::Tally;
    f.UnitSuffix = "s";
    f.Unit = "s";
    f.Decimals = 1;
    f.Headline = true;
    f.Caption = std::move(Caption);
    f.Observed = std::move(Observed);
    f.HistogramWidth = 60.0;
    return f;
}

Figure level(std::string Name, FigureKind Kind, std::string Caption)
{
    Figure f;
    f.Name = std::move(Name);
    f.Kind = Kind;
    f.Decimals = 3;
    f.Headline = true;
    f.Unit = Kind == FigureKind::Busy ? "share of time" : "locomotives";
    f.Caption = std::move(Caption);
    return f;
}

// Locomotives over the day in 10-minute slots.
void overTheDay(Figure& F)
{
    F.SlotLength = 600 * UnitsPerSecond;
    F.SlotPeriod = UnitsPerDay;
}

std::vector<Figure> figures()
{
    Figure pit = level("pit", FigureKind::Busy, "pit");
    pit.PerKey = "pits.count";
    Figure waiting = level("waiting", FigureKind::Level, "number waiting for a pit");
    overTheDay(waiting);
    Figure inDepot = level("locomotives_in_depot", FigureKind::Level, "number in the depot");
    inDepot.Role = FigureRole::ChartOnly;
    overTheDay(inDepot);
    Figure cutArrivals = count("cut_arrival_draws", false, "Arrival gaps taken as 0");
    cutArrivals.Role = FigureRole::CutDraws;
    Figure cutRepairs = count("cut_repair_draws", false, "Repair times taken as 0");
    cutRepairs.Role = FigureRole::CutDraws;
    Figure inDepotTime = tally("in_depot", "time in the depot", "departed locomotives");
    inDepotTime.ChartName = "time-in-depot";
    return {
        count("arrivals", true, "Arrivals"),
        count("departures", false, "Departures"),
        count("present", false, "Locomotives present at the end"),
        inDepotTime,
        tally("pit_wait", "wait for a pit", "locomotives given a pit"),
        pit,
        level("table", FigureKind::Busy, "the transfer table"),
        waiting,
        inDepot,
        cutArrivals,
        cutRepairs,
    };
}

TableSpec table()
{
    using K = TableColumn::Kind;
    TableSpec t;
    t.What = "per-locomotive table";
    t.RowsCountedBy = "arrivals";
    t.Columns = {
        {"loco", K::Id, false, "", ""},
        {"arrival", K::Time, false, "", ""},
        {"pit", K::Integer, true, "pits.count", "pit_wait"},
        {"pit_assigned", K::Time, true, "", "pit_wait"},
        {"in_pit", K::Time, true, "", ""},
        {"repaired", K::Time, true, "", ""},
        {"departed", K::Time, true, "", "departures"},
    };
    return t;
}

// What no depot run can give: more departures than arrivals, figures over other
// locomotives than they count, times beyond the run.
std::string checkRecord(const RecordView& R)
{
    auto f = [&R](std::string_view Key) { return R.Field(Key, 0); };
    const double arrivals = f("arrivals"), departures = f("departures");
    if (departures > arrivals)
        return std::to_string(static_cast<std::int64_t>(departures)) + " departures of " +
               std::to_string(static_cast<std::int64_t>(arrivals)) + " arrivals";
    if (f("present") != arrivals - departures)
        return "present is not arrivals minus departures";
    if (f("in_depot_count") != departures)
        return "in_depot_count is not the departures";
    if (f("pit_wait_count") > arrivals || f("pit_wait_count") < departures)
        return "pit_wait_count is not between the departures and the arrivals";
    if (f("cut_arrival_draws") > arrivals || f("cut_repair_draws") > arrivals)
        return "more negative draws than locomotives";
    for (const char* key : {"in_depot_max_s", "pit_wait_max_s"})
        if (f(key) > R.Length)
            return std::string(key) + " is longer than the run";
    return {};
}

ModelDescription describe()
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
    d.Parameters = parameters();
    d.Figures = figures();
    d.Report = {"Rendova: depot report",
                "Busy share of each pit and of the transfer table",
                "Pit or transfer table",
                "Locomotives over the day: mean over replications of 10-minute slots",
                "Locomotives (count)",
                "Time of day (h)",
                3600.0 * static_cast<double>(UnitsPerSecond)};
    d.Report.ProfileChart = "over-the-day";
    d.Table = table();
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
    d.Build = BuildDepotReplication;
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        const TLoko* loko =
            typeid(Msg) == typeid(TSprava) ? static_cast<const TSprava&>(Msg).Loko : nullptr;
        if (loko)
            return loko->Id;
        return std::nullopt;
    };
    d.CheckpointKind = std::string(ReplicationCheckpointKind);
    d.CheckpointVersion = ReplicationCheckpointVersion;
    d.RegisterClasses = [] {
        RegisterDepotClasses();
        ClassRegister.Insert(ClassRefOf<DepotProgress>("DepotProgress"));
    };
    d.Resume = ResumeDepotReplication;
    d.CheckRecord = checkRecord;
    return d;
}

} // namespace

const ModelDescription& DepotDescription()
{
    static const ModelDescription description = describe();
    return description;
}

const ParameterList& DepotParameters()
{
    static const ParameterList list = WithEngineParameters(DepotDescription().Parameters);
    return list;
}

DepotScenario DepotScenarioOf(const Scenario& Values)
{
    DepotScenario d;
    d.Arrivals = Values.Distribution("arrivals");
    d.PreparationS = Values.Number("preparation.duration_s");
    d.Repair = Values.Distribution("repair");
    d.LegS = Values.Number("moves.leg_s");
    d.ShiftS = Values.Number("table.shift_s");
    d.PitCount = static_cast<std::int32_t>(Values.Integer("pits.count"));
    d.RepairShop =
        Values.Text(RepairShopKey) == "net" ? RepairShopBehaviour::Net : RepairShopBehaviour::Code;
    return d;
}

Scenario ScenarioOfDepot(const DepotScenario& Depot)
{
    Scenario s(DepotParameters());
    s.Set(s.IndexOf("arrivals"), Depot.Arrivals);
    s.Set(s.IndexOf("preparation.duration_s"), ScenarioValue(Depot.PreparationS));
    s.Set(s.IndexOf("repair"), Depot.Repair);
    s.Set(s.IndexOf("moves.leg_s"), ScenarioValue(Depot.LegS));
    s.Set(s.IndexOf("table.shift_s"), ScenarioValue(Depot.ShiftS));
    s.Set(s.IndexOf("pits.count"), ScenarioValue(std::int64_t{Depot.PitCount}));
    s.Set(
        s.IndexOf(RepairShopKey),
        ScenarioValue(std::string(Depot.RepairShop == RepairShopBehaviour::Net ? "net" : "code")));
    return s;
}

int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress)
{
    return RunExperiment(DepotDescription(), Args, Out, Err, Progress);
}
