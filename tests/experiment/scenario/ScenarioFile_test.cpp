// Scenario files and overrides, for the engine's own model: what they set, how overrides
// combine with the file, the printed template, and every kind of refusal with its one-line
// message.

#include "CounterModel.h"

#include "experiment/scenario/ScenarioFile.h"

#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using counter::CounterSettings;

const ParameterList& parameters()
{
    static const ParameterList list = WithEngineParameters(counter::Description().Parameters);
    return list;
}

CounterSettings resolve(const std::string& Toml, const std::vector<std::string>& Sets = {})
{
    std::vector<ScenarioOverride> overrides;
    for (const std::string& s : Sets)
        overrides.push_back({s});
    return ScenarioReader(parameters(), Toml, "s.toml").Resolve(overrides).As<CounterSettings>();
}

CounterSettings fromFile(const std::string& File)
{
    return ScenarioReader::FromFile(parameters(), File).Resolve().As<CounterSettings>();
}

std::string toml(const CounterSettings& S)
{
    const ModelDescription& model = counter::Description();
    return ScenarioToml(Scenario::Of(parameters(), S), model.ScenarioTitle, model.ScenarioNote);
}

} // namespace

namespace counter {

bool operator==(const CounterSettings& A, const CounterSettings& B)
{
    return A.Arrivals == B.Arrivals && A.ServiceTime == B.ServiceTime && A.Servers == B.Servers &&
           A.Order == B.Order && A.Extra == B.Extra;
}

// Failures show the settings as their template.
void PrintTo(const CounterSettings& S, std::ostream* Out)
{
    *Out << toml(S);
}

} // namespace counter

namespace {

TEST(ScenarioFile, NoFileAndAnEmptyFileGiveTheDefaults)
{
    EXPECT_EQ(ScenarioReader(parameters()).Resolve().As<CounterSettings>(), CounterSettings{});
    EXPECT_EQ(resolve(""), CounterSettings{});
    EXPECT_EQ(resolve("# nothing\n[arrivals]\n[service]\n"), CounterSettings{});
    EXPECT_EQ(ScenarioChanges(Scenario::Of(parameters(), CounterSettings{})), "");
}

TEST(ScenarioFile, EveryKeySetsItsField)
{
    const CounterSettings s = resolve(R"(
[arrivals]
distribution = "erlang"
phases = 3
mean = 6.5
[service]
time = 0.5
servers = 4
order = "lifo"
extra = [1, 2.5]
)");
    EXPECT_EQ(s.Arrivals.Kind, DistributionKind::Erlang);
    EXPECT_EQ(s.Arrivals.Phases, 3);
    EXPECT_EQ(s.Arrivals.Mean, 6.5);
    EXPECT_EQ(s.ServiceTime, 0.5);
    EXPECT_EQ(s.Servers, 4);
    EXPECT_EQ(s.Order, "lifo");
    EXPECT_EQ(s.Extra, (std::vector<double>{1, 2.5}));
    // An exponential without its mean keeps the default one of its table.
    EXPECT_EQ(resolve("[arrivals]\ndistribution = \"exponential\"\n").Arrivals.Mean, 5.0);
}

TEST(ScenarioFile, OverridesComeAfterTheFileAndADistributionStartsAfresh)
{
    const std::string file = "[arrivals]\ndistribution = \"uniform\"\nlow = 1\nhigh = 9\n"
                             "[service]\nservers = 2\n";
    EXPECT_EQ(resolve(file, {"service.servers=3", "service.servers=4"}).Servers, 4);
    EXPECT_EQ(resolve(file, {"arrivals.high=12.5"}).Arrivals, Uniform(1, 12.5));
    // A new distribution drops the file's parameters, in whichever order the overrides come.
    Distribution gamma = DistributionOf(DistributionKind::Gamma);
    gamma.Shape = 2;
    gamma.Scale = 3.5;
    EXPECT_EQ(
        resolve(file, {"arrivals.shape=2", "arrivals.distribution=gamma", "arrivals.scale=3.5"})
            .Arrivals,
        gamma);
    EXPECT_EQ(resolve(file, {"arrivals.distribution=\"exponential\""}).Arrivals, Exponential(5));
    // Arrays and quoted strings are TOML values; a bare word is a string.
    EXPECT_EQ(resolve("", {"service.extra=[1, 2]"}).Extra, (std::vector<double>{1, 2}));
    EXPECT_EQ(resolve("", {"service.order=\"lifo\""}).Order, "lifo");
    EXPECT_EQ(resolve("", {"service.order=lifo"}).Order, "lifo");
}

TEST(ScenarioFile, ThePrintedTemplateReadsBackToTheSameScenario)
{
    std::vector<CounterSettings> scenarios(8);
    scenarios[1].Arrivals = Uniform(0.1, 1e6);
    scenarios[2].Arrivals = DistributionOf(DistributionKind::Beta);
    scenarios[2].Arrivals.Shape1 = 0.3;
    scenarios[2].Arrivals.Shape2 = 2.75;
    scenarios[2].Arrivals.Low = 1;
    scenarios[2].Arrivals.High = 19;
    scenarios[3].Arrivals = DistributionOf(DistributionKind::Normal);
    scenarios[3].Arrivals.Mean = 10.0 / 3.0; // needs all 17 digits
    scenarios[3].Arrivals.Sigma = 0.1;
    scenarios[4].Arrivals = DistributionOf(DistributionKind::Erlang);
    scenarios[4].Arrivals.Phases = 500;
    scenarios[4].Arrivals.Mean = 7;
    scenarios[5].Arrivals = DistributionOf(DistributionKind::Linear);
    scenarios[5].Arrivals.Values = {0, 1.5, 1.5, 2e5};
    scenarios[5].Arrivals.CumProb = {0.25, 0.5, 0.75, 1};
    scenarios[6].Servers = 1;
    scenarios[6].ServiceTime = 1.0 / 3.0;
    scenarios[6].Order = "lifo";
    scenarios[6].Extra = {0, 1e-300, 10};
    scenarios[7].Arrivals = DistributionOf(DistributionKind::Gamma);
    scenarios[7].Arrivals.Shape = 500;
    scenarios[7].Arrivals.Scale = 1.0 / 7.0;
    for (const CounterSettings& s : scenarios) {
        const std::string text = toml(s);
        SCOPED_TRACE(text);
        EXPECT_EQ(resolve(text), s);
    }
    EXPECT_NE(toml({}).find("[arrivals]\ndistribution = \"exponential\"\nmean = 5\n"),
              std::string::npos);
    // The engine's quiet key shows in the template always, in the changes only when set.
    EXPECT_NE(toml({}).find("\n[random]\nstreams = \"standard\"\n"), std::string::npos);
    EXPECT_EQ(ScenarioChanges(Scenario::Of(parameters(), scenarios[6])),
              "service.time = 0.3333333333333333, service.servers = 1, service.order = \"lifo\", "
              "service.extra = [0, 1e-300, 10]");
}

TEST(ScenarioFile, RefusalsNameThePlaceAndTheCause)
{
    const std::string stillClock = "arrivals: fewer than 1 draw in 100 reaches half a time unit "
                                   "(0.005), so the clock could stand still";
    const std::string longSet = "--set service.servers=" + std::string(64, '9') +
                                "…: service.servers must be an integer from 1 to 4, got " +
                                std::string(80, '9') + "…";
    struct Case {
        std::string toml;
        std::vector<std::string> sets;
        std::string message;
    };
    const Case cases[] = {
        // TOML syntax, with line and column
        {"[arrivals\nmean = 1\n",
         {},
         "s.toml:1:10: Error while parsing table header: expected ']', saw '\\n'"},
        {"[arrivals]\nmean = 6\nmean = 7\n",
         {},
         "s.toml:3:8: Error while parsing key-value pair: cannot redefine existing integer "
         "'mean'"},
        // unknown names; a misspelt key is never ignored
        {"[arrival]\nmean = 6\n", {}, "s.toml:1:2: unknown table 'arrival'"},
        {"[arrivals]\nmean_s = 6\n", {}, "s.toml:2:1: unknown key 'arrivals.mean_s'"},
        {"[service]\nservers = 2\n[service.left]\nx = 1\n",
         {},
         "s.toml:3:10: unknown key 'service.left'"},
        {"service = 5\n", {}, "s.toml:1:1: 'service' must be a table"},
        {"", {"servic.servers=2"}, "--set servic.servers=2: unknown key 'servic.servers'"},
        // type and range, with the key and the range
        {"[service]\nservers = \"four\"\n",
         {},
         "s.toml:2:11: service.servers must be an integer from 1 to 4, got 'four'"},
        {"[service]\nservers = 4.0\n",
         {},
         "s.toml:2:11: service.servers must be an integer from 1 to 4, got 4.0"},
        {"",
         {"service.servers=9"},
         "--set service.servers=9: service.servers must be an integer from 1 to 4, got 9"},
        {"",
         {"service.servers=0"},
         "--set service.servers=0: service.servers must be an integer from 1 to 4, got 0"},
        {"[service]\ntime = -1\n",
         {},
         "s.toml:2:8: service.time must be a number > 0 and at most 100, got -1"},
        {"",
         {"service.time=inf"},
         "--set service.time=inf: service.time must be a number > 0 and at most 100, got inf"},
        {"",
         {"arrivals.mean=0"},
         "--set arrivals.mean=0: arrivals.mean must be a number > 0 and at most 1e6, got 0"},
        {"",
         {"service.time=fast"},
         "--set service.time=fast: service.time must be a number > 0 and at most 100, got fast"},
        {"",
         {"service.order=random"},
         "--set service.order=random: service.order must be one of fifo, lifo, got random"},
        {"[service]\norder = 1\n",
         {},
         "s.toml:2:9: service.order must be one of fifo, lifo, got 1"},
        {"",
         {"service.extra=[0,11]"},
         "--set service.extra=[0,11]: service.extra must be an array of numbers from 0 to 10, "
         "got [0,11]"},
        {"[arrivals]\ndistribution = \"weibull\"\n",
         {},
         "s.toml:2:16: arrivals.distribution must be one of exponential, erlang, gamma, normal, "
         "uniform, beta, linear, got 'weibull'"},
        // missing and extra parameters
        {"[arrivals]\ndistribution = \"erlang\"\nmean = 9\n",
         {},
         "s.toml:2:16: the erlang distribution of arrivals needs arrivals.phases"},
        {"[arrivals]\nlow = 1\n",
         {},
         "s.toml:2:7: arrivals.low does not belong to the exponential distribution (its "
         "parameters: mean)"},
        {"",
         {"arrivals.distribution=uniform", "arrivals.low=1", "arrivals.high=2", "arrivals.mean=5"},
         "--set arrivals.mean=5: arrivals.mean does not belong to the uniform distribution "
         "(its parameters: low, high)"},
        // parameters the generator refuses, in its own words
        {"[arrivals]\ndistribution = \"gamma\"\nshape = 600\nscale = 2\n",
         {},
         "s.toml:2:16: arrivals: Gama.ResetPar : Shape > 500"},
        {"",
         {"arrivals.distribution=uniform", "arrivals.low=900", "arrivals.high=100"},
         "--set arrivals.distribution=uniform: arrivals: Uniform.ResetPar : High < Low"},
        // tables of the linear distribution
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [1, 2, 3]\ncum_prob = [0, 0.5, 0.5]\n",
         {},
         "s.toml:4:12: arrivals.cum_prob must increase strictly"},
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [1, 3, 2]\ncum_prob = [0, 0.5, 1]\n",
         {},
         "s.toml:3:10: arrivals.values must not decrease"},
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [1, 2, 3]\ncum_prob = [0, 0.5, 0.9]\n",
         {},
         "s.toml:4:12: arrivals.cum_prob must end at 1"},
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [1, 2]\ncum_prob = [0, 1.5]\n",
         {},
         "s.toml:4:12: arrivals.cum_prob must be an array of numbers from 0 to 1, got [ 0, 1.5 ]"},
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [1, 2]\ncum_prob = [0, 0.5, 1]\n",
         {},
         "s.toml:4:12: arrivals.values and arrivals.cum_prob must have the same length"},
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [1, \"x\"]\ncum_prob = [0, 1]\n",
         {},
         "s.toml:3:10: arrivals.values must be an array of numbers from 0 to 1e6, got [ 1, 'x' ]"},
        // gaps between arrivals that could never move the clock
        {"", {"arrivals.mean=1e-9"}, "--set arrivals.mean=1e-9: " + stillClock},
        {"[arrivals]\ndistribution = \"uniform\"\nlow = 0\nhigh = 0\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"linear\"\nvalues = [0, 0]\ncum_prob = [0, 1]\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"erlang\"\nphases = 500\nmean = 1e-6\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"gamma\"\nshape = 1e-300\nscale = 1e6\n",
         {},
         "s.toml:2:16: " + stillClock},
        {"[arrivals]\ndistribution = \"normal\"\nmean = 1e-9\nsigma = 0\n",
         {},
         "s.toml:2:16: " + stillClock},
        // what a message repeats stays on one line and short
        {"[service]\nservers = \"\"\"\nfour\nfive\"\"\"\n",
         {},
         "s.toml:2:11: service.servers must be an integer from 1 to 4, got '''four\\nfive'''"},
        {"", {"service.servers=" + std::string(1000, '9')}, longSet},
        // the form of an override, kept on one line
        {"", {"service.servers"}, "--set service.servers: expected KEY=VALUE"},
        {"", {"=5"}, "--set =5: expected KEY=VALUE"},
        {"", {"service.servers=[1"}, "--set service.servers=[1: the value is not a TOML value"},
        {"",
         {"service.servers=4\nx=3"},
         "--set service.servers=4\\nx=3: the value must be one TOML value"},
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
    std::ofstream(path) << "[service]\nservers = 3\n";
    EXPECT_EQ(fromFile(path).Servers, 3);
    EXPECT_EQ(fromFile(""), CounterSettings{});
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

// Keys of more than two parts: a distribution whose table lies inside a table
// (desk.duration) and numbers in a table inside a table (desk.set.size), written as inline
// tables, as tables of their own or as dotted keys, set, printed and read back.
TEST(ScenarioFile, KeysInTablesInsideTables)
{
    Parameter size = NumberParameter("desk.set.size", 1.0, {0.0, false, 10.0}, "", "a size");
    Parameter servers = IntegerParameter("desk.servers", 1, {1, false, 9}, "servers");
    Parameter duration = DistributionParameter("desk.duration", Exponential(2.0), "", "a time");
    const ParameterList list = WithEngineParameters({servers, duration, size});
    auto read = [&](const std::string& Toml, const std::vector<ScenarioOverride>& Sets = {}) {
        return ScenarioReader(list, Toml, "n.toml").Resolve(Sets);
    };
    Distribution uniform;
    uniform.Kind = DistributionKind::Uniform;
    uniform.Low = 1.0;
    uniform.High = 3.0;
    for (const std::string& toml :
         {std::string("[desk]\nduration = { distribution = \"uniform\", low = 1, high = 3 }\n"
                      "set = { size = 4 }\n"),
          std::string("[desk.duration]\ndistribution = \"uniform\"\nlow = 1\nhigh = 3\n"
                      "[desk.set]\nsize = 4\n"),
          std::string("[desk]\nduration.distribution = \"uniform\"\nduration.low = 1\n"
                      "duration.high = 3\nset.size = 4\n")}) {
        const Scenario s = read(toml);
        EXPECT_EQ(s.Distribution("desk.duration"), uniform) << toml;
        EXPECT_EQ(s.Number("desk.set.size"), 4.0) << toml;
        EXPECT_EQ(ScenarioReader(list, ScenarioToml(s, "T", "n"), "p.toml").Resolve(), s);
    }
    EXPECT_EQ(ScenarioToml(read(""), "T", "n"),
              "# T: every key with the value in effect; n.\n# Distributions: exponential, "
              "erlang, gamma, normal, uniform, beta, linear.\n\n[desk]\nservers = 1\n"
              "duration.distribution = \"exponential\"\nduration.mean = 2\nset.size = 1\n\n"
              "[random]\nstreams = \"standard\"\n");
    const Scenario set =
        read("[desk]\nduration = { mean = 5 }\n", {{"desk.duration.mean=3"}, {"desk.set.size=2"}});
    EXPECT_EQ(set.Distribution("desk.duration"), Exponential(3.0));
    EXPECT_EQ(set.Number("desk.set.size"), 2.0);
    for (const auto& [toml, error] : std::vector<std::pair<std::string, std::string>>{
             {"[desk]\nset = { sise = 4 }\n", "n.toml:2:9: unknown key 'desk.set.sise'"},
             {"[desk.duration]\nmeen = 4\n", "n.toml:2:1: unknown key 'desk.duration.meen'"},
             {"[desk]\nservers = { a = 1 }\n",
              "n.toml:2:11: desk.servers must be an integer from 1 to 9, got { a = 1 }"},
             {"[desk]\nduration = 3\n", "n.toml:2:1: unknown key 'desk.duration'"},
             {"[desk]\nduration = { mean = 0 }\n",
              "n.toml:2:21: desk.duration.mean must be a number > 0 and at most 1e9, got 0"}}) {
        try {
            (void)read(toml);
            ADD_FAILURE() << toml << " was read";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.what(), error) << toml;
        }
    }
}

} // namespace
