// Parameters bound to a settings struct: every type of binding from the struct's defaults to
// its members and back, a bad value of each refused in one line, a rule written on the
// struct, and the scenario stored and loaded as a checkpoint keeps it.

#include "experiment/model/Bindings.h"
#include "experiment/scenario/ScenarioFile.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

enum class Mode : std::uint8_t { Fast, Careful };

// Every kind of member a model binds, at its defaults.
struct Settings {
    double Rate = 1.5;
    std::int32_t Servers = 3;
    std::int64_t Budget = 10'000'000'000;
    std::string Colour = "red";
    Mode Way = Mode::Careful;
    std::vector<double> Steps = {1, 2};
    Distribution Gaps = Exponential(4.0);
    // Bound by hand: the scenario gives minutes, the model keeps seconds.
    double DelayS = 120.0;

    bool operator==(const Settings&) const = default;
};

const ModelDescription& model()
{
    static const ModelDescription description = [] {
        ModelDescription d;
        Bindings<Settings> bind(d);
        auto rate = bind.Number("a.rate", &Settings::Rate, "the rate")
                        .Unit("per hour")
                        .Range({0.0, true, 10.0});
        const ParameterHandle servers = bind.Integer("a.servers", &Settings::Servers, "servers");
        bind.Integer("a.budget", &Settings::Budget, "the budget").Range({0, false, 1e12});
        bind.Text("b.colour", &Settings::Colour, {"red", "green"}, "the colour");
        bind.Choice("b.way", &Settings::Way, {{"fast", Mode::Fast}, {"careful", Mode::Careful}},
                    "the way")
            .Quiet();
        bind.Array("b.steps", &Settings::Steps, "the steps").Range({0.0, false, 5.0});
        bind.Distribution("gaps", &Settings::Gaps, "the gaps").Times("_h", 100.0);
        bind.Bind(
            NumberParameter("b.delay_min", 2.0, {0.0, false, 60.0}, "min", "the delay"),
            [](Settings& S, const ParameterValue& V) {
                S.DelayS = 60.0 * std::get<double>(std::get<ScenarioValue>(V));
            },
            [](const Settings& S) {
                return ParameterValue(std::in_place_index<0>, S.DelayS / 60.0);
            });
        rate.Rule(
            [](const Settings& S) {
                return S.Rate * S.Servers < 20.0 ? std::string() : std::string("is too high");
            },
            {servers});
        return d;
    }();
    return description;
}

const ParameterList& parameters()
{
    static const ParameterList list = WithEngineParameters(model().Parameters);
    return list;
}

Scenario read(const std::string& Toml, const std::vector<std::string>& Sets = {})
{
    std::vector<ScenarioOverride> overrides;
    for (const std::string& s : Sets)
        overrides.push_back({s});
    return ScenarioReader(parameters(), Toml, "b.toml").Resolve(overrides);
}

TEST(Bindings, TheDefaultsAreTheMembersInitialisers)
{
    const Scenario defaults(parameters());
    EXPECT_EQ(defaults.As<Settings>(), Settings{});
    EXPECT_EQ(ScenarioToml(defaults, "Bound", "for a test"),
              "# Bound: every key with the value in effect; for a test.\n"
              "# Distributions: exponential, erlang, gamma, normal, uniform, beta, linear.\n"
              "\n[a]\nrate = 1.5\nservers = 3\nbudget = 10000000000\n"
              "\n[b]\ncolour = \"red\"\nway = \"careful\"\nsteps = [1, 2]\ndelay_min = 2\n"
              "\n[gaps]\ndistribution = \"exponential\"\nmean_h = 4\n"
              "\n[random]\nstreams = \"standard\"\n");
    const Parameter& rate = model().Parameters.front();
    EXPECT_EQ(rate.Unit, "per hour");
    EXPECT_EQ(rate.Help, "the rate");
    EXPECT_TRUE(rate.Range.LowOpen);
    EXPECT_EQ(rate.RuleKeys, std::vector<std::string>{"a.servers"});
    // A member of 32 bits takes at most its range.
    EXPECT_EQ(model().Parameters[1].Range.High, 2147483647.0);
}

TEST(Bindings, EveryTypeGoesFromTheScenarioToItsMemberAndBack)
{
    const Scenario s = read("[a]\nrate = 2\nservers = 4\nbudget = 123456789012\n"
                            "[b]\ncolour = \"green\"\nway = \"fast\"\nsteps = [0.5]\n"
                            "delay_min = 1.5\n[gaps]\ndistribution = \"uniform\"\nlow_h = 1\n"
                            "high_h = 3\n");
    Settings expected;
    expected.Rate = 2.0;
    expected.Servers = 4;
    expected.Budget = 123456789012;
    expected.Colour = "green";
    expected.Way = Mode::Fast;
    expected.Steps = {0.5};
    expected.Gaps.Kind = DistributionKind::Uniform;
    expected.Gaps.Mean = 0.0;
    expected.Gaps.Low = 1.0;
    expected.Gaps.High = 3.0;
    expected.DelayS = 90.0;
    const Settings settings = s.As<Settings>();
    EXPECT_EQ(settings, expected);
    // Back: the scenario of the settings is the scenario, and its text reads back to it.
    EXPECT_EQ(Scenario::Of(parameters(), settings), s);
    EXPECT_EQ(ScenarioReader(parameters(), ScenarioToml(s, "Bound", "again"), "printed")
                  .Resolve()
                  .As<Settings>(),
              expected);
    EXPECT_EQ(ScenarioChanges(s), "a.rate = 2, a.servers = 4, a.budget = 123456789012, "
                                  "b.colour = \"green\", b.way = \"fast\", b.steps = [0.5], "
                                  "gaps.distribution = \"uniform\", gaps.low_h = 1, "
                                  "gaps.high_h = 3, b.delay_min = 1.5");
    // A quiet choice at its default is left out of the changes.
    EXPECT_EQ(ScenarioChanges(read("", {"a.rate=3"})), "a.rate = 3");
}

TEST(Bindings, ABadValueOfEveryTypeIsRefusedInOneLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a.rate=0", "--set a.rate=0: a.rate must be a number > 0 and at most 10, got 0"},
        {"a.servers=2147483648",
         "--set a.servers=2147483648: a.servers must be an integer from 0 to 2147483647, got "
         "2147483648"},
        {"a.budget=-1", "--set a.budget=-1: a.budget must be an integer from 0 to 1e12, got -1"},
        {"b.colour=blue", "--set b.colour=blue: b.colour must be one of red, green, got blue"},
        {"b.way=slow", "--set b.way=slow: b.way must be one of fast, careful, got slow"},
        {"b.steps=[1,6]",
         "--set b.steps=[1,6]: b.steps must be an array of numbers from 0 to 5, got [1,6]"},
        {"gaps.mean_h=200",
         "--set gaps.mean_h=200: gaps.mean_h must be a number > 0 and at most 100, got 200"},
        {"b.delay_min=61",
         "--set b.delay_min=61: b.delay_min must be a number from 0 to 60, got 61"},
        // the rule, on the settings, names where the last of its keys came from
        {"a.servers=14", "--set a.servers=14: a.rate is too high"},
    };
    for (const auto& [set, message] : cases) {
        SCOPED_TRACE(set);
        try {
            (void)read("", {set});
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(Bindings, DeclarationsAMemberCannotHoldAreRefused)
{
    ModelDescription d;
    Bindings<Settings> bind(d);
    EXPECT_THROW(bind.Integer("a.servers", &Settings::Servers, "servers").Range({0, false, 3e9}),
                 std::invalid_argument);
    EXPECT_NO_THROW(bind.Integer("a.budget", &Settings::Budget, "budget").Range({0, false, 3e9}));
    EXPECT_THROW(bind.Choice("b.way", &Settings::Way, {{"fast", Mode::Fast}}, "the way"),
                 std::invalid_argument);
}

TEST(Bindings, SettingsOfAnotherTypeAreRefused)
{
    struct Other {
        double Rate = 0.0;
    };
    EXPECT_THROW((void)Scenario(parameters()).As<Other>(), std::invalid_argument);
    EXPECT_THROW((void)Scenario::Of(parameters(), Other{}), std::invalid_argument);
}

// The bytes StoreScenario writes for S.
std::string stored(const Scenario& S)
{
    std::stringbuf bytes(std::ios_base::out);
    tKVLStream stream;
    stream.OpenForSaving(bytes);
    StoreScenario(stream, S);
    stream.Close();
    return std::move(bytes).str();
}

StoredScenario loaded(const std::string& Bytes)
{
    std::stringbuf bytes(Bytes, std::ios_base::in);
    tKVLStream stream;
    stream.OpenForLoading(bytes);
    return LoadStoredScenario(stream);
}

TEST(Bindings, AStoredScenarioLoadsBackWholeOrIsRefused)
{
    const Scenario s = read("[a]\nservers = 1\n[b]\ncolour = \"green\"\nsteps = []\n"
                            "[gaps]\ndistribution = \"linear\"\nvalues_h = [1, 2, 3]\n"
                            "cum_prob = [0, 0.5, 1]\n",
                            {"random.streams=mrg32k3a"});
    const std::string bytes = stored(s);
    EXPECT_EQ(ScenarioOfStored(parameters(), loaded(bytes)), s);
    EXPECT_EQ(ScenarioOfStored(parameters(), loaded(bytes)).As<Settings>(), s.As<Settings>());
    // A text longer than the stream's strings goes in pieces.
    Scenario longText(parameters());
    longText.Set(longText.IndexOf("b.colour"), ScenarioValue(std::string(1000, 'x')));
    EXPECT_EQ(ScenarioOfStored(parameters(), loaded(stored(longText))), longText);

    // Another model's parameters, or another order or type, are refused by name.
    StoredScenario fewer = loaded(bytes);
    fewer.pop_back();
    StoredScenario renamed = loaded(bytes);
    renamed[1].first = "a.serverz";
    StoredScenario retyped = loaded(bytes);
    retyped[0].second = ScenarioValue(std::int64_t{2});
    const std::pair<StoredScenario, std::string> cases[] = {
        {fewer, "the checkpoint's scenario has 8 keys, not the model's 9"},
        {renamed, "the checkpoint's scenario has the key 'a.serverz' where the model has "
                  "'a.servers'"},
        {retyped, "the checkpoint's scenario holds a.rate of another type"},
    };
    for (const auto& [values, message] : cases) {
        try {
            (void)ScenarioOfStored(parameters(), values);
            ADD_FAILURE() << message;
        } catch (const EKarvel& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // Cut short, the stream says where.
    EXPECT_THROW((void)loaded(bytes.substr(0, bytes.size() - 3)), ETrace);
    // Values out of range are stored as they are; the checked text form refuses them.
    Scenario high(parameters());
    high.Set(high.IndexOf("a.rate"), ScenarioValue(11.0));
    const Scenario back = ScenarioOfStored(parameters(), loaded(stored(high)));
    try {
        (void)CheckedScenario(back, "the stored scenario");
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the stored scenario:5:8: a.rate must be a number > 0 and at most 10, got 11");
    }
}

} // namespace
