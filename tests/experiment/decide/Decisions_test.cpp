// The decisions against what is known exactly: the selection of the best point on a model
// whose true means are given, the runs to a precision, service levels and percentiles of an
// M/M/1 queue and the warm-up of one started empty, and the refusals of a bad question.

#include "CounterModel.h"

#include "experiment/decide/Decisions.h"
#include "experiment/model/Bindings.h"
#include "experiment/scenario/ScenarioFile.h"
#include "kernel/Agent.h"
#include "random/Generator.h"

#include "ToolRuns.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace {

using Json = nlohmann::json;

// ---- A model whose every replication's mean is known -----------------------------------

// One figure per replication: the point's mean plus a normal draw shared by every point of
// the replication (common random numbers) and one of its own, each of deviation 1.
struct Known {
    double Mean = 0.0;
};

// A simulation of two messages, which its manager drops.
class Idle : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*& Msg) override
    {
        delete Msg;
        Msg = nullptr;
    }
};

class KnownReplication final : public Replication {
public:
    KnownReplication(const Known& Settings, TallyFigure& Value) : value(Value)
    {
        auto* agent = new tAgent(1, nullptr, &simulation);
        new Idle(10, "", agent);
        // The run hands over the first and stops there; the second keeps it from running dry.
        for (const tSimTime at : {10, 20}) {
            auto* tick = new tMessageForm(&simulation);
            tick->Code = 1;
            tick->Time = at;
            tick->Addressee = agent;
            simulation.MessageManager->Calendar.Insert(tick);
        }
        tNormal shared(false, 0.0, 1.0);
        shared.SetSeed(RandomBelow(99991));
        tNormal own(false, 0.0, 1.0);
        own.SetSeed(RandomBelow(99991) +
                    static_cast<std::int32_t>(std::lround(Settings.Mean * 1000.0)));
        draw = Settings.Mean + shared.Generate() + own.Generate();
    }
    tSimulation& Simulation() override { return simulation; }
    void Finish() override { value.Add(draw); }

private:
    tSimulation simulation;
    TallyFigure& value;
    double draw = 0.0;
};

const ModelDescription& known()
{
    static const ModelDescription d = [] {
        ModelDescription m;
        m.Program = "known";
        m.Title = "Known means";
        Bindings<Known> bind(m);
        bind.Number("point.mean", &Known::Mean, "the true mean").Range({-1e6, false, 1e6});
        const TallyHandle value = m.Tally("value", "value").Decimals(3).Headline();
        m.Build = [value](const ReplicationContext& Context) {
            return std::make_unique<KnownReplication>(Context.SettingsAs<Known>(),
                                                      Context.Figures[value]);
        };
        return m;
    }();
    return d;
}

// The summary of points at Means, the objective to minimise the value.
ExperimentSummary knownSummary(const std::vector<double>& Means)
{
    ExperimentSummary s(known());
    const ParameterList parameters = WithEngineParameters(known().Parameters);
    for (double mean : Means) {
        Scenario values =
            ScenarioReader(parameters).Resolve({{"point.mean=" + std::to_string(mean), "--sweep"}});
        s.Points.push_back({{std::to_string(mean)}, values, {}, {}});
    }
    s.SweepKeys = {"point.mean"};
    s.Mode = Seeding::PerReplication;
    s.Asked.Objective = ObjectiveSpec{Direction::Minimise, "value_mean", "", "", "test"};
    s.LayOut();
    s.CompileObjective();
    return s;
}

// The slippage configuration: the best point lower than the three others by exactly the
// indifference zone.  Over 400 macro-replications, each from a global seed of its own, the
// selection picks it at least as often as the confidence asks; printed with the replications
// it spent beside those a two-stage plan of the same guarantee (Bonferroni over the paired
// differences, its size from the first stage's variances) would need.
TEST(Selection, PicksTheBestAtLeastAsOftenAsTheConfidenceAsks)
{
    constexpr int macro = 400;
    constexpr double delta = 0.5;
    const std::vector<double> means = {0.0, delta, delta, delta};
    SelectionSettings settings;
    settings.Indifference = delta;
    settings.Confidence = 0.95;
    settings.FirstStage = 10;
    int correct = 0;
    double spent = 0.0, fixed = 0.0;
    for (int m = 0; m < macro; ++m) {
        ExperimentSummary s = knownSummary(means);
        RunPlan plan;
        plan.Model = &known();
        plan.Horizon = 1;
        plan.Mode = Seeding::PerReplication;
        plan.StartSeed = static_cast<std::uint32_t>(1000 + m);
        const SelectionOutcome outcome = SelectBest(s, plan, settings, 1);
        correct += outcome.Selected == std::size_t{0};
        spent += static_cast<double>(outcome.Spent());
        // The two-stage plan: n = max(n0, (t S / delta)^2) at every point, t at 1 - alpha / (k -
        // 1).
        double most = 0.0;
        for (std::size_t p = 1; p < means.size(); ++p) {
            std::vector<double> first, other;
            for (std::size_t r = 0; r < 10; ++r) {
                first.push_back(s.Goal->Evaluate(s.Points[0].Records[r], s.Points[0].Scenario));
                other.push_back(s.Goal->Evaluate(s.Points[p].Records[r], s.Points[p].Scenario));
            }
            const MeanInterval d = PairedDifference(first, other);
            const double sd = d.HalfWidth / StudentQuantile(0.975, 9.0) * std::sqrt(10.0);
            const double t = StudentQuantile(1.0 - 0.05 / 3.0, 9.0);
            most = std::max(most, std::ceil(std::pow(t * sd / delta, 2.0)));
        }
        fixed += static_cast<double>(means.size()) * std::max(10.0, most);
    }
    const double pcs = static_cast<double>(correct) / macro;
    std::cout << "Probability of correct selection over " << macro << " macro-replications: " << pcs
              << " (asked 0.95); replications spent on average " << spent / macro
              << ", a two-stage plan of the same guarantee " << fixed / macro << '\n';
    EXPECT_GE(pcs, 0.95);
    EXPECT_LT(spent, fixed);
}

TEST(Selection, ScreensEachStageAndBreaksTiesByTheFirstPoint)
{
    SelectionSettings settings;
    settings.Indifference = 1.0;
    settings.FirstStage = 3;
    // A point far behind falls at the end of the first stage, named with its stage and the
    // point it trailed; two equal ones stay equal, their allowances close, the first is chosen.
    SequentialSelection selection(3, settings);
    for (const std::vector<double>& stage :
         {std::vector<double>{1.0, 1.0, 50.0}, {2.0, 2.0, 52.0}, {1.5, 1.5, 49.0}}) {
        ASSERT_FALSE(selection.Done());
        selection.Add(stage);
    }
    const SelectionOutcome outcome = selection.Outcome();
    ASSERT_TRUE(selection.Done());
    ASSERT_EQ(outcome.Eliminated.size(), 1u);
    EXPECT_EQ(outcome.Eliminated[0].Point, 2u);
    EXPECT_EQ(outcome.Eliminated[0].Stage, 3);
    EXPECT_EQ(outcome.Selected, std::size_t{0});
    EXPECT_TRUE(outcome.Tie);
    EXPECT_EQ(outcome.Spent(), 9);
    EXPECT_THROW(SequentialSelection(1, settings), std::invalid_argument);
}

// ---- The tool: selections, precision, refusals -----------------------------------------

const std::vector<std::string> mm1 = {"--set",          "service.servers=1", "--set",
                                      "service.time=4", "--seeding",         "per-replication"};

std::vector<std::string> with(std::vector<std::string> Args, const std::vector<std::string>& More)
{
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

std::string withoutWallTime(const std::string& Text)
{
    return Text.substr(0, Text.find("\nWall time"));
}

TEST(Decisions, TheSameWhateverTheThreads)
{
    const ModelDescription& model = counter::Description();
    const std::vector<std::vector<std::string>> runs = {
        {"--sweep", "service.servers=1,2,3", "--objective",
         "minimise wait_mean_t + 2 * service.servers", "--select-best", "--indifference", "0.5",
         "--length", "2000"},
        with(mm1, {"--precision", "wait_mean_t=10%", "--replications", "4", "--batch", "3",
                   "--length", "5000"}),
    };
    for (const auto& args : runs) {
        const Result one = RunTool(model, with(args, {"--jobs", "1"}));
        const Result four = RunTool(model, with(args, {"--jobs", "4"}));
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(withoutWallTime(one.out), withoutWallTime(four.out));
    }
    const Result selection = RunTool(model, with(runs[0], {"--json", "-"}));
    const Json j = Json::parse(selection.out);
    EXPECT_EQ(j["selection"]["selected"], 2);
    EXPECT_GE(j["selection"]["spent"].get<int>(), 30);
    EXPECT_EQ(j["all_pairs"]["pairs"].size(), 3u);

    // The stopped run meets its target at every point; the most replications are said so.
    const Result precise = RunTool(model, with(runs[1], {"--json", "-"}));
    const Json p = Json::parse(precise.out);
    EXPECT_TRUE(p["precision"]["met"].get<bool>());
    const Json& wait = p["across"]["wait_mean_t"];
    const double half = (wait["ci95_high"].get<double>() - wait["ci95_low"].get<double>()) / 2.0;
    EXPECT_LE(half, 0.1 * wait["mean"].get<double>());
    EXPECT_EQ((p["replications"].get<int>() - 4) % 3, 0);
    const Result most =
        RunTool(model, with(mm1, {"--precision", "wait_mean_t=0.01", "--replications", "3",
                                  "--max-replications", "6", "--length", "500"}));
    EXPECT_NE(most.out.find("Not met: the most, 6 replications, were reached"), std::string::npos)
        << most.out;
}

TEST(Decisions, ABadQuestionIsRefusedInOneLine)
{
    const ModelDescription& model = counter::Description();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--objective", "minimise wiat_mean_t"},
         "counter: --objective minimise wiat_mean_t: unknown name 'wiat_mean_t' in the objective "
         "wiat_mean_t: it is neither a figure of the summary nor a numeric parameter"},
        {{"--objective", "minimise (wait_mean_t"}, "does not parse"},
        {{"--objective", "least wait_mean_t"},
         "counter: --objective least wait_mean_t: expected 'minimise EXPR' or 'maximise EXPR'"},
        {{"--sweep", "service.servers=1,2", "--select-best", "--indifference", "1"},
         "counter: --select-best needs an objective"},
        {{"--select-best"}, "counter: --select-best needs a sweep"},
        {{"--sweep", "service.servers=1,2", "--select-best", "--shard", "1/2", "--json", "x",
          "--replications", "4"},
         "counter: --shard cannot be given with --select-best: the selection decides each stage "
         "from the stages before it, so it runs in one process (on every core with --jobs)"},
        {{"--precision", "wait_mean_t=5%", "--shard", "1/2", "--json", "x", "--replications", "4"},
         "counter: --shard cannot be given with --precision: each batch of replications is "
         "decided from the batches before it, so it runs in one process"},
        {{"--precision", "nothing=5%", "--replications", "3"},
         "counter: --precision nothing: no such figure in the summary"},
        {{"--precision", "wait_mean_t=0"}, "counter: --precision: invalid value"},
        {{"--set", "service_levels.queue.above=[3]"},
         "counter: --set service_levels.queue.above=[3]: service_levels.queue: no tally figure of "
         "that name (the tallies: wait)"},
        {{"--set", "service_levels.wait.percentiles=[100]"}, "each above 0 and below 100"},
        {{"--set", "service_levels.wait.above=[2, 0.5, 2.0]"},
         "counter: --set service_levels.wait.above=[2, 0.5, 2.0]: service_levels.wait.above "
         "names 2 twice"},
        {{"--set", "objective.confidence=100"},
         "objective.confidence must be a number from 50 to 99.9999, got 100"},
        {{"--set", "objective.goal=1"}, "unknown key 'objective.goal' (the objective's keys:"},
        {{"--suggest-warm-up", "wait", "--warm-up", "5"},
         "counter: --warm-up cannot be given with --suggest-warm-up"},
    };
    for (const auto& [args, expected] : cases) {
        const Result r = RunTool(model, args);
        EXPECT_EQ(r.status, 2) << args.front();
        const std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(line.find(expected), std::string::npos) << line;
        EXPECT_EQ(line.rfind("counter: ", 0), 0u) << line;
        EXPECT_EQ(r.out, "");
    }
}

// ---- Against the M/M/1 queue's exact waiting times ---------------------------------------

// M/M/1 at utilisation 0.8 (arrivals every 5, services of 4 on average): a customer waits in
// the queue longer than t with probability 0.8 exp(-0.05 t), so its p-th percentile is
// ln(0.8 / (1 - p)) / 0.05 above the atom at 0.  Each figure's interval across replications
// holds its exact value, at a confidence that keeps the family of the five at 95%.
TEST(ServiceLevels, SharesAndPercentilesOfTheMM1Queue)
{
    const Result r =
        RunTool(counter::Description(),
                with(mm1, {"--set", "service_levels.wait.above=[10,40]", "--set",
                           "service_levels.wait.percentiles=[50,90,95]", "--replications", "20",
                           "--length", "50000", "--warm-up", "2000", "--json", "-"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    const double rate = 0.25 - 0.2;
    const std::vector<std::pair<std::string, double>> exact = {
        {"wait_share_over_10_t", 0.8 * std::exp(-rate * 10)},
        {"wait_share_over_40_t", 0.8 * std::exp(-rate * 40)},
        {"wait_p50_t", std::log(0.8 / 0.5) / rate},
        {"wait_p90_t", std::log(0.8 / 0.1) / rate},
        {"wait_p95_t", std::log(0.8 / 0.05) / rate}};
    for (const auto& [key, value] : exact) {
        std::vector<double> column;
        for (const Json& rep : j["per_replication"])
            column.push_back(rep[key].get<double>());
        const MeanInterval s = Summarize(column, 1.0 - 0.05 / 5.0);
        EXPECT_NEAR(s.Mean, value, s.HalfWidth) << key;
    }
    EXPECT_EQ(j["service_levels"][0]["figure"], "wait");
}

// M/M/1 at utilisation 0.9, started empty: its mean wait in the queue is 40.5 once steady.
// The pilot's suggested truncation leaves a mean whose interval holds it; the whole run's
// does not.
TEST(WarmUp, MSER5RemovesTheBiasOfAnEmptyStart)
{
    const Result r = RunTool(counter::Description(),
                             {"--set", "service.servers=1", "--set", "service.time=4.5",
                              "--seeding", "per-replication", "--replications", "1000", "--length",
                              "8000", "--suggest-warm-up", "wait", "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json w = Json::parse(r.out)["warm_up_suggestion"];
    ASSERT_FALSE(w["warm_up"].is_null());
    EXPECT_GT(w["warm_up"].get<double>(), 0.0);
    auto holds = [](const Json& I) {
        return I["ci95_low"].get<double>() <= 40.5 && 40.5 <= I["ci95_high"].get<double>();
    };
    EXPECT_TRUE(holds(w["truncated"])) << w["truncated"];
    EXPECT_FALSE(holds(w["whole"])) << w["whole"];
}

} // namespace
