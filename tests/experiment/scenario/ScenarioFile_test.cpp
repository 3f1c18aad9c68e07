// Scenario files and overrides: what they set, how overrides combine with the file, the
// printed template, and every kind of refusal with its one-line message.

#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/ScenarioJson.h"
#include "model/DepotDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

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

DepotScenario fromFile(const std::string& File)
{
    return ScenarioReader::FromFile(DepotParameters(), File).Resolve().As<DepotScenario>();
}

} // namespace

// Failures show the scenario as its template.
void PrintTo(const DepotScenario& S, std::ostream* Out)
{
    *Out << ScenarioToml(S);
}

namespace {

// A distribution of Kind with no parameter set yet.
DurationDistribution of(DistributionKind Kind)
{
    DurationDistribution d;
    d.Kind = Kind;
    return d;
}

DurationDistribution uniform(double Low, double High)
{
    DurationDistribution d = of(DistributionKind::Uniform);
    d.Low = Low;
    d.High = High;
    return d;
}

TEST(ScenarioFile, NoFileAndAnEmptyFileGiveTheStandardDepot)
{
    EXPECT_EQ(ScenarioReader(DepotParameters()).Resolve().As<DepotScenario>(), DepotScenario{});
    EXPECT_EQ(resolve(""), DepotScenario{});
    EXPECT_EQ(resolve("# nothing\n[arrivals]\n[pits]\n"), DepotScenario{});
    EXPECT_EQ(ScenarioChanges(DepotScenario{}), "");
}

TEST(ScenarioFile, EveryKeySetsItsField)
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

TEST(ScenarioFile, OverridesComeAfterTheFileAndADistributionStartsAfresh)
{
    const std::string file = "[arrivals]\ndistribution = \"uniform\"\nlow_s = 100\nhigh_s = 900\n"
                             "[pits]\ncount = 2\n";
    EXPECT_EQ(resolve(file, {"pits.count=5", "pits.count=6"}).PitCount, 6);
    EXPECT_EQ(resolve(file, {"arrivals.high_s=1200.5"}).Arrivals, uniform(100, 1200.5));
    // A new distribution drops the file's parameters, in whichever order the overrides come.
    DurationDistribution gamma = of(DistributionKind::Gamma);
    gamma.Shape = 2;
    gamma.Scale = 350;
    EXPECT_EQ(
        resolve(file, {"arrivals.shape=2", "arrivals.distribution=gamma", "arrivals.scale_s=350"})
            .Arrivals,
        gamma);
    EXPECT_EQ(resolve(file, {"arrivals.distribution=\"exponential\""}).Arrivals,
              ExponentialSeconds(700));
    // Arrays and quoted strings are TOML values; a bare word is a string.
    EXPECT_EQ(resolve("", {"repair.distribution=linear", "repair.values_s=[1, 2]",
                           "repair.cum_prob=[0,1]"})
                  .Repair.Values,
              (std::vector<double>{1, 2}));
}

TEST(ScenarioFile, ThePrintedTemplateReadsBackToTheSameScenario)
{
    std::vector<DepotScenario> scenarios(9);
    scenarios[1].Arrivals = uniform(0.1, 1e9);
    scenarios[2].Repair = of(DistributionKind::Beta);
    scenarios[2].Repair.Shape1 = 0.3;
    scenarios[2].Repair.Shape2 = 2.75;
    scenarios[2].Repair.Low = 100;
    scenarios[2].Repair.High = 1900;
    scenarios[3].Repair = of(DistributionKind::Normal);
    scenarios[3].Repair.Mean = 1000.0 / 3.0; // needs all 17 digits
    scenarios[3].Repair.Sigma = 0.1;
    scenarios[4].Repair = of(DistributionKind::Erlang);
    scenarios[4].Repair.Phases = 500;
    scenarios[4].Repair.Mean = 1e-300;
    scenarios[5].Repair = of(DistributionKind::Linear);
    scenarios[5].Repair.Values = {0, 1.5, 1.5, 2e6};
    scenarios[5].Repair.CumProb = {0.25, 0.5, 0.75, 1};
    scenarios[6].PitCount = 1;
    scenarios[6].LegS = 0;
    scenarios[6].ShiftS = 123.456;
    scenarios[6].PreparationS = 1e9;
    scenarios[7].Arrivals = of(DistributionKind::Gamma);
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

TEST(ScenarioFile, RefusalsNameThePlaceAndTheCause)
{
    const std::string stillClock = "arrivals: fewer than 1 draw in 100 reaches half a time unit "
                                   "(0.00005 s), so the clock could stand still";
    const std::string longSet = "--set pits.count=" + std::string(69, '9') +
                                "…: pits.count must "
                                "be an integer from 1 to 8, got " +
                                std::string(80, '9') + "…";
    struct Case {
        std::string toml;
        std::vector<std::string> sets;
        std::string message;
    };
    const Case cases[] = {
        // TOML syntax, with line and column
        {"[arrivals\nmean_s = 1\n",
         {},
         "s.toml:1:10: Error while parsing table header: expected ']', saw '\\n'"},
        {"[arrivals]\nmean_s = 600\nmean_s = 700\n",
         {},
         "s.toml:3:10: Error while parsing key-value pair: cannot redefine existing integer "
         "'mean_s'"},
        // unknown names; a misspelt key is never ignored
        {"[arrival]\nmean_s = 600\n", {}, "s.toml:1:2: unknown table 'arrival'"},
        {"[arrivals]\nmean = 600\n", {}, "s.toml:2:1: unknown key 'arrivals.mean'"},
        {"[pits]\ncount = 5\n[pits.left]\nx = 1\n", {}, "s.toml:3:7: unknown key 'pits.left'"},
        {"pits = 5\n", {}, "s.toml:1:1: 'pits' must be a table"},
        {"", {"pit.count=5"}, "--set pit.count=5: unknown key 'pit.count'"},
        // type and range, with the key and the range
        {"[pits]\ncount = \"four\"\n",
         {},
         "s.toml:2:9: pits.count must be an integer from 1 to 8, got 'four'"},
        {"[pits]\ncount = 4.0\n",
         {},
         "s.toml:2:9: pits.count must be an integer from 1 to 8, got 4.0"},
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
        {"[repair_shop]\nbehaviour = 1\n",
         {},
         "s.toml:2:13: repair_shop.behaviour must be one of code, net, got 1"},
        {"[repair]\ndistribution = \"weibull\"\n",
         {},
         "s.toml:2:16: repair.distribution must be one of exponential, erlang, gamma, normal, "
         "uniform, beta, linear, got 'weibull'"},
        // missing and extra parameters
        {"[repair]\ndistribution = \"erlang\"\nmean_s = 900\n",
         {},
         "s.toml:2:16: the erlang distribution of repair needs repair.phases"},
        {"[arrivals]\nlow_s = 100\n",
         {},
         "s.toml:2:9: arrivals.low_s does not belong to the exponential distribution (its "
         "parameters: mean_s)"},
        {"",
         {"arrivals.distribution=uniform", "arrivals.low_s=1", "arrivals.high_s=2",
          "arrivals.mean_s=5"},
         "--set arrivals.mean_s=5: arrivals.mean_s does not belong to the uniform distribution "
         "(its parameters: low_s, high_s)"},
        // parameters the generator refuses, in its own words
        {"[repair]\ndistribution = \"gamma\"\nshape = 600\nscale_s = 2\n",
         {},
         "s.toml:2:16: repair: Gama.ResetPar : Shape > 500"},
        {"",
         {"arrivals.distribution=uniform", "arrivals.low_s=900", "arrivals.high_s=100"},
         "--set arrivals.distribution=uniform: arrivals: Uniform.ResetPar : High < Low"},
        // tables of the linear distribution
        {"[repair]\ndistribution = \"linear\"\nvalues_s = [1, 2, 3]\ncum_prob = [0, 0.5, 0.5]\n",
         {},
         "s.toml:4:12: repair.cum_prob must increase strictly"},
        {"[repair]\ndistribution = \"linear\"\nvalues_s = [1, 3, 2]\ncum_prob = [0, 0.5, 1]\n",
         {},
         "s.toml:3:12: repair.values_s must not decrease"},
        {"[repair]\ndistribution = \"linear\"\nvalues_s = [1, 2, 3]\ncum_prob = [0, 0.5, 0.9]\n",
         {},
         "s.toml:4:12: repair.cum_prob must end at 1"},
        {"[repair]\ndistribution = \"linear\"\nvalues_s = [1, 2]\ncum_prob = [0, 1.5]\n",
         {},
         "s.toml:4:12: repair.cum_prob must be an array of numbers from 0 to 1, got [ 0, 1.5 ]"},
        {"[repair]\ndistribution = \"linear\"\nvalues_s = [1, 2]\ncum_prob = [0, 0.5, 1]\n",
         {},
         "s.toml:4:12: repair.values_s and repair.cum_prob must have the same length"},
        {"[repair]\ndistribution = \"linear\"\nvalues_s = [1, \"x\"]\ncum_prob = [0, 1]\n",
         {},
         "s.toml:3:12: repair.values_s must be an array of numbers from 0 to 1e9, got [ 1, 'x' ]"},
        // gaps between arrivals that could never move the clock
        {"", {"arrivals.mean_s=1e-9"}, "--set arrivals.mean_s=1e-9: " + stillClock},
        {"[arrivals]\ndistribution = \"uniform\"\nlow_s = 0\nhigh_s = 0\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"linear\"\nvalues_s = [0, 0]\ncum_prob = [0, 1]\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"erlang\"\nphases = 500\nmean_s = 1e-6\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"gamma\"\nshape = 1e-300\nscale_s = 1e9\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"normal\"\nmean_s = 1e-9\nsigma_s = 0\n",
         {},
         "s.toml:2:16: " + stillClock},
        // what a message repeats stays on one line and short
        {"[pits]\ncount = \"\"\"\nfour\nfive\"\"\"\n",
         {},
         "s.toml:2:9: pits.count must be an integer from 1 to 8, got '''four\\nfive'''"},
        {"", {"pits.count=" + std::string(1000, '9')}, longSet},
        // the form of an override, kept on one line
        {"", {"pits.count"}, "--set pits.count: expected KEY=VALUE"},
        {"", {"=5"}, "--set =5: expected KEY=VALUE"},
        {"", {"pits.count=[1"}, "--set pits.count=[1: the value is not a TOML value"},
        {"", {"pits.count=4\nx=3"}, "--set pits.count=4\\nx=3: the value must be one TOML value"},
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
}

TEST(ScenarioFile, FilesAreReadWholeOrRefused)
{
    const std::string path = ::testing::TempDir() + "scenario-file.toml";
    std::ofstream(path) << "[pits]\ncount = 6\n";
    EXPECT_EQ(fromFile(path).PitCount, 6);
    EXPECT_EQ(fromFile(""), DepotScenario{});
    try {
        (void)fromFile(::testing::TempDir());
        ADD_FAILURE() << "a directory was read";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(e.what(), ::testing::TempDir() + ": cannot read the scenario: Is a directory");
    }
    EXPECT_THROW((void)fromFile(path + ".missing"), ScenarioError);
    // A device or a FIFO is refused without being read (a FIFO would wait for a writer).
    const std::string fifo = ::testing::TempDir() + "scenario-fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {std::string("/dev/zero"), fifo})
        try {
            (void)fromFile(special);
            ADD_FAILURE() << special << " was read";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.what(), special + ": cannot read the scenario: not a regular file (a FIFO, "
                                          "a device or a socket)");
        }
    std::filesystem::remove(fifo);
}

} // namespace
