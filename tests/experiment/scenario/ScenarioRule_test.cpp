// A parameter's rule over other keys: checked once every key is read, from a file, --set
// and --sweep alike, and refused with the place where the last of its keys was given.

#include "experiment/model/Scenario.h"
#include "experiment/scenario/ScenarioFile.h"

#include <gtest/gtest.h>

namespace {

// queue.rate must stay below queue.servers x queue.speed; queue.note plays no part.
ParameterList queueParameters()
{
    Parameter rate = NumberParameter("queue.rate", 1.0, {0.0, true, 100.0}, "", "");
    rate.RuleKeys = {"queue.servers", "queue.speed"};
    rate.Rule = [](const Scenario& S) {
        return S.Number("queue.rate") <
                       static_cast<double>(S.Integer("queue.servers")) * S.Number("queue.speed")
                   ? std::string()
                   : std::string("must be below queue.servers x queue.speed");
    };
    return WithEngineParameters({
        IntegerParameter("queue.servers", 2, {1.0, false, 10.0}, ""),
        rate,
        NumberParameter("queue.speed", 1.0, {0.0, true, 100.0}, "", ""),
        NumberParameter("queue.note", 0.0, {0.0, false, 100.0}, "", ""),
    });
}

// What resolving refuses, "" for nothing.
std::string refusalOf(const ScenarioReader& Reader, const std::vector<ScenarioOverride>& Overrides)
{
    try {
        (void)Reader.Resolve(Overrides);
    } catch (const ScenarioError& e) {
        return e.what();
    }
    return "";
}

struct RuleCase {
    const char* File;
    std::vector<ScenarioOverride> Overrides;
    const char* Refusal; // "" for none
};

TEST(ScenarioRule, IsCheckedOnceEveryKeyIsReadAndNamesWhereTheLastKeyCameFrom)
{
    const ParameterList parameters = queueParameters();
    const std::string broken = "queue.rate must be below queue.servers x queue.speed";
    const RuleCase cases[] = {
        {"", {}, ""},
        // A key outside the rule moves nothing.
        {"", {{"queue.servers=1"}, {"queue.note=3"}}, "--set queue.servers=1: "},
        {"", {{"queue.servers=1"}, {"queue.speed=2"}}, ""},
        {"", {{"queue.speed=0.4", "--sweep"}}, "--sweep queue.speed=0.4: "},
        {"",
         {{"queue.rate=3"}, {"queue.servers=1"}, {"queue.servers=2"}},
         "--set queue.servers=2: "},
        // From a file: the first of the rule's keys the file sets.
        {"[queue]\nnote = 1\nspeed = 0.5\n", {}, "s.toml:3:9: "},
        {"[queue]\nservers = 1\nrate = 1\n", {}, "s.toml:3:8: "},
        {"[queue]\nservers = 1\n", {{"queue.note=2"}}, "s.toml:2:11: "},
        {"[queue]\nservers = 1\n", {{"queue.speed=2"}}, ""},
    };
    for (const RuleCase& c : cases) {
        const std::string expected = *c.Refusal ? c.Refusal + broken : "";
        EXPECT_EQ(refusalOf(ScenarioReader(parameters, c.File, "s.toml"), c.Overrides), expected)
            << c.File << " with " << c.Overrides.size() << " overrides";
    }
    // Defaults that break a rule leave no key to name: the scenario as a whole.
    Parameter neverRight = NumberParameter("queue.rate", 1.0, {0.0, true, 100.0}, "", "");
    neverRight.Rule = [](const Scenario&) { return std::string("is never right"); };
    EXPECT_EQ(refusalOf(ScenarioReader(WithEngineParameters({neverRight})), {}),
              "the scenario: queue.rate is never right");
}

} // namespace
