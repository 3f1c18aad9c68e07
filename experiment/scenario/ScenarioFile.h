#pragma once

#include "experiment/model/Question.h"
#include "experiment/model/Scenario.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The scenario's text forms: TOML files, KEY=VALUE overrides (--set, --sweep) and the
// printed template.  Keys are dotted, "table.key"; every key is optional and defaults to
// its parameter's default.  What the keys are, their types and ranges come from the
// model's parameters (experiment/model/Parameter.h).

// A refused scenario.  what() is one line that names the place (FILE:LINE:COLUMN, the
// file, or the override "--set KEY=VALUE") and the cause.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One KEY=VALUE override, with the option that gave it (named in messages).
struct ScenarioOverride {
    std::string Assignment;
    std::string Option = "--set";
};

// A scenario file, read and checked for its shape once, to be resolved with overrides.
class ScenarioReader {
public:
    // No file: every parameter at its default.
    explicit ScenarioReader(ParameterList Parameters);
    // Which tables and keys of a file ("model", "desk.kind") are not the scenario's but
    // another reader's, in a file that holds a scenario beside other things (a model file).
    using KeyFilter = std::function<bool(std::string_view Key)>;

    // Text of a scenario file called Name in messages; the tables and keys Others names are
    // left out.  Raises ScenarioError for a TOML syntax error, an unknown table or key, or a
    // key that is not a value.
    ScenarioReader(ParameterList Parameters, std::string_view Text, const std::string& Name,
                   const KeyFilter& Others = {});

    // Reads File (empty: no file); raises ScenarioError also when it cannot be read (a
    // directory, a FIFO, a device, more than ScenarioFileLimit bytes).
    [[nodiscard]] static ScenarioReader FromFile(ParameterList Parameters, const std::string& File);

    // The scenario of the file with Overrides (VALUE a TOML value, or a bare word for a
    // string) applied after it, later ones over earlier ones.  An override of
    // TABLE.distribution drops the file's parameters of that distribution, so that the new
    // one starts afresh whatever the order of the overrides.  Raises ScenarioError when
    // anything is wrong: the override's form, an unknown key, a value of the wrong type or
    // outside its range, a distribution with a missing or extra parameter, one its
    // generator refuses, or one whose draws could not move the clock.
    [[nodiscard]] Scenario Resolve(const std::vector<ScenarioOverride>& Overrides = {}) const;

    // The question of the file's [objective] and [service_levels] tables with Overrides of
    // their keys ("objective.minimise", "service_levels.FIGURE.above") applied after it; the
    // overrides of parameters are left to Resolve, which leaves these to this.  Raises
    // ScenarioError for a key the tables do not have, a value of the wrong type or outside
    // its range, or an objective both minimised and maximised.  Service levels come in the
    // order of their figures' names, which are checked against the model later.
    [[nodiscard]] Question
    ResolveQuestion(const std::vector<ScenarioOverride>& Overrides = {}) const;

    // A value as read, with where it came from.
    struct Entry {
        // "FILE:LINE:COLUMN" or "--set KEY=VALUE".
        std::string Place;
        std::variant<std::int64_t, double, std::string, bool, std::vector<double>, std::monostate>
            Value;
        // The value as written, for messages.
        std::string Text;
    };

private:
    ParameterList parameters;
    std::string name;
    // By dotted key.
    std::map<std::string, Entry> entries;
    // The question's keys, by dotted key ("service_levels.pit_wait.above").
    std::map<std::string, Entry> questionEntries;
};

// Every key of Scenario with its value, in the order the template prints them: the
// parameters of the distributions in use only.  Numbers of a Number are doubles, of an
// Integer integers.  Without Quiet, a quiet parameter at its default is left out.
[[nodiscard]] std::vector<std::pair<std::string, ScenarioValue>>
ScenarioEntries(const Scenario& Scenario, bool Quiet = false);

// A value as TOML writes it; numbers in the shortest form that reads back the same.
[[nodiscard]] std::string TomlValue(const ScenarioValue& Value);

// The keys whose values differ from the defaults, as "key = value" joined by ", ",
// leaving out the keys in Except; empty for a scenario at its defaults.
[[nodiscard]] std::string ScenarioChanges(const Scenario& Scenario,
                                          const std::vector<std::string>& Except = {});

// The whole scenario as a TOML file that reads back to the same value: a comment line
// "# TITLE: every key with the value in effect; NOTE." (and the families of
// distributions, when the model has one), then every key, each table once where its first
// key is.
[[nodiscard]] std::string ScenarioToml(const Scenario& Scenario, std::string_view Title,
                                       std::string_view Note);

// Scenario checked as a file of it would be, for values that come from elsewhere (a
// checkpoint): written as TOML and read back by a ScenarioReader, whose refusals name Name,
// then compared.  Raises ScenarioError when a value is refused or does not read back the same
// (a distribution with a parameter its family does not take).
[[nodiscard]] Scenario CheckedScenario(const Scenario& Scenario, const std::string& Name);

// The families a distribution's table may name, in the order the template lists them.
[[nodiscard]] std::vector<DistributionKind> DistributionFamilies();

// The keys of Table's parameters for a distribution of Kind, without the table ("mean_s"
// for a time with the table's suffix _s), in the order the template prints them.
[[nodiscard]] std::vector<std::string> DistributionKeys(const Parameter& Table,
                                                        DistributionKind Kind);

// What a value of Key ("table.key", also a key of a distribution's table) must be, in the
// words of a refusal: "an integer from 1 to 8", "one of fifo, lifo"; empty for a key of
// none of the parameters.
[[nodiscard]] std::string ExpectedValue(const std::vector<Parameter>& Parameters,
                                        std::string_view Key);

// Whether Key ("table.key") is a key of the parameters.  Keys of the question's tables are
// not, unless the model has a table of that name.
[[nodiscard]] bool IsScenarioKey(const std::vector<Parameter>& Parameters, std::string_view Key);

// Whether Key ("objective.minimise", "service_levels.pit_wait.above") is one of the
// question's keys for a model of Parameters.
[[nodiscard]] bool IsQuestionKey(const std::vector<Parameter>& Parameters, std::string_view Key);

// The question's tables as a scenario file writes them (nothing for an empty question), to
// follow the scenario's TOML.
[[nodiscard]] std::string QuestionToml(const Question& Question);
