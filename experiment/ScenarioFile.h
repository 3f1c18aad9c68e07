#pragma once

#include "model/Scenario.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The scenario's text forms: TOML files, KEY=VALUE overrides (--set, --sweep) and the
// printed template.  Keys are dotted, "table.key" (arrivals.mean_s, pits.count); every key
// is optional and defaults to the standard depot.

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
    // No file: the standard depot.
    ScenarioReader() = default;
    // Text of a scenario file called Name in messages.  Raises ScenarioError for a TOML
    // syntax error, an unknown table or key, or a key that is not a value.
    ScenarioReader(std::string_view Text, const std::string& Name);

    // Reads File (empty: no file); raises ScenarioError also when it cannot be read.
    [[nodiscard]] static ScenarioReader FromFile(const std::string& File);

    // The scenario of the file with Overrides (VALUE a TOML value, or a bare word for a
    // string) applied after it, later ones over earlier ones.  An override of TABLE.distribution
    // drops the file's parameters of that distribution, so that the new one starts afresh whatever
    // the order of the overrides.  Raises ScenarioError when anything is wrong: the
    // override's form, an unknown key, a value of the wrong type or outside its range, a
    // distribution with a missing or extra parameter, or one its generator refuses.
    [[nodiscard]] DepotScenario Resolve(const std::vector<ScenarioOverride>& Overrides = {}) const;

    // A value as read, with where it came from.
    struct Entry {
        // "FILE:LINE:COLUMN" or "--set KEY=VALUE".
        std::string Place;
        std::variant<std::int64_t, double, std::string, bool, std::vector<double>, std::monostate>
            Value;
        // The value as written, for messages.
        std::string Text;
        // For an override: true.
        bool Override = false;
    };

private:
    std::string name;
    // By dotted key.
    std::map<std::string, Entry> entries;
};

// Which keys a scenario is written with: Every key (the printed template), or as Written
// in summaries, reports and JSON, where repair_shop.behaviour appears only when it is not
// "code", so that those read as they did before the key existed.
enum class ScenarioKeys : std::uint8_t {
    Written,
    Every,
};

// The keys of Scenario with their values, in the order the template prints them: the
// parameters of the distributions in use only.  Numbers of seconds are doubles, counts
// integers.
using ScenarioValue = std::variant<std::int64_t, double, std::string, std::vector<double>>;
[[nodiscard]] std::vector<std::pair<std::string, ScenarioValue>>
ScenarioEntries(const DepotScenario& Scenario, ScenarioKeys Keys = ScenarioKeys::Written);

// A value as TOML writes it; numbers in the shortest form that reads back the same.
[[nodiscard]] std::string TomlValue(const ScenarioValue& Value);

// The keys whose values differ from the standard depot's, as "key = value" joined by
// ", ", leaving out the keys in Except; empty for the standard depot.
[[nodiscard]] std::string ScenarioChanges(const DepotScenario& Scenario,
                                          const std::vector<std::string>& Except = {});

// The whole scenario as a TOML file that reads back to the same value.
[[nodiscard]] std::string ScenarioToml(const DepotScenario& Scenario,
                                       ScenarioKeys Keys = ScenarioKeys::Written);

// Whether Key ("table.key") is a key of the scenario.
[[nodiscard]] bool IsScenarioKey(std::string_view Key);
