#include "blocks/Description.h"

#include "blocks/Checks.h"
#include "blocks/FlowSimulation.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/model/Bindings.h"
#include "experiment/scenario/ScenarioFile.h"
#include "persistence/ClassRegister.h"
#include "persistence/Exceptions.h"

#include <cmath>
#include <set>
#include <string>
#include <typeinfo>

namespace {

// The engine's record keys of a figure, for the check that no two figures share one.
std::vector<std::string> keysOf(const Figure& F)
{
    switch (F.Kind) {
    case FigureKind::Count:
        return {F.Name};
    case FigureKind::Tally:
        return {F.Name + "_count", F.Name + "_sum", F.Name + "_max", F.Name + "_mean"};
    case FigureKind::Level:
        return {F.Name + "_mean", F.Name + "_max"};
    case FigureKind::Busy:
        return {F.Name + "_util"};
    }
    return {F.Name};
}

bool isDuration(const BlockSetting& S)
{
    return S.Key == "gap" || S.Key == "duration" || S.Key.starts_with("duration.");
}

class FlowReplication final : public Replication {
public:
    FlowReplication(std::unique_ptr<tFlowSimulation> Simulation) : simulation(std::move(Simulation))
    {
    }
    tSimulation& Simulation() override { return *simulation; }

private:
    std::unique_ptr<tFlowSimulation> simulation;
};

struct Described {
    std::shared_ptr<const FlowModel> Model;
    std::shared_ptr<FlowHandles> Handles;
};

FlowCollectors collectorsOf(const ReplicationContext& Context, const FlowHandles& Handles)
{
    return {&Context.Figures, &Handles, Context.Rows};
}

void registerClasses(const FlowModel& Model)
{
    RegisterBlockClasses();
    for (const BlockSpec& b : Model.Blocks)
        if (b.Own && b.Own->RegisterClasses)
            b.Own->RegisterClasses();
}

// The block's figures, by its kind.
BlockHandles declareFigures(ModelDescription& D, const FlowModel& Model, const BlockSpec& B)
{
    const std::string& n = B.Name;
    const std::string& units = Model.TimeUnits;
    BlockHandles h;
    const bool queued =
        std::any_of(Model.Blocks.begin(), Model.Blocks.end(), [&](const BlockSpec& q) {
            return q.Kind == BlockKind::Queue && q.To.front() == n;
        });
    auto line = [&](bool Lost) {
        h.Wait = D.Tally(n + "_wait", "wait at " + n)
                     .Unit(units)
                     .Decimals(3)
                     .Headline()
                     .Observed("entities that left the queue at " + n);
        h.Queue = D.Level(n + "_queue", "entities waiting at " + n)
                      .Unit("entities")
                      .Decimals(3)
                      .ShowMax();
        if (Lost)
            h.Lost = D.Count(n + "_lost", "Entities lost at " + n).Unit("entities");
    };
    auto units_ = [&] {
        h.Busy = D.Level(n + "_busy", "units busy at " + n).Unit("units").Decimals(3);
        h.Share = D.Busy(n, n).Unit("share of time").Decimals(3).Headline();
    };
    switch (B.Kind) {
    case BlockKind::Source:
        h.Created = D.Count(n + "_created", "Entities created at " + n).Unit("entities");
        break;
    case BlockKind::Queue:
        line(true);
        break;
    case BlockKind::Seize:
        if (!queued)
            line(false);
        break;
    case BlockKind::Server:
        if (!queued)
            line(true);
        units_();
        break;
    case BlockKind::Resource:
        units_();
        break;
    case BlockKind::Delay:
        h.Busy = D.Level(n + "_busy", "entities in " + n).Unit("entities").Decimals(3);
        break;
    case BlockKind::Sink:
        h.Count = D.Count(n + "_count", "Entities that left at " + n).Unit("entities").Headline();
        h.Time = D.Tally(n + "_time", "time in the model of those leaving at " + n)
                     .Unit(units)
                     .Decimals(3)
                     .Headline()
                     .Observed("entities that left at " + n);
        break;
    case BlockKind::Own:
        for (const OwnFigure& f : B.Own->Figures) {
            const std::string name = n + "_" + f.Name;
            std::size_t index = 0;
            switch (f.Kind) {
            case FigureKind::Count:
                index = CountHandle(D.Count(name, f.Caption).Unit(f.Unit)).Index;
                break;
            case FigureKind::Tally:
                index = TallyHandle(D.Tally(name, f.Caption).Unit(f.Unit).Decimals(3)).Index;
                break;
            case FigureKind::Level:
                index = LevelHandle(D.Level(name, f.Caption).Unit(f.Unit).Decimals(3)).Index;
                break;
            case FigureKind::Busy:
                index = BusyHandle(D.Busy(name, f.Caption).Unit(f.Unit).Decimals(3)).Index;
                break;
            }
            h.Own.emplace_back(f.Name, index);
        }
        break;
    default:
        break;
    }
    return h;
}

} // namespace

std::vector<Parameter> FlowParameters(const FlowModel& Model)
{
    ModelDescription d;
    Bindings<FlowSettings> bind(d);
    const FlowLayout layout = LayOutFlow(Model);
    for (std::size_t b = 0; b < Model.Blocks.size(); ++b) {
        const BlockSpec& block = Model.Blocks[b];
        for (std::size_t s = 0; s < block.Settings.size(); ++s) {
            const std::size_t i = layout.FirstSetting[b] + s;
            auto declared = bind.Bind(
                block.Settings[s].Declared,
                [i](FlowSettings& S, const ParameterValue& V) {
                    if (S.Values.size() <= i)
                        S.Values.resize(i + 1);
                    S.Values[i] = V;
                },
                [i](const FlowSettings& S) { return S.Values.at(i); });
            const std::string& key = block.Settings[s].Key;
            if (block.Kind == BlockKind::Branch && key == "probabilities") {
                const std::size_t routes = block.To.size();
                declared.Rule(
                    [i, routes](const FlowSettings& S) {
                        const auto& p =
                            std::get<std::vector<double>>(std::get<ScenarioValue>(S.Values.at(i)));
                        if (p.size() != routes)
                            return "must have " + std::to_string(routes) +
                                   " entries, one per route, not " + std::to_string(p.size());
                        double sum = 0.0;
                        for (double x : p)
                            sum += x;
                        if (std::fabs(sum - 1.0) > 1e-9)
                            return std::string("must add up to 1");
                        return std::string();
                    },
                    {});
            }
            if (block.Kind == BlockKind::Seize && key == "units") {
                const std::size_t r = Model.IndexOf(block.Resource);
                const BlockSpec& resource = Model.Blocks[r];
                std::size_t c = 0;
                while (resource.Settings[c].Key != "capacity")
                    ++c;
                const std::size_t capacity = layout.FirstSetting[r] + c;
                declared.Rule(
                    [i, capacity](const FlowSettings& S) {
                        auto integer = [&](std::size_t At) {
                            return std::get<std::int64_t>(std::get<ScenarioValue>(S.Values.at(At)));
                        };
                        if (integer(i) <= integer(capacity))
                            return std::string();
                        return "must be at most the capacity of its resource, " +
                               std::to_string(integer(capacity));
                    },
                    {ParameterHandle{resource.Settings[c].Declared.Key}});
            }
        }
    }
    return std::move(d.Parameters);
}

ModelDescription DescribeFlow(std::shared_ptr<FlowModel> Model)
{
    CompleteFlowModel(*Model);
    ModelDescription d;
    const std::string& where = Model->File.empty() ? Model->Title : Model->File;
    d.Program = Model->Program;
    d.About = "Runs replications of the block model \"" + Model->Title + "\"" +
              (Model->File.empty() ? std::string() : " (" + Model->File + ")") +
              ": every block's settings are scenario keys, and every block's figures are in "
              "the summary.";
    d.Title = Model->Title;
    d.UnitsNote = "times in " + Model->TimeUnits + ", utilisation as a share of time";
    d.ScenarioTitle = Model->Title + " scenario";
    d.ScenarioNote = "times in " + Model->TimeUnits;
    d.Parameters = FlowParameters(*Model);
    if (!Model->File.empty())
        d.Inputs.push_back({"the model file", Model->File});
    {
        const Scenario defaults(WithEngineParameters(d.Parameters));
        try {
            (void)CheckedScenario(defaults, where);
        } catch (const ScenarioError& e) {
            throw FlowError(e.what());
        }
    }

    auto handles = std::make_shared<FlowHandles>();
    const FlowLayout layout = LayOutFlow(*Model);
    for (const BlockSpec& b : Model->Blocks)
        handles->Blocks.push_back(declareFigures(d, *Model, b));
    if (layout.Types.size() > 1)
        for (const std::string& type : layout.Types) {
            handles->TypeCount.push_back(
                d.Count(type + "_count", "Entities of type " + type + " that left")
                    .Unit("entities"));
            handles->TypeTime.push_back(d.Tally(type + "_time", "time in the model of " + type)
                                            .Unit(Model->TimeUnits)
                                            .Decimals(3)
                                            .Observed("entities of type " + type + " that left"));
        }
    // Negative draws of durations taken as 0, for the distributions that can draw them.
    for (std::size_t b = 0; b < Model->Blocks.size(); ++b) {
        const BlockSpec& block = Model->Blocks[b];
        for (std::size_t s = 0; s < block.Settings.size(); ++s) {
            const BlockSetting& setting = block.Settings[s];
            if (!isDuration(setting) || setting.Declared.Type != ParameterType::Distribution)
                continue;
            std::string name = block.Name + "_" + setting.Key + "_cut";
            std::replace(name.begin(), name.end(), '.', '_');
            const CountHandle cut =
                d.CutDraws(name, "Draws of " + setting.Declared.Key + " below 0, taken as 0");
            Parameter& p = d.Parameters[layout.FirstSetting[b] + s];
            p.CutFigure = cut.Index;
            p.CutNoun = "draw";
            p.CutNouns = "draws";
            handles->Blocks[b].Cuts.emplace_back(setting.Key, cut);
        }
    }
    std::set<std::string> keys;
    for (const Figure& f : d.Figures)
        for (const std::string& key : keysOf(f))
            if (!keys.insert(key).second)
                throw FlowError(where + ": two figures would be called " + key +
                                ": rename a block or a type");

    if (Model->Table) {
        TableSpec table("per-entity table");
        handles->Entity = table.Id("entity");
        handles->Created = table.Time("created");
        handles->Left = table.Time("left").Optional();
        d.Table = std::move(table);
    }
    d.Report = {"Rendova: " + Model->Title,
                "Busy share of each resource and server",
                "Resource or server",
                "",
                "",
                "",
                1.0};
    d.Run.Option = "length";
    d.Run.Help = Model->TimeUnits + " the figures cover (after the warm-up)";
    d.Run.Noun = Model->TimeUnit;
    d.Run.Nouns = Model->TimeUnits;
    d.Run.Default = Model->Length;
    d.Run.Most = FlowMaxTime;
    d.Run.UnitsPerLength = FlowUnitsPerTime;
    d.Run.UnitsPerTime = FlowUnitsPerTime;
    d.Run.TimeNoun = Model->TimeUnit;
    d.Run.WarmUp = true;
    d.Run.DefaultWarmUp = Model->WarmUp;

    const std::shared_ptr<const FlowModel> model = Model;
    d.Build = [model, handles](const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        const FlowSettings settings = Context.SettingsAs<FlowSettings>();
        return std::make_unique<FlowReplication>(std::make_unique<tFlowSimulation>(
            model, settings.Values, Context.Horizon, collectorsOf(Context, *handles)));
    };
    d.TraceEntity = [](const tMessageForm& Msg) -> std::optional<std::int64_t> {
        if (typeid(Msg) != typeid(tFlowEntity) || Msg.Code == FlowCodeStart)
            return std::nullopt;
        return static_cast<const tFlowEntity&>(Msg).Number;
    };
    d.CheckpointKind = "block model";
    d.CheckpointVersion = 1;
    d.RegisterClasses = [model] { registerClasses(*model); };
    d.Resume = [model, handles](std::unique_ptr<tSimulation> Simulation,
                                std::unique_ptr<tDummy> State,
                                const ReplicationContext& Context) -> std::unique_ptr<Replication> {
        if (State)
            throw EKarvel("the checkpoint holds what a block model does not keep");
        auto flow = SimulationOf<tFlowSimulation>(Simulation, "block model");
        if (flow->Horizon != Context.Horizon)
            throw EKarvel("the checkpoint's block model runs to another end than its run");
        flow->Relink(model, Context.SettingsAs<FlowSettings>().Values,
                     collectorsOf(Context, *handles));
        return std::make_unique<FlowReplication>(std::move(flow));
    };
    return d;
}
