// The blocks as they run: waiting lines in their orders, sources and their limits, full
// queues, resources shared by seize points, branches, durations by class, a block of a
// model's own kind, the same model in C++ and in a file, and the engine's tools on block
// models: checkpoints, every core, and random streams shared across a sweep.

#include "FlowRuns.h"
#include "Inspection.h"
#include "TextFiles.h"

#include "blocks/Blocks.h"
#include "blocks/FlowSimulation.h"
#include "checkpoint/CheckpointFile.h"
#include "experiment/figures/FigureSet.h"
#include "persistence/ClassRegister.h"
#include "persistence/ObjectStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const std::string header = R"([model]
title = "t"
time_unit = "minute"
length = 20
)";

double across(const json& Summary, const std::string& Key)
{
    return Summary.at("across").at(Key).at("mean").get<double>();
}

TEST(WaitingLine, EntitiesLeaveInTheOrderOfItsDiscipline)
{
    using Order = tWaitingLine::Order;
    const std::vector<double> priorities{2, 5, 5, 1, 7};
    const std::vector<std::pair<Order, std::vector<std::int64_t>>> cases{
        {Order::Fifo, {1, 2, 3, 4, 5}},
        {Order::Lifo, {5, 4, 3, 2, 1}},
        {Order::Priority, {5, 2, 3, 1, 4}}, // the highest first, equal ones in arrival order
    };
    for (const auto& [order, expected] : cases) {
        tSimulation simulation;
        tWaitingLine line;
        line.Discipline = order;
        for (std::size_t i = 0; i < priorities.size(); ++i) {
            auto* e = new tFlowEntity(&simulation);
            e->Number = static_cast<std::int64_t>(i + 1);
            e->Values = {priorities[i]};
            line.Add(*e, static_cast<tSimTime>(i));
        }
        EXPECT_EQ(line.Length, 5);
        std::vector<std::int64_t> out;
        while (line.Head()) {
            tFlowEntity& e = line.Take(10, true);
            out.push_back(e.Number);
            delete &e;
        }
        EXPECT_EQ(out, expected) << static_cast<int>(order);
        EXPECT_EQ(line.Length, 0);
    }
}

// Joins and departures in a random order, a reload of the line halfway: each entity leaves
// when it is the highest of those waiting, the first of them to arrive among equals, and a
// value that is not a number counts as the lowest.
TEST(WaitingLine, ByPriorityTheHighestWaitingLeavesFirstAtEveryLength)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    const double lowest = -std::numeric_limits<double>::infinity();
    const std::vector<double> priorities{0, 1, 2, 3, -1.5, none, lowest, 1e300};
    tSimulation simulation;
    tWaitingLine line;
    line.Discipline = tWaitingLine::Order::Priority;
    struct Waiting {
        double Priority;
        std::int64_t Number;
    };
    std::vector<Waiting> reference; // in order of arrival
    std::mt19937 random(7);
    std::int64_t made = 0, taken = 0;
    for (int step = 0; step < 4000; ++step) {
        if (step == 2000)
            line.Recount(); // as after a load
        if (reference.empty() || random() % 5 < 3) {
            auto* e = new tFlowEntity(&simulation);
            e->Number = ++made;
            e->Values = {priorities[random() % priorities.size()]};
            line.Add(*e, step);
            reference.push_back({std::isnan(e->Values[0]) ? lowest : e->Values[0], e->Number});
        } else {
            const auto first = std::max_element(
                reference.begin(), reference.end(),
                [](const Waiting& A, const Waiting& B) { return A.Priority < B.Priority; });
            tFlowEntity& e = line.Take(step, true);
            ASSERT_EQ(e.Number, first->Number) << "step " << step;
            delete &e;
            reference.erase(first);
            ++taken;
        }
        ASSERT_EQ(line.Length, static_cast<std::int64_t>(reference.size()));
    }
    EXPECT_GT(taken, 1500);
    EXPECT_GT(made - taken, 100) << "the line was long at the end";
}

TEST(Blocks, ASourceWithALimitStopsAndTheRunGoesOnToItsEnd)
{
    const Result run = RunFlow(header + R"(table = true
[arrivals]
kind = "source"
gap = 1
first = 3
limit = 5
to = "work"
[work]
kind = "delay"
duration = 2
to = "out"
[out]
kind = "sink"
)",
                               {"--csv", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "replication,entity,created,left\n"
                       "1,1,3000000,5000000\n1,2,4000000,6000000\n1,3,5000000,7000000\n"
                       "1,4,6000000,8000000\n1,5,7000000,9000000\n");
    const json s = SummaryOf(RunFlow(header + R"([arrivals]
kind = "source"
gap = 1
limit = 5
to = "work"
[work]
kind = "delay"
duration = 2
to = "out"
[out]
kind = "sink"
)",
                                     {"--json", "-"}));
    EXPECT_EQ(across(s, "arrivals_created"), 5);
    EXPECT_EQ(across(s, "out_count"), 5);
    EXPECT_EQ(across(s, "out_time_mean"), 2);
    // Entities inside the delay: 2 of them for 2 + 2 + 1 minutes of the 20.
    EXPECT_DOUBLE_EQ(across(s, "work_busy_mean"), (2 * 2 + 2 * 2 + 1 * 2) / 20.0);
}

// Arrivals every 2 minutes at a server of one unit serving 5.5 minutes with one place in
// its queue: entities 3, 5, 6, 8 and 9 of the 10 before the end find it full.
TEST(Blocks, AFullQueueLosesItsEntitiesOrSendsThemOn)
{
    const std::string model = header + R"([arrivals]
kind = "source"
gap = 2
to = "desk"
[desk]
kind = "server"
duration = 5.5
queue_capacity = 1
)";
    const json lost = SummaryOf(RunFlow(model + R"(to = "out"
[out]
kind = "sink"
)",
                                        {"--json", "-"}));
    EXPECT_EQ(across(lost, "arrivals_created"), 10);
    EXPECT_EQ(across(lost, "desk_lost"), 5);
    EXPECT_EQ(across(lost, "out_count"), 3);
    const json sent = SummaryOf(RunFlow(model + R"(to = "out"
lost_to = "away"
[out]
kind = "sink"
[away]
kind = "sink"
)",
                                        {"--json", "-"}));
    EXPECT_EQ(across(sent, "desk_lost"), 5);
    EXPECT_EQ(across(sent, "away_count"), 5);
    EXPECT_EQ(across(sent, "away_time_mean"), 0);
    // The same as a queue block before the server.
    const json queued = SummaryOf(RunFlow(header + R"([arrivals]
kind = "source"
gap = 2
to = "line"
[line]
kind = "queue"
capacity = 1
lost_to = "away"
to = "desk"
[desk]
kind = "server"
duration = 5.5
to = "out"
[out]
kind = "sink"
[away]
kind = "sink"
)",
                                          {"--json", "-"}));
    EXPECT_EQ(across(queued, "line_lost"), 5);
    EXPECT_EQ(across(queued, "away_count"), 5);
    EXPECT_EQ(across(queued, "line_wait_mean"), across(sent, "desk_wait_mean"));
}

// A crew of one seized at two points: A1 at 0 holds it to 4; B1 (at 1) has waited longer
// than A2 (at 2), so it goes first, to 8, and A2 waits until then.
TEST(Blocks, AResourceGoesToTheSeizePointWhoseEntityWaitedLongest)
{
    const std::string model = header + R"([a]
kind = "source"
gap = 2
limit = 2
to = "take_a"
[b]
kind = "source"
gap = 100
first = 1
limit = 1
to = "take_b"
[crew]
kind = "resource"
[take_a]
kind = "seize"
resource = "crew"
to = "work"
[take_b]
kind = "seize"
resource = "crew"
to = "work"
[work]
kind = "delay"
duration = 4
to = "free"
[free]
kind = "release"
resource = "crew"
to = "out"
[out]
kind = "sink"
)";
    const json s = SummaryOf(RunFlow(model, {"--json", "-"}));
    EXPECT_EQ(across(s, "take_a_wait_mean"), 3); // 0 and 6
    EXPECT_EQ(across(s, "take_b_wait_mean"), 3);
    EXPECT_EQ(across(s, "take_a_wait_max"), 6);
    EXPECT_DOUBLE_EQ(across(s, "crew_util"), 12.0 / 20.0);
    // A seize point asks for no more units than its resource has.
    const Result big = RunFlow(model, {"--set", "take_b.units=2"});
    EXPECT_EQ(big.status, 2);
    EXPECT_EQ(big.err, "rendova-flow: --set take_b.units=2: take_b.units must be at most the "
                       "capacity of its resource, 1\n");
    // Releasing what an entity does not hold fails its replication.
    const Result free = RunFlow(header + R"([a]
kind = "source"
gap = 1
to = "free"
[crew]
kind = "resource"
[take]
kind = "seize"
resource = "crew"
to = "free"
[free]
kind = "release"
resource = "crew"
to = "out"
[out]
kind = "sink"
)",
                                {});
    EXPECT_EQ(free.status, 2) << free.err; // the seize is reached by no route
    EXPECT_EQ(free.err, "rendova-flow: " + TestFile("model.toml") +
                            ":11:2: block 'take' (a seize): no route from a source reaches it\n");
}

// A branch by a condition and one by probabilities send the same share of entities on.
TEST(Blocks, ABranchSendsEachEntityByItsConditionOrByChance)
{
    const std::string model = R"([model]
title = "t"
time_unit = "minute"
length = 10000
[arrivals]
kind = "source"
gap = 1
set = { x = { distribution = "uniform", low = 0, high = 1 } }
to = "pick"
[a]
kind = "sink"
[b]
kind = "sink"
)";
    for (const std::string branch : {"[pick]\nkind = \"branch\"\nwhen = \"x < 0.3\"\n",
                                     "[pick]\nkind = \"branch\"\nprobabilities = [0.3, 0.7]\n"}) {
        const json s =
            SummaryOf(RunFlow(model + branch + "to = [\"a\", \"b\"]\n", {"--json", "-"}));
        const double share = across(s, "a_count") / across(s, "arrivals_created");
        // Four standard deviations of a binomial share of 10,001.
        EXPECT_NEAR(share, 0.3, 4 * std::sqrt(0.3 * 0.7 / 10001)) << branch;
        EXPECT_EQ(across(s, "a_count") + across(s, "b_count"), across(s, "arrivals_created"));
    }
}

TEST(Blocks, ADelayTakesTheDurationOfItsEntitysClass)
{
    const std::string model = header + R"([small]
kind = "source"
gap = 1
set = { size = 1 }
to = "work"
[large]
kind = "source"
gap = 1
set = { size = 2 }
to = "grow"
[grow]
kind = "assign"
set = { size = "size * 2" }
to = "work"
[work]
kind = "delay"
class = "size"
duration = { 1 = 2, 4 = { distribution = "uniform", low = 5, high = 5 } }
to = "out"
[out]
kind = "sink"
)";
    const json s = SummaryOf(RunFlow(model, {"--json", "-"}));
    EXPECT_EQ(across(s, "small_time_mean"), 2);
    EXPECT_EQ(across(s, "large_time_mean"), 5);
    EXPECT_EQ(across(s, "small_count") + across(s, "large_count"), across(s, "out_count"));
    const Result other = RunFlow(model, {"--set", "large.set.size=3"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "rendova-flow: replication 1 failed: entity 2 of class 6.000000 reaches "
                         "'work', which has durations for classes 1, 4\n");
}

// An entity of a class without a duration, taken from the server's line when a service
// ends, fails the run; the sanitizer build sees that nothing is left behind.
TEST(Blocks, AnEntityTakenFromItsLineThatCannotBeServedFailsTheRunWholly)
{
    const Result run = RunFlow(header + R"([ones]
kind = "source"
gap = 1
set = { size = 1 }
to = "desk"
[odd]
kind = "source"
gap = 10
first = 0.5
limit = 1
set = { size = 3 }
to = "desk"
[desk]
kind = "server"
class = "size"
duration = { 1 = 2 }
to = "out"
[out]
kind = "sink"
)",
                               {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rendova-flow: replication 1 failed: entity 2 of class 3.000000 reaches "
                       "'desk', which has durations for classes 1\n");
}

TEST(Blocks, ABlockOfAModelsOwnKindHasItsSettingsFiguresAndStoredForm)
{
    FlowModel m("Every third", "minute");
    m.Length = 30;
    m.Source("arrivals").Gap(1.0).To("pick");
    m.Add("pick", InspectionKind()).To({"out", "aside"});
    m.Sink("out");
    m.Sink("aside");
    const auto model = std::make_shared<FlowModel>(m);
    const ModelDescription d = DescribeFlow(model);
    const json s = SummaryOf(RunTool(d, {"--json", "-"}));
    EXPECT_EQ(across(s, "arrivals_created"), 30); // the end comes before the 31st
    EXPECT_EQ(across(s, "pick_inspected"), 10);
    EXPECT_EQ(across(s, "aside_time_mean"), 1);
    const json two = SummaryOf(RunTool(d, {"--json", "-", "--set", "pick.every=2"}));
    EXPECT_EQ(across(two, "pick_inspected"), 15);
    EXPECT_EQ(RunTool(d, {"--set", "pick.every=0"}).err,
              "rendova-flow: --set pick.every=0: pick.every must be an integer from 1 to 100, "
              "got 0\n");
    // Saved halfway and resumed, it ends as the whole run.
    const std::string ckpt = TestFile("every.ckpt");
    const json whole =
        SummaryOf(RunTool(d, {"--json", "-", "--checkpoint-at", "14.5", "--checkpoint", ckpt}));
    EXPECT_EQ(SummaryOf(RunTool(d, {"--json", "-", "--resume", ckpt})), whole);
    // The same kind read from a model file.
    const json read = SummaryOf(RunFlow(R"([model]
title = "Every third"
time_unit = "minute"
length = 30
[arrivals]
kind = "source"
gap = 1
to = "pick"
[pick]
kind = "inspect"
to = ["out", "aside"]
[out]
kind = "sink"
[aside]
kind = "sink"
)",
                                        {"--json", "-"}, {InspectionKind()}));
    EXPECT_EQ(read.at("per_replication"), s.at("per_replication"));
}

TEST(Blocks, AModelInCxxRunsAsTheSameModelFromItsFile)
{
    FlowModel m("M/M/3 queue", "minute");
    m.Length = 100000;
    m.WarmUp = 1000;
    m.Source("arrivals").Gap(Exponential(1 / 2.4)).To("desk");
    m.Server("desk").Capacity(3).Duration(Exponential(1.0)).To("out");
    m.Sink("out");
    const std::vector<std::string> args{"--replications", "3", "--length", "2000", "--json", "-"};
    json cxx = SummaryOf(RunTool(DescribeFlow(std::make_shared<FlowModel>(m)), args));
    json file = SummaryOf(RunFlow(MM3Toml, args));
    EXPECT_EQ(cxx, file);
}

// A model with a block of every kind, entities waiting at the checkpoint.
const std::string everyKindModel = R"([model]
title = "Every kind"
time_unit = "minute"
length = 2000
warm_up = 100
table = true
[arrivals]
kind = "source"
gap = { distribution = "exponential", mean = 1 }
set = { urgency = { distribution = "uniform", low = 0, high = 10 }, size = 1 }
to = "line"
[line]
kind = "queue"
discipline = "priority"
priority = "urgency"
to = "take"
[crew]
kind = "resource"
capacity = 2
[take]
kind = "seize"
resource = "crew"
to = "work"
[work]
kind = "delay"
class = "size"
duration = { 1 = { distribution = "erlang", phases = 2, mean = 1.9 }, 2 = 0.5 }
to = "free"
[free]
kind = "release"
resource = "crew"
to = "again"
[again]
kind = "branch"
probabilities = [0.2, 0.8]
to = ["bump", "desk"]
[bump]
kind = "assign"
set = { size = 2, urgency = "urgency + 1" }
to = "line"
[desk]
kind = "server"
capacity = 2
duration = { distribution = "normal", mean = 0.9, sigma = 0.5 }
to = "out"
[out]
kind = "sink"
)";

TEST(Blocks, ASavedReplicationResumesAsItsWholeRunOnEveryStream)
{
    for (const std::string streams : {"standard", "mrg32k3a"}) {
        const std::string ckpt = TestFile("half-" + streams + ".ckpt");
        const std::string set = "random.streams=" + streams;
        const Result whole =
            RunFlow(everyKindModel,
                    {"--set", set, "--json", "-", "--checkpoint-at", "1000", "--checkpoint", ckpt});
        const Result resumed = RunFlow(everyKindModel, {"--resume", ckpt, "--json", "-"});
        EXPECT_EQ(SummaryOf(resumed), SummaryOf(whole)) << streams;
        const json s = SummaryOf(whole);
        EXPECT_GT(across(s, "line_queue_mean"), 0.1) << "entities waited";
        EXPECT_GT(s.at("per_replication").at(0).at("desk_duration_cut").get<double>(), 0)
            << "normal draws below 0";
        // The table too.
        const Result table = RunFlow(everyKindModel, {"--set", set, "--csv", "-"});
        const Result tableResumed = RunFlow(everyKindModel, {"--resume", ckpt, "--csv", "-"});
        EXPECT_EQ(tableResumed.out, table.out);
    }
    // A checkpoint of another model is refused: one with other keys by the engine, one of
    // the same keys whose routes differ by the model.
    const std::string ckpt = TestFile("half-standard.ckpt");
    const Result keys = RunFlow(MM3Toml, {"--resume", ckpt});
    EXPECT_EQ(keys.status, 2);
    EXPECT_EQ(keys.err, "rendova-flow: " + ckpt +
                            ": the checkpoint's scenario has 18 keys, not the model's 8\n");
    std::string swapped = everyKindModel;
    const std::string branch = "to = [\"bump\", \"desk\"]";
    swapped.replace(swapped.find(branch), branch.size(), "to = [\"desk\", \"bump\"]");
    const Result routes = RunFlow(swapped, {"--resume", ckpt});
    EXPECT_EQ(routes.status, 2);
    EXPECT_EQ(routes.err, "rendova-flow: " + ckpt +
                              ": the checkpoint was saved from another block model than " +
                              TestFile("model.toml") + "\n");
}

// A checkpoint whose entities were changed to carry no values, its checksum made to fit, is
// refused when it is read, whether they wait in the calendar (in a delay) or in a line.
TEST(Blocks, ACheckpointWhoseEntitiesLackTheirValuesIsRefused)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"delay", "entity 9 has 0 values, not the model's 1"},
        {"server", "entity 5 waiting at 'desk' has 0 values, not the model's 1"},
    };
    for (const auto& [kind, refusal] : cases) {
        const std::string model = header + R"([a]
kind = "source"
gap = 1
set = { tag = 12345.678 }
to = "desk"
[desk]
kind = ")" + kind + R"("
duration = 3
to = "bump"
[bump]
kind = "assign"
set = { tag = "tag + 1" }
to = "out"
[out]
kind = "sink"
)";
        const std::string ckpt = TestFile("no-values.ckpt");
        ASSERT_EQ(RunFlow(model, {"--checkpoint-at", "10.5", "--checkpoint", ckpt}).status, 0);
        std::string bytes = slurp(ckpt);
        // Each entity's count of values (4 bytes) and its one value, which becomes a count of 0.
        std::string one(4, '\0'), none(4, '\0');
        one[0] = 1;
        const double tag = 12345.678;
        one.append(reinterpret_cast<const char*>(&tag), sizeof tag);
        std::size_t changed = 0;
        for (std::size_t at = bytes.find(one); at != std::string::npos; at = bytes.find(one, at)) {
            bytes.replace(at, one.size(), none);
            ++changed;
        }
        EXPECT_GE(changed, 3u) << kind;
        std::ofstream(ckpt, std::ios::binary) << WithFreshChecksum(bytes);
        const Result resumed = RunFlow(model, {"--resume", ckpt});
        EXPECT_EQ(resumed.status, 2) << kind;
        EXPECT_EQ(resumed.err, "rendova-flow: " + ckpt + ": the checkpoint's " + refusal + "\n");
    }
}

// Each source of randomness draws on its own: a sweep of the desk's service leaves the
// arrivals, the branch and the work as they were, replication by replication.  (Without a
// warm-up: its figures restart at the first event after its end, which the desk moves.)
TEST(Blocks, ASweepKeepsEachSourceOfRandomnessOnItsOwnNumbers)
{
    for (const std::string streams : {"standard", "mrg32k3a"}) {
        const json s =
            SummaryOf(RunFlow(everyKindModel, {"--replications", "4", "--warm-up", "0", "--sweep",
                                               "desk.duration.mean=0.9,0.7", "--set",
                                               "random.streams=" + streams, "--json", "-"}));
        const json& points = s.at("points");
        ASSERT_EQ(points.size(), 2u);
        for (const char* same : {"arrivals_created", "line_wait_mean", "work_busy_mean"})
            EXPECT_EQ(points[1].at("paired_difference").at(same).at("mean").get<double>(), 0.0)
                << same << " " << streams;
        EXPECT_LT(points[1].at("paired_difference").at("out_time_mean").at("mean").get<double>(),
                  0.0);
    }
}

// Shards of a sweep of a key inside a table inside a table, merged, give one process's JSON.
TEST(Blocks, ShardsOfABlockModelMergeIntoWhatOneProcessGives)
{
    const std::vector<std::string> run{
        "--replications", "4", "--length", "500", "--sweep", "work.duration.1.mean=1.9,1.5"};
    auto with = [&](std::vector<std::string> More) {
        std::vector<std::string> args = run;
        args.insert(args.end(), More.begin(), More.end());
        return args;
    };
    const std::string s1 = TestFile("shard-1.json"), s2 = TestFile("shard-2.json");
    const json one = SummaryOf(RunFlow(everyKindModel, with({"--json", "-"})));
    ASSERT_EQ(RunFlow(everyKindModel, with({"--shard", "1/2", "--json", s1})).status, 0);
    ASSERT_EQ(RunFlow(everyKindModel, with({"--shard", "2/2", "--json", s2})).status, 0);
    EXPECT_EQ(SummaryOf(RunFlow(everyKindModel, {"merge", "--json", "-", s2, s1})), one);
}

TEST(Blocks, APictureReadsEachBlocksState)
{
    FlowModel m("Shop", "minute");
    m.Source("arrivals").Gap(1.0).To("desk");
    m.Server("desk").Capacity(2).Duration(5.0).To("out");
    m.Sink("out");
    const auto model = std::make_shared<FlowModel>(m);
    (void)DescribeFlow(model); // completes it
    std::vector<ParameterValue> values;
    for (const Parameter& p : FlowParameters(*model))
        values.push_back(p.Type == ParameterType::Distribution
                             ? ParameterValue(p.DefaultDistribution)
                             : ParameterValue(p.Default));
    tFlowSimulation simulation(model, values, 60 * 1000000);
    simulation.RunUntil(4 * 1000000 + 1);
    const std::vector<BlockState> states = FlowStates(simulation);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1].Name, "desk");
    EXPECT_EQ(states[1].Kind, BlockKind::Server);
    EXPECT_EQ(states[1].Busy, 2);
    EXPECT_EQ(states[1].Capacity, 2);
    EXPECT_EQ(states[1].Waiting, 3); // arrived at 2, 3 and 4
    EXPECT_EQ(states[0].Routes, std::vector<std::size_t>{1});
    EXPECT_TRUE(states[2].Routes.empty());
}

} // namespace
