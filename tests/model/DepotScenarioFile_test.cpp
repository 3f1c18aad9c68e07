// The depot's scenario keys as the engine reads them: what each sets in DepotScenario, the
// standard depot as the template, and the depot's ranges and units in the refusals.

#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/ScenarioJson.h"
#include "model/DepotDescription.h"

#include "ToolRuns.h"

#include <gtest/gtest.h>

namespace {

// The depot's scenario as a file and as the summary's line of changes.
std::string ScenarioToml(const DepotScenario& S)
{
    return ScenarioToml(Scenario::Of(DepotParameters(), S), DepotDescription().ScenarioTitle,
                        DepotDescription().ScenarioNote);
}

std::string ScenarioChanges(const DepotScenario& S)
{
    return ScenarioChanges(Scenario::Of(DepotParameters(), S));
}

DepotScenario resolve(const std::string& Toml, const std::vector<std::string>& Sets = {})
{
    std::vector<ScenarioOverride> overrides;
    for (const std::string& s : Sets)
        overrides.push_back({s});
    return ScenarioReader(DepotParameters(), Toml, "s.toml").Resolve(overrides).As<DepotScenario>();
}

} // namespace

// Failures show the scenario as its template.
void PrintTo(const DepotScenario& S, std::ostream* Out)
{
    *Out << ScenarioToml(S);
}

namespace {

TEST(DepotScenarioFile, NoFileAndAnEmptyFileGiveTheStandardDepot)
{
    EXPECT_EQ(ScenarioReader(DepotParameters()).Resolve().As<DepotScenario>(), DepotScenario{});
    EXPECT_EQ(resolve(""), DepotScenario{});
    EXPECT_EQ(resolve("# nothing\n[arrivals]\n[pits]\n"), DepotScenario{});
    EXPECT_EQ(ScenarioChanges(DepotScenario{}), "");
}

TEST(DepotScenarioFile, EveryKeySetsItsField)
{
    const DepotScenario s = resolve(R"(
[arrivals]
distribution = "erlang"
phases = 3
mean_s = 650.5
[preparation]
duration_s = 0
[repair]
distribution = "linear"
values_s = [600, 900, 1500]
cum_prob = [0.0, 0.5, 1]
[moves]
leg_s = 30
[table]
shift_s = 7.5
[pits]
count = 8
)");
    EXPECT_EQ(s.Arrivals.Kind, DistributionKind::Erlang);
    EXPECT_EQ(s.Arrivals.Phases, 3);
    EXPECT_EQ(s.Arrivals.Mean, 650.5);
    EXPECT_EQ(s.PreparationS, 0.0);
    EXPECT_EQ(s.Repair.Kind, DistributionKind::Linear);
    EXPECT_EQ(s.Repair.Values, (std::vector<double>{600, 900, 1500}));
    EXPECT_EQ(s.Repair.CumProb, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(s.LegS, 30.0);
    EXPECT_EQ(s.ShiftS, 7.5);
    EXPECT_EQ(s.PitCount, 8);
    // An exponential without its mean keeps the standard one of its table.
    EXPECT_EQ(resolve("[repair]\ndistribution = \"exponential\"\n").Repair.Mean, 1000.0);
}

TEST(DepotScenarioFile, ThePrintedTemplateReadsBackToTheSameScenario)
{
    std::vector<DepotScenario> scenarios(9);
    scenarios[1].Arrivals = Uniform(0.1, 1e9);
    scenarios[2].Repair = DistributionOf(DistributionKind::Beta);
    scenarios[2].Repair.Shape1 = 0.3;
    scenarios[2].Repair.Shape2 = 2.75;
    scenarios[2].Repair.Low = 100;
    scenarios[2].Repair.High = 1900;
    scenarios[3].Repair = DistributionOf(DistributionKind::Normal);
    scenarios[3].Repair.Mean = 1000.0 / 3.0; // needs all 17 digits
    scenarios[3].Repair.Sigma = 0.1;
    scenarios[4].Repair = DistributionOf(DistributionKind::Erlang);
    scenarios[4].Repair.Phases = 500;
    scenarios[4].Repair.Mean = 1e-300;
    scenarios[5].Repair = DistributionOf(DistributionKind::Linear);
    scenarios[5].Repair.Values = {0, 1.5, 1.5, 2e6};
    scenarios[5].Repair.CumProb = {0.25, 0.5, 0.75, 1};
    scenarios[6].PitCount = 1;
    scenarios[6].LegS = 0;
    scenarios[6].ShiftS = 123.456;
    scenarios[6].PreparationS = 1e9;
    scenarios[7].Arrivals = DistributionOf(DistributionKind::Gamma);
    scenarios[7].Arrivals.Shape = 500;
    scenarios[7].Arrivals.Scale = 1.0 / 7.0;
    scenarios[8].RepairShop = RepairShopBehaviour::Net;
    for (const DepotScenario& s : scenarios) {
        const std::string toml = ScenarioToml(s);
        SCOPED_TRACE(toml);
        EXPECT_EQ(resolve(toml), s);
    }
    const std::string standard = ScenarioToml(DepotScenario{});
    EXPECT_NE(standard.find("[arrivals]\ndistribution = \"exponential\"\nmean_s = 700\n"),
              std::string::npos);
    EXPECT_NE(standard.find("[pits]\ncount = 4\n"), std::string::npos);
    // The repair shop's behaviour shows in the template always, in the JSON and the
    // changes only when not "code".
    EXPECT_NE(standard.find("\n[repair_shop]\nbehaviour = \"code\"\n"), std::string::npos);
    EXPECT_FALSE(
        ScenarioJson(Scenario::Of(DepotParameters(), DepotScenario{})).contains("repair_shop"));
    EXPECT_TRUE(
        ScenarioJson(Scenario::Of(DepotParameters(), scenarios[8])).contains("repair_shop"));
    EXPECT_EQ(ScenarioChanges(scenarios[8]), "repair_shop.behaviour = \"net\"");
    EXPECT_EQ(ScenarioChanges(scenarios[6]),
              "preparation.duration_s = 1000000000, moves.leg_s = 0, table.shift_s = 123.456, "
              "pits.count = 1");
}

TEST(DepotScenarioFile, TheDepotsRangesAndUnitsNameTheRefusals)
{
    const std::string stillClock = "arrivals: fewer than 1 draw in 100 reaches half a time unit "
                                   "(0.00005 s), so the clock could stand still";
    struct Case {
        std::string toml;
        std::vector<std::string> sets;
        std::string message;
    };
    const Case cases[] = {
        {"",
         {"pits.count=9"},
         "--set pits.count=9: pits.count must be an integer from 1 to 8, got 9"},
        {"",
         {"pits.count=0"},
         "--set pits.count=0: pits.count must be an integer from 1 to 8, got 0"},
        {"[moves]\nleg_s = -1\n",
         {},
         "s.toml:2:9: moves.leg_s must be a number from 0 to 1e9, got -1"},
        {"",
         {"table.shift_s=inf"},
         "--set table.shift_s=inf: table.shift_s must be a number from 0 to 1e9, got inf"},
        {"",
         {"arrivals.mean_s=0"},
         "--set arrivals.mean_s=0: arrivals.mean_s must be a number > 0 and at most 1e9, got 0"},
        {"",
         {"preparation.duration_s=fast"},
         "--set preparation.duration_s=fast: preparation.duration_s must be a number from 0 to "
         "1e9, got fast"},
        {"",
         {"repair_shop.behaviour=python"},
         "--set repair_shop.behaviour=python: repair_shop.behaviour must be one of code, net, "
         "got python"},
        {"[arrivals]\nlow_s = 100\n",
         {},
         "s.toml:2:9: arrivals.low_s does not belong to the exponential distribution (its "
         "parameters: mean_s)"},
        {"[repair]\ndistribution = \"erlang\"\nmean_s = 900\n",
         {},
         "s.toml:2:16: the erlang distribution of repair needs repair.phases"},
        // only the gaps between arrivals must move the clock
        {"", {"arrivals.mean_s=1e-9"}, "--set arrivals.mean_s=1e-9: " + stillClock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            (void)resolve(c.toml, c.sets);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(resolve("", {"repair.mean_s=1e-9"}).Repair.Mean, 1e-9);
}

} // namespace
