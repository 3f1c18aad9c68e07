/*
 * Turns scenarios and questions into JSON objects of tables and back. Writing walks the entries or
 * the question's fields and nests them by table. Reading does no checking of types or ranges
 * itself: it flattens the JSON into KEY=VALUE overrides and hands them to a ScenarioReader without
 * a file, so JSON meets the same rules as --set and absent keys keep their defaults.
 */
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
        // Splits at the first dot: "desk.kind" goes to tables["desk"]["kind"]. The ordered JSON
        // type keeps the order of insertion, so tables and keys come out in the template's order.
        const auto dot = key.find('.');
        tables[key.substr(0, dot)][key.substr(dot + 1)] = ScenarioValueJson(value);
    }
    return tables;
}

namespace {

// Value as TOML text: JSON's numbers and arrays of numbers are TOML's, its strings written
// as TOML writes them; anything else is refused as a TOML value of the wrong type.
std::string tomlText(const Json& Value)
{
    // The quotes TomlValue puts round a string keep its type: the string "5" stays a string and is
    // not read back as the integer 5.
    return Value.is_string() ? TomlValue(Value.get<std::string>()) : Value.dump();
}

// Each value of an object of tables (of Depth levels of keys) as an override KEY=VALUE.
void addOverrides(std::vector<ScenarioOverride>& Overrides, const std::string& Key,
                  const Json& Keys, int Depth, const std::string& Place)
{
    // Checked again at each level of the recursion. An empty object passes and adds no override.
    if (!Keys.is_object())
        throw ScenarioError(Place + ": \"" + Printable(Key) + "\" must be an object of keys");
    for (const auto& [key, value] : Keys.items()) {
        const std::string full = Key + "." + key;
        // With Depth 2, {"pit_wait": {"above": ...}} under "service_levels" recurses once and
        // yields "service_levels.pit_wait.above=...". Place fills the override's Option, so a
        // later refusal names the JSON's origin instead of --set.
        if (Depth > 1)
            addOverrides(Overrides, full, value, Depth - 1, Place);
        else
            Overrides.push_back({full + "=" + tomlText(value), Place});
    }
}

} // namespace

Scenario ScenarioFromJson(ParameterList Parameters, const Json& Tables, const std::string& Place)
{
    if (!Tables.is_object())
        throw ScenarioError(Place + ": the scenario must be an object of tables");
    std::vector<ScenarioOverride> overrides;
    for (const auto& [table, keys] : Tables.items())
        addOverrides(overrides, table, keys, 1, Place);
    return ScenarioReader(std::move(Parameters)).Resolve(overrides);
}

Json QuestionJson(const Question& Q)
{
    Json tables = Json::object();
    // Indifference or confidence alone is enough for the table, which then has no expression.
    if (Q.Objective || Q.Indifference || Q.Confidence) {
        Json objective = Json::object();
        if (const auto& o = Q.Objective) {
            objective[o->Goal == Direction::Minimise ? "minimise" : "maximise"] = o->Expression;
            if (!o->Caption.empty())
                objective["caption"] = o->Caption;
            if (!o->Unit.empty())
                objective["unit"] = o->Unit;
        }
        if (Q.Indifference)
            objective["indifference"] = *Q.Indifference;
        if (Q.Confidence)
            objective["confidence"] = *Q.Confidence;
        tables[ObjectiveTable] = objective;
    }
    for (const ServiceLevel& l : Q.ServiceLevels) {
        Json& level = tables[ServiceLevelsTable][l.Figure];
        // Without this a level with neither field would stay null, which addOverrides refuses as
        // no object.
        level = Json::object();
        if (!l.Above.empty())
            level["above"] = l.Above;
        if (!l.Percentiles.empty())
            level["percentiles"] = l.Percentiles;
    }
    return tables;
}

Question QuestionFromJson(ParameterList Parameters, const Json& Tables, const std::string& Place)
{
    if (!Tables.is_object())
        throw ScenarioError(Place + ": the question must be an object of tables");
    std::vector<ScenarioOverride> overrides;
    for (const auto& [table, keys] : Tables.items()) {
        // Refused here because ResolveQuestion leaves overrides of parameters to Resolve, which is
        // not called on this path.
        if (table != ObjectiveTable && table != ServiceLevelsTable)
            throw ScenarioError(Place + ": \"" + Printable(table) +
                                "\" is no table of the question (" + ObjectiveTable + ", " +
                                ServiceLevelsTable + ")");
        addOverrides(overrides, table, keys, table == ObjectiveTable ? 1 : 2, Place);
    }
    return ScenarioReader(std::move(Parameters)).ResolveQuestion(overrides);
}
