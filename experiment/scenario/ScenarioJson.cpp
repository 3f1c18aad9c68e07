#include "experiment/scenario/ScenarioJson.h"

#include "experiment/files/Text.h"

using Json = nlohmann::ordered_json;

Json ScenarioValueJson(const ScenarioValue& Value)
{
    return std::visit([](const auto& v) { return Json(v); }, Value);
}

Json ScenarioJson(const Scenario& Scenario)
{
    Json tables = Json::object();
    for (const auto& [key, value] : ScenarioEntries(Scenario)) {
        const auto dot = key.find('.');
        tables[key.substr(0, dot)][key.substr(dot + 1)] = ScenarioValueJson(value);
    }
    return tables;
}

Scenario ScenarioFromJson(ParameterList Parameters, const Json& Tables, const std::string& Place)
{
    if (!Tables.is_object())
        throw ScenarioError(Place + ": the scenario must be an object of tables");
    // Each value as an override KEY=VALUE: JSON's numbers, strings and arrays of numbers
    // are written as TOML writes them, and everything else is refused as a TOML value of
    // the wrong type.
    std::vector<ScenarioOverride> overrides;
    for (const auto& [table, keys] : Tables.items()) {
        if (!keys.is_object())
            throw ScenarioError(Place + ": \"" + Printable(table) + "\" must be an object of keys");
        for (const auto& [key, value] : keys.items())
            overrides.push_back({table + "." + key + "=" + value.dump(), Place});
    }
    return ScenarioReader(std::move(Parameters)).Resolve(overrides);
}
