#include "experiment/scenario/ScenarioFile.h"

#include "experiment/files/InputFile.h"
#include "experiment/files/Text.h"
#include "persistence/Exceptions.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <type_traits>

namespace {

// ---- The families of distributions and their keys -------------------------------------

// What a family's parameter may be.
enum class Nature : std::uint8_t {
    PositiveTime,  // > 0, at most the largest time
    Time,          // 0 to the largest time
    Phases,        // an integer from 1 to 500
    PositiveShape, // > 0
    Times,         // an array of times
    Probabilities, // an array of numbers from 0 to 1
};

using Member = std::variant<double Distribution::*, std::int32_t Distribution::*,
                            std::vector<double> Distribution::*>;

struct FamilyParameter {
    std::string_view Base; // the key without the time suffix
    Nature Kind;
    Member Field;
};

constexpr FamilyParameter meanP{"mean", Nature::PositiveTime, &Distribution::Mean};
constexpr FamilyParameter phasesP{"phases", Nature::Phases, &Distribution::Phases};
constexpr FamilyParameter shapeP{"shape", Nature::PositiveShape, &Distribution::Shape};
constexpr FamilyParameter scaleP{"scale", Nature::PositiveTime, &Distribution::Scale};
constexpr FamilyParameter sigmaP{"sigma", Nature::Time, &Distribution::Sigma};
constexpr FamilyParameter shape1P{"shape1", Nature::PositiveShape, &Distribution::Shape1};
constexpr FamilyParameter shape2P{"shape2", Nature::PositiveShape, &Distribution::Shape2};
constexpr FamilyParameter lowP{"low", Nature::Time, &Distribution::Low};
constexpr FamilyParameter highP{"high", Nature::Time, &Distribution::High};
constexpr FamilyParameter valuesP{"values", Nature::Times, &Distribution::Values};
constexpr FamilyParameter cumProbP{"cum_prob", Nature::Probabilities, &Distribution::CumProb};

constexpr std::array<FamilyParameter, 11> familyParameters{
    meanP, phasesP, shapeP, scaleP, sigmaP, shape1P, shape2P, lowP, highP, valuesP, cumProbP};

struct Family {
    DistributionKind Kind;
    // Its parameters, in the order the template prints them.
    std::vector<FamilyParameter> Parameters;
};

const std::vector<Family>& families()
{
    static const std::vector<Family> all = {
        {DistributionKind::Exponential, {meanP}},
        {DistributionKind::Erlang, {phasesP, meanP}},
        {DistributionKind::Gamma, {shapeP, scaleP}},
        {DistributionKind::Normal, {meanP, sigmaP}},
        {DistributionKind::Uniform, {lowP, highP}},
        {DistributionKind::Beta, {shape1P, shape2P, lowP, highP}},
        {DistributionKind::Linear, {valuesP, cumProbP}},
    };
    return all;
}

const Family& familyOf(DistributionKind Kind)
{
    for (const Family& f : families())
        if (f.Kind == Kind)
            return f;
    return families().front();
}

bool isTime(Nature N)
{
    return N == Nature::PositiveTime || N == Nature::Time || N == Nature::Times;
}

// The key of a family's parameter within its table: mean_s for a time with suffix _s.
std::string keyOf(const FamilyParameter& P, const Parameter& Table)
{
    return std::string(P.Base) + (isTime(P.Kind) ? Table.TimeSuffix : std::string());
}

std::string joined(const std::vector<std::string>& Names)
{
    std::string text;
    for (const std::string& n : Names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string allFamilyNames()
{
    std::vector<std::string> names;
    for (const Family& f : families())
        names.emplace_back(DistributionName(f.Kind));
    return joined(names);
}

// ---- Ranges ----------------------------------------------------------------------------

// The shortest text that reads back to V; whole numbers below 10^15 without an exponent.
std::string shortest(double V)
{
    return ShortestNumber(V);
}

// V in the shortest decimal form without an exponent: 0.00005.
std::string decimal(double V)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, V, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

// A bound as a reader writes it: 0, 8, 500, 99.9999, 1e9, 2147483647 (a whole number from a
// million on in the shorter of its two forms).
std::string boundText(double V)
{
    const bool whole = V == std::trunc(V);
    if (std::fabs(V) < 1e6 && (whole || std::fabs(V) >= 1e-3))
        return shortest(V);
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, V, std::chars_format::scientific);
    std::string s(text, result.ptr);
    // 1e+09 -> 1e9
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string exponent = s.substr(e + 1);
        const bool negative = exponent.front() == '-';
        exponent.erase(0, exponent.find_first_not_of("+-"));
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        s = s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
    }
    if (whole && std::fabs(V) < 1e15 && shortest(V).size() < s.size())
        return shortest(V);
    return s;
}

constexpr double largest = std::numeric_limits<double>::max();

std::string rangeText(ParameterType Type, const Bounds& R)
{
    const std::string low = boundText(R.Low);
    const std::string high = boundText(R.High);
    switch (Type) {
    case ParameterType::Integer:
        return "an integer from " + low + " to " + high;
    case ParameterType::Array:
        return "an array of numbers from " + low + " to " + high;
    default:
        if (R.LowOpen)
            return R.High == largest ? "a number > " + low
                                     : "a number > " + low + " and at most " + high;
        return R.High == largest ? "a number of " + low + " or more"
                                 : "a number from " + low + " to " + high;
    }
}

// The type and range of a family's parameter in Table.
std::pair<ParameterType, Bounds> natureOf(Nature N, const Parameter& Table)
{
    switch (N) {
    case Nature::PositiveTime:
        return {ParameterType::Number, {0.0, true, Table.MaxTime}};
    case Nature::Time:
        return {ParameterType::Number, {0.0, false, Table.MaxTime}};
    case Nature::Phases:
        return {ParameterType::Integer, {1.0, false, 500.0}};
    case Nature::PositiveShape:
        return {ParameterType::Number, {0.0, true, largest}};
    case Nature::Times:
        return {ParameterType::Array, {0.0, false, Table.MaxTime}};
    case Nature::Probabilities:
        return {ParameterType::Array, {0.0, false, 1.0}};
    }
    return {ParameterType::Number, {}};
}

// ---- Keys ------------------------------------------------------------------------------

std::string_view tableOf(std::string_view Key)
{
    return Key.substr(0, Key.find('.'));
}

std::string_view nameIn(std::string_view Key)
{
    const auto dot = Key.find('.');
    return dot == std::string_view::npos ? std::string_view() : Key.substr(dot + 1);
}

// What a key names: a parameter, or a key inside a distribution's table.
struct KeyOf {
    const Parameter* Owner = nullptr;
    // Inside a distribution's table: "distribution" (null) or one of its family's keys.
    bool InTable = false;
    const FamilyParameter* Family = nullptr;
};

KeyOf findKey(const std::vector<Parameter>& Parameters, std::string_view Full)
{
    for (const Parameter& p : Parameters) {
        if (p.Type != ParameterType::Distribution) {
            if (p.Key == Full)
                return {&p};
            continue;
        }
        // A distribution's keys are those of its table, the parameter's key: "arrivals"
        // (arrivals.mean_s) or a table inside a table, "desk.duration" (desk.duration.mean).
        if (Full.size() <= p.Key.size() + 1 || !Full.starts_with(p.Key) ||
            Full[p.Key.size()] != '.')
            continue;
        const std::string_view name = Full.substr(p.Key.size() + 1);
        if (name == "distribution")
            return {&p, true, nullptr};
        for (const FamilyParameter& f : familyParameters)
            if (keyOf(f, p) == name)
                return {&p, true, &f};
    }
    return {};
}

bool isTable(const std::vector<Parameter>& Parameters, std::string_view Name)
{
    return std::any_of(Parameters.begin(), Parameters.end(),
                       [&](const Parameter& p) { return tableOf(p.Key) == Name; });
}

// Whether Path ("desk.set") is a table inside a table that holds keys of parameters.
bool isInnerTable(const std::vector<Parameter>& Parameters, std::string_view Path)
{
    return std::any_of(Parameters.begin(), Parameters.end(), [&](const Parameter& p) {
        return p.Key.size() > Path.size() && p.Key.starts_with(Path) && p.Key[Path.size()] == '.';
    });
}

// ---- Messages --------------------------------------------------------------------------

[[noreturn]] void refuse(const std::string& Place, const std::string& Cause)
{
    throw ScenarioError(Place + ": " + Cause);
}

std::string quoted(std::string_view Name)
{
    std::string text(1, '\'');
    text += Printable(Name);
    text += '\'';
    return text;
}

// ---- Reading values --------------------------------------------------------------------

using Entry = ScenarioReader::Entry;
using Entries = std::map<std::string, Entry>;

std::string placeIn(const std::string& Name, const toml::source_region& Source)
{
    return Name + ":" + std::to_string(Source.begin.line) + ":" +
           std::to_string(Source.begin.column);
}

Entry entryOf(const toml::node& Node, std::string Place)
{
    Entry e;
    e.Place = std::move(Place);
    std::ostringstream text;
    Node.visit([&text](const auto& N) { text << N; });
    e.Text = Printable(text.str());
    if (const auto* i = Node.as_integer())
        e.Value = i->get();
    else if (const auto* f = Node.as_floating_point())
        e.Value = f->get();
    else if (const auto* s = Node.as_string())
        e.Value = s->get();
    else if (const auto* b = Node.as_boolean())
        e.Value = b->get();
    else if (const auto* a = Node.as_array()) {
        std::vector<double> numbers;
        bool allNumbers = true;
        for (const toml::node& element : *a) {
            if (const auto* i = element.as_integer())
                numbers.push_back(static_cast<double>(i->get()));
            else if (const auto* f = element.as_floating_point())
                numbers.push_back(f->get());
            else
                allNumbers = false;
        }
        if (allNumbers)
            e.Value = std::move(numbers);
        else
            e.Value = std::monostate{};
    } else {
        e.Value = std::monostate{};
    }
    return e;
}

bool inRange(double V, const Bounds& R)
{
    return std::isfinite(V) && (R.LowOpen ? V > R.Low : V >= R.Low) && V <= R.High;
}

[[noreturn]] void refuseValue(const std::string& Key, const Entry& E, const std::string& Expected)
{
    refuse(E.Place, Key + " must be " + Expected + ", got " + E.Text);
}

double numberOf(const std::string& Key, const Entry& E, const Bounds& R)
{
    double v = 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&E.Value))
        v = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&E.Value))
        v = *d;
    else
        refuseValue(Key, E, rangeText(ParameterType::Number, R));
    if (!inRange(v, R))
        refuseValue(Key, E, rangeText(ParameterType::Number, R));
    return v;
}

std::int64_t integerOf(const std::string& Key, const Entry& E, const Bounds& R)
{
    const auto* i = std::get_if<std::int64_t>(&E.Value);
    if (!i || !inRange(static_cast<double>(*i), R))
        refuseValue(Key, E, rangeText(ParameterType::Integer, R));
    return *i;
}

std::vector<double> numbersOf(const std::string& Key, const Entry& E, const Bounds& R)
{
    const auto* a = std::get_if<std::vector<double>>(&E.Value);
    if (!a || !std::all_of(a->begin(), a->end(), [&](double v) { return inRange(v, R); }))
        refuseValue(Key, E, rangeText(ParameterType::Array, R));
    return *a;
}

std::string textOf(const std::string& Key, const Entry& E, const std::vector<std::string>& Choices)
{
    const auto* s = std::get_if<std::string>(&E.Value);
    if (!s || std::find(Choices.begin(), Choices.end(), *s) == Choices.end())
        refuse(E.Place, Key + " must be one of " + joined(Choices) + ", got " + E.Text);
    return *s;
}

const Entry* find(const Entries& All, const std::string& Key)
{
    const auto it = All.find(Key);
    return it == All.end() ? nullptr : &it->second;
}

void checkLinear(const std::string& Table, const Parameter& P, const Distribution& D,
                 const Entries& All)
{
    const std::string values = Table + "." + keyOf(valuesP, P);
    const std::string cum = Table + "." + keyOf(cumProbP, P);
    const std::string& place = All.at(cum).Place;
    if (D.Values.size() != D.CumProb.size())
        refuse(place, values + " and " + cum + " must have the same length");
    if (D.CumProb.size() < 2)
        refuse(place, cum + " must have at least 2 entries");
    for (std::size_t j = 1; j < D.CumProb.size(); ++j) {
        if (!(D.CumProb[j] > D.CumProb[j - 1]))
            refuse(place, cum + " must increase strictly");
        if (D.Values[j] < D.Values[j - 1])
            refuse(All.at(values).Place, values + " must not decrease");
    }
    if (D.CumProb.back() != 1.0)
        refuse(place, cum + " must end at 1");
}

// The smallest share of a gap distribution's draws that must move the clock.
constexpr double advancingShare = 0.01;

Distribution distributionOf(const Entries& All, const Parameter& P, const std::string& FileName)
{
    const std::string& table = P.Key;
    const std::string kindKey = table + ".distribution";
    const Entry* kindEntry = find(All, kindKey);
    // Only the fields of the distribution in use are set, so equal distributions compare
    // equal.
    Distribution d = P.DefaultDistribution;
    if (kindEntry) {
        const auto* name = std::get_if<std::string>(&kindEntry->Value);
        const auto& all = families();
        const auto it = std::find_if(all.begin(), all.end(), [&](const Family& f) {
            return name && DistributionName(f.Kind) == *name;
        });
        if (it == all.end())
            refuse(kindEntry->Place,
                   kindKey + " must be one of " + allFamilyNames() + ", got " + kindEntry->Text);
        if (it->Kind != P.DefaultDistribution.Kind) {
            d = Distribution{};
            d.Kind = it->Kind;
        }
    }
    const Family& family = familyOf(d.Kind);
    std::vector<std::string> keys;
    for (const FamilyParameter& f : family.Parameters)
        keys.push_back(keyOf(f, P));
    const std::string prefix = table + ".";

    std::string place = kindEntry ? kindEntry->Place : FileName;
    for (auto it = All.lower_bound(prefix); it != All.end() && it->first.starts_with(prefix);
         ++it) {
        const std::string name = it->first.substr(prefix.size());
        if (name == "distribution")
            continue;
        if (!kindEntry && place == FileName)
            place = it->second.Place;
        if (std::find(keys.begin(), keys.end(), name) == keys.end())
            refuse(it->second.Place, it->first + " does not belong to the " +
                                         std::string(DistributionName(family.Kind)) +
                                         " distribution (its parameters: " + joined(keys) + ")");
    }
    for (const FamilyParameter& f : family.Parameters) {
        const std::string key = prefix + keyOf(f, P);
        const Entry* e = find(All, key);
        if (!e) {
            if (d.Kind == P.DefaultDistribution.Kind)
                continue; // the default's value
            refuse(place, "the " + std::string(DistributionName(family.Kind)) +
                              " distribution of " + table + " needs " + key);
        }
        const Bounds bounds = natureOf(f.Kind, P).second;
        std::visit(
            [&](auto Field) {
                using F = decltype(Field);
                if constexpr (std::is_same_v<F, double Distribution::*>)
                    d.*Field = numberOf(key, *e, bounds);
                else if constexpr (std::is_same_v<F, std::int32_t Distribution::*>)
                    d.*Field = static_cast<std::int32_t>(integerOf(key, *e, bounds));
                else
                    d.*Field = numbersOf(key, *e, bounds);
            },
            f.Field);
    }
    if (d.Kind == DistributionKind::Linear)
        checkLinear(table, P, d, All);
    try {
        (void)MakeGenerator(d);
    } catch (const EKarvel& e) {
        refuse(place, table + ": " + e.what());
    }
    if (P.MustAdvance) {
        const double half = 0.5 / P.UnitsPerTime;
        if (!(ChanceOfAtLeast(d, half) >= advancingShare))
            refuse(place, table + ": fewer than 1 draw in 100 reaches half a time unit (" +
                              decimal(half) + (P.Unit.empty() ? "" : " " + P.Unit) +
                              "), so the clock could stand still");
    }
    return d;
}

// ---- The question's tables -------------------------------------------------------------

constexpr std::array<std::string_view, 6> objectiveKeys = {
    "minimise", "maximise", "caption", "unit", "indifference", "confidence"};
constexpr std::array<std::string_view, 2> serviceLevelKeys = {"above", "percentiles"};

bool isQuestionTable(const std::vector<Parameter>& Parameters, std::string_view Table)
{
    return (Table == ObjectiveTable || Table == ServiceLevelsTable) && !isTable(Parameters, Table);
}

template <std::size_t N>
std::string keyList(const std::array<std::string_view, N>& Keys)
{
    std::string text;
    for (std::string_view k : Keys)
        text += (text.empty() ? "" : ", ") + std::string(k);
    return text;
}

// Why Key is no key of the question's tables, or empty when it is one.
std::string questionKeyProblem(std::string_view Key)
{
    const std::string_view table = tableOf(Key);
    const std::string_view rest = nameIn(Key);
    if (table == ObjectiveTable) {
        if (std::find(objectiveKeys.begin(), objectiveKeys.end(), rest) == objectiveKeys.end())
            return "unknown key " + quoted(Key) +
                   " (the objective's keys: " + keyList(objectiveKeys) + ")";
        return {};
    }
    const auto dot = rest.find('.');
    const std::string_view what = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
    if (dot == 0 || dot == std::string_view::npos ||
        std::find(serviceLevelKeys.begin(), serviceLevelKeys.end(), what) == serviceLevelKeys.end())
        return "unknown key " + quoted(Key) + " (a service level is service_levels.FIGURE." +
               keyList(serviceLevelKeys) + ")";
    return {};
}

bool isBareWord(std::string_view Text)
{
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// KEY=VALUE as an entry; raises ScenarioError naming the override.
std::pair<std::string, Entry> parseOverride(const std::vector<Parameter>& Parameters,
                                            const ScenarioOverride& O)
{
    const std::string place = O.Option + " " + Printable(O.Assignment);
    const auto eq = O.Assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        refuse(place, "expected KEY=VALUE");
    std::string key = O.Assignment.substr(0, eq);
    const std::string value = O.Assignment.substr(eq + 1);
    if (isQuestionTable(Parameters, tableOf(key))) {
        if (const std::string problem = questionKeyProblem(key); !problem.empty())
            refuse(place, problem);
    } else if (!findKey(Parameters, key).Owner) {
        refuse(place, "unknown key " + quoted(key));
    }
    Entry e;
    try {
        const toml::table parsed = toml::parse("v = " + value);
        const toml::node* node = parsed.get("v");
        if (parsed.size() != 1 || !node)
            refuse(place, "the value must be one TOML value");
        e = entryOf(*node, place);
    } catch (const toml::parse_error&) {
        if (!isBareWord(value))
            refuse(place, "the value is not a TOML value");
        e.Place = place;
        e.Value = value;
    }
    e.Text = Printable(value);
    return {std::move(key), std::move(e)};
}

void addDistribution(std::vector<std::pair<std::string, ScenarioValue>>& Out, const Parameter& P,
                     const Distribution& D)
{
    Out.push_back({P.Key + ".distribution", std::string(DistributionName(D.Kind))});
    for (const FamilyParameter& f : familyOf(D.Kind).Parameters) {
        const std::string key = P.Key + "." + keyOf(f, P);
        std::visit(
            [&](auto Field) {
                using V = std::remove_cvref_t<decltype(D.*Field)>;
                if constexpr (std::is_same_v<V, std::int32_t>)
                    Out.push_back({key, std::int64_t{D.*Field}});
                else
                    Out.push_back({key, D.*Field});
            },
            f.Field);
    }
}

// Whether Given, a key as written, sets the parameter Key (a distribution's key sets its table).
bool sets(const std::string& Given, const std::string& Key)
{
    return Given == Key || Given.starts_with(Key + ".");
}

// Where the last given of P's key and its rule's keys came from: the last override that
// set one, else the file's entry of the first found, else FileName.
std::string lastPlaceOf(const Parameter& P,
                        const std::vector<std::pair<std::string, Entry>>& Overrides,
                        const Entries& File, const std::string& FileName)
{
    std::vector<std::string> keys = P.RuleKeys;
    keys.insert(keys.begin(), P.Key);
    for (auto o = Overrides.rbegin(); o != Overrides.rend(); ++o)
        for (const std::string& key : keys)
            if (sets(o->first, key))
                return o->second.Place;
    for (const std::string& key : keys)
        for (const auto& [given, entry] : File)
            if (sets(given, key))
                return entry.Place;
    return FileName;
}

// Reads the keys of the table at Path ("desk") into All, and those of the tables inside it
// that hold keys: a distribution's ("desk.duration") or a table of keys ("desk.set", with
// desk.set.size).
void readKeys(const std::vector<Parameter>& Parameters, const std::string& FileName,
              const std::string& Path, const toml::table& Keys, Entries& All,
              const ScenarioReader::KeyFilter& Others)
{
    for (auto&& [key, node] : Keys) {
        const std::string full = Path + "." + std::string(key.str());
        if (Others && Others(full))
            continue;
        const bool distribution =
            std::any_of(Parameters.begin(), Parameters.end(), [&](const Parameter& p) {
                return p.Key == full && p.Type == ParameterType::Distribution;
            });
        const KeyOf owner = findKey(Parameters, full);
        if (const toml::table* inner = node.as_table();
            inner && (distribution || (!owner.Owner && isInnerTable(Parameters, full)))) {
            readKeys(Parameters, FileName, full, *inner, All, Others);
            continue;
        }
        if (!owner.Owner)
            refuse(placeIn(FileName, key.source()), "unknown key " + quoted(full));
        All[full] = entryOf(node, placeIn(FileName, node.source()));
    }
}

} // namespace

// ---- ScenarioReader ------------------------------------------------------------------

ScenarioReader::ScenarioReader(ParameterList Parameters) : parameters(std::move(Parameters)) {}

ScenarioReader::ScenarioReader(ParameterList Parameters, std::string_view Text,
                               const std::string& Name, const KeyFilter& Others)
    : parameters(std::move(Parameters)), name(PrintablePath(Name))
{
    toml::table root;
    try {
        root = toml::parse(Text, Name);
    } catch (const toml::parse_error& e) {
        refuse(placeIn(name, e.source()), Printable(e.description()));
    }
    for (auto&& [tableKey, tableNode] : root) {
        const std::string_view table = tableKey.str();
        if (Others && Others(table))
            continue;
        if (isQuestionTable(*parameters, table)) {
            // [objective]: its keys; [service_levels]: a table of keys per figure.
            const toml::table* keys = tableNode.as_table();
            if (!keys)
                refuse(placeIn(name, tableKey.source()), quoted(table) + " must be a table");
            for (auto&& [key, node] : *keys) {
                const std::string full = std::string(table) + "." + std::string(key.str());
                const toml::table* inner = node.as_table();
                if (table == ObjectiveTable || !inner) {
                    if (const std::string problem = questionKeyProblem(full); !problem.empty())
                        refuse(placeIn(name, key.source()), problem);
                    questionEntries[full] = entryOf(node, placeIn(name, node.source()));
                    continue;
                }
                for (auto&& [innerKey, innerNode] : *inner) {
                    const std::string deep = full + "." + std::string(innerKey.str());
                    if (const std::string problem = questionKeyProblem(deep); !problem.empty())
                        refuse(placeIn(name, innerKey.source()), problem);
                    questionEntries[deep] = entryOf(innerNode, placeIn(name, innerNode.source()));
                }
            }
            continue;
        }
        if (!isTable(*parameters, table))
            refuse(placeIn(name, tableKey.source()), "unknown table " + quoted(table));
        const toml::table* keys = tableNode.as_table();
        if (!keys)
            refuse(placeIn(name, tableKey.source()), quoted(table) + " must be a table");
        readKeys(*parameters, name, std::string(table), *keys, entries, Others);
    }
}

ScenarioReader ScenarioReader::FromFile(ParameterList Parameters, const std::string& File)
{
    if (File.empty())
        return ScenarioReader(std::move(Parameters));
    std::string text;
    try {
        text = ReadInputFile(File, ScenarioFileLimit);
    } catch (const InputFileError& e) {
        refuse(PrintablePath(File), std::string("cannot read the scenario: ") + e.what());
    }
    return ScenarioReader(std::move(Parameters), text, File);
}

Scenario ScenarioReader::Resolve(const std::vector<ScenarioOverride>& Overrides) const
{
    std::vector<std::pair<std::string, Entry>> overrides;
    for (const ScenarioOverride& o : Overrides) {
        auto parsed = parseOverride(*parameters, o);
        if (!IsQuestionKey(*parameters, parsed.first))
            overrides.push_back(std::move(parsed));
    }

    Entries all = entries;
    for (const auto& [key, entry] : overrides)
        if (const KeyOf k = findKey(*parameters, key); k.InTable && !k.Family) {
            const std::string prefix = k.Owner->Key + ".";
            std::erase_if(all, [&](const auto& e) { return e.first.starts_with(prefix); });
        }
    for (auto& [key, entry] : overrides)
        all[key] = entry;

    const std::string fileName = name.empty() ? "the scenario" : name;
    Scenario s(parameters);
    for (std::size_t i = 0; i < parameters->size(); ++i) {
        const Parameter& p = (*parameters)[i];
        if (p.Type == ParameterType::Distribution) {
            s.Set(i, distributionOf(all, p, fileName));
            continue;
        }
        const Entry* e = find(all, p.Key);
        if (!e)
            continue;
        switch (p.Type) {
        case ParameterType::Number:
            s.Set(i, ScenarioValue(numberOf(p.Key, *e, p.Range)));
            break;
        case ParameterType::Integer:
            s.Set(i, ScenarioValue(integerOf(p.Key, *e, p.Range)));
            break;
        case ParameterType::Text:
            s.Set(i, ScenarioValue(textOf(p.Key, *e, p.Choices)));
            break;
        case ParameterType::Array:
            s.Set(i, ScenarioValue(numbersOf(p.Key, *e, p.Range)));
            break;
        case ParameterType::Distribution:
            break;
        }
    }
    for (const Parameter& p : *parameters) {
        if (!p.Rule)
            continue;
        if (const std::string cause = p.Rule(s); !cause.empty())
            refuse(lastPlaceOf(p, overrides, entries, fileName), p.Key + " " + cause);
    }
    return s;
}

namespace {

double questionNumber(const Entry& E, const std::string& Key, double Low, double High, bool Open)
{
    return numberOf(Key, E, {Low, Open, High});
}

std::string questionText(const Entry& E, const std::string& Key)
{
    const auto* s = std::get_if<std::string>(&E.Value);
    if (!s)
        refuse(E.Place, Key + " must be a text, got " + E.Text);
    return *s;
}

// A finite array of numbers each within Low and High (excluded when Open), none twice: each
// becomes a field of its own.
std::vector<double> questionNumbers(const Entry& E, const std::string& Key, double Low, double High,
                                    bool Open, const std::string& Expected)
{
    const auto* a = std::get_if<std::vector<double>>(&E.Value);
    if (!a || a->empty() || !std::all_of(a->begin(), a->end(), [&](double v) {
            return std::isfinite(v) && (Open ? v > Low && v < High : v >= Low && v <= High);
        }))
        refuse(E.Place, Key + " must be " + Expected + ", got " + E.Text);
    for (auto v = a->begin(); v != a->end(); ++v)
        if (std::find(a->begin(), v, *v) != v)
            refuse(E.Place, Key + " names " + shortest(*v) + " twice");
    return *a;
}

} // namespace

Question ScenarioReader::ResolveQuestion(const std::vector<ScenarioOverride>& Overrides) const
{
    Entries all = questionEntries;
    for (const ScenarioOverride& o : Overrides) {
        auto [key, entry] = parseOverride(*parameters, o);
        if (IsQuestionKey(*parameters, key))
            all[key] = std::move(entry);
    }
    Question q;
    const std::string objective = std::string(ObjectiveTable) + ".";
    const Entry* minimise = find(all, objective + "minimise");
    const Entry* maximise = find(all, objective + "maximise");
    if (minimise && maximise)
        refuse(maximise->Place, "the objective is either minimised or maximised, not both");
    if (const Entry* goal = minimise ? minimise : maximise) {
        ObjectiveSpec spec;
        spec.Goal = minimise ? Direction::Minimise : Direction::Maximise;
        spec.Expression = questionText(*goal, objective + (minimise ? "minimise" : "maximise"));
        spec.Place = goal->Place;
        if (const Entry* e = find(all, objective + "caption"))
            spec.Caption = questionText(*e, objective + "caption");
        if (const Entry* e = find(all, objective + "unit"))
            spec.Unit = questionText(*e, objective + "unit");
        q.Objective = std::move(spec);
    } else {
        for (const char* key : {"caption", "unit"})
            if (const Entry* e = find(all, objective + key))
                refuse(e->Place, objective + key +
                                     " needs objective.minimise or "
                                     "objective.maximise");
    }
    if (const Entry* e = find(all, objective + "indifference"))
        q.Indifference = questionNumber(*e, objective + "indifference", 0.0, largest, true);
    if (const Entry* e = find(all, objective + "confidence"))
        q.Confidence = questionNumber(*e, objective + "confidence", 50.0, 99.9999, false);

    const std::string levels = std::string(ServiceLevelsTable) + ".";
    for (auto it = all.lower_bound(levels); it != all.end() && it->first.starts_with(levels);
         ++it) {
        const std::string rest = it->first.substr(levels.size());
        const std::string figure = rest.substr(0, rest.rfind('.'));
        const std::string what = rest.substr(rest.rfind('.') + 1);
        auto level = std::find_if(q.ServiceLevels.begin(), q.ServiceLevels.end(),
                                  [&](const ServiceLevel& l) { return l.Figure == figure; });
        if (level == q.ServiceLevels.end()) {
            q.ServiceLevels.push_back({figure, {}, {}, it->second.Place});
            level = q.ServiceLevels.end() - 1;
        }
        if (what == "above")
            level->Above = questionNumbers(it->second, it->first, -largest, largest, false,
                                           "an array of limits in the figure's unit");
        else
            level->Percentiles = questionNumbers(it->second, it->first, 0.0, 100.0, true,
                                                 "an array of percentiles, each above 0 and "
                                                 "below 100");
    }
    return q;
}

bool IsQuestionKey(const std::vector<Parameter>& Parameters, std::string_view Key)
{
    return isQuestionTable(Parameters, tableOf(Key));
}

std::string QuestionToml(const Question& Q)
{
    std::string text;
    if (Q.Objective || Q.Indifference || Q.Confidence) {
        text += "\n[" + std::string(ObjectiveTable) + "]\n";
        if (Q.Objective) {
            const ObjectiveSpec& o = *Q.Objective;
            text += std::string(o.Goal == Direction::Minimise ? "minimise" : "maximise") + " = " +
                    TomlValue(o.Expression) + "\n";
            if (!o.Caption.empty())
                text += "caption = " + TomlValue(o.Caption) + "\n";
            if (!o.Unit.empty())
                text += "unit = " + TomlValue(o.Unit) + "\n";
        }
        if (Q.Indifference)
            text += "indifference = " + TomlValue(*Q.Indifference) + "\n";
        if (Q.Confidence)
            text += "confidence = " + TomlValue(*Q.Confidence) + "\n";
    }
    if (!Q.ServiceLevels.empty()) {
        text += "\n[" + std::string(ServiceLevelsTable) + "]\n";
        for (const ServiceLevel& l : Q.ServiceLevels) {
            text += l.Figure + " = {";
            if (!l.Above.empty())
                text += " above = " + TomlValue(l.Above);
            if (!l.Percentiles.empty())
                text += std::string(l.Above.empty() ? "" : ",") +
                        " percentiles = " + TomlValue(l.Percentiles);
            text += " }\n";
        }
    }
    return text;
}

// ---- Writing -------------------------------------------------------------------------

std::vector<std::pair<std::string, ScenarioValue>> ScenarioEntries(const Scenario& S, bool Quiet)
{
    std::vector<std::pair<std::string, ScenarioValue>> out;
    const Scenario defaults(S.List());
    for (std::size_t i = 0; i < S.Parameters().size(); ++i) {
        const Parameter& p = S.Parameters()[i];
        if (p.Quiet && !Quiet && S.At(i) == defaults.At(i))
            continue;
        if (const auto* d = std::get_if<Distribution>(&S.At(i)))
            addDistribution(out, p, *d);
        else
            out.push_back({p.Key, std::get<ScenarioValue>(S.At(i))});
    }
    return out;
}

std::string TomlValue(const ScenarioValue& Value)
{
    if (const auto* i = std::get_if<std::int64_t>(&Value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&Value))
        return shortest(*d);
    if (const auto* s = std::get_if<std::string>(&Value)) {
        // A basic string: the quotation mark, the backslash and the control characters but
        // the tab escaped.
        std::string text = "\"";
        for (const char c : *s) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (c == '\n') {
                text += "\\n";
            } else if ((u < 0x20 && c != '\t') || u == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", u);
                text += escape;
            } else {
                text += c;
            }
        }
        return text + '"';
    }
    std::string text = "[";
    for (double v : std::get<std::vector<double>>(Value))
        text += (text.size() > 1 ? ", " : "") + shortest(v);
    return text + "]";
}

std::string ScenarioToml(const Scenario& S, std::string_view Title, std::string_view Note)
{
    std::string text = "# " + std::string(Title) + ": every key with the value in effect; " +
                       std::string(Note) + ".\n";
    if (std::any_of(S.Parameters().begin(), S.Parameters().end(),
                    [](const Parameter& p) { return p.Type == ParameterType::Distribution; }))
        text += "# Distributions: " + allFamilyNames() + ".\n";
    // A table once, with all its keys, where its first key is: TOML has no table twice.
    const auto entries = ScenarioEntries(S, true);
    std::vector<std::string_view> tables;
    for (const auto& entry : entries)
        if (std::find(tables.begin(), tables.end(), tableOf(entry.first)) == tables.end())
            tables.push_back(tableOf(entry.first));
    for (const std::string_view table : tables) {
        text += "\n[" + std::string(table) + "]\n";
        for (const auto& [key, value] : entries)
            if (tableOf(key) == table)
                text += std::string(nameIn(key)) + " = " + TomlValue(value) + "\n";
    }
    return text;
}

std::string ScenarioChanges(const Scenario& S, const std::vector<std::string>& Except)
{
    const auto defaults = ScenarioEntries(Scenario(S.List()));
    std::string text;
    for (const auto& entry : ScenarioEntries(S)) {
        if (std::find(defaults.begin(), defaults.end(), entry) != defaults.end() ||
            std::find(Except.begin(), Except.end(), entry.first) != Except.end())
            continue;
        text += (text.empty() ? "" : ", ") + entry.first + " = " + TomlValue(entry.second);
    }
    return text;
}

Scenario CheckedScenario(const Scenario& S, const std::string& Name)
{
    Scenario read =
        ScenarioReader(S.List(), ScenarioToml(S, "Stored", "to be checked"), Name).Resolve();
    if (!(read == S))
        throw ScenarioError(Name + ": a value does not read back as it was stored");
    return read;
}

std::vector<DistributionKind> DistributionFamilies()
{
    std::vector<DistributionKind> kinds;
    for (const Family& f : families())
        kinds.push_back(f.Kind);
    return kinds;
}

std::vector<std::string> DistributionKeys(const Parameter& Table, DistributionKind Kind)
{
    std::vector<std::string> keys;
    for (const FamilyParameter& f : familyOf(Kind).Parameters)
        keys.push_back(keyOf(f, Table));
    return keys;
}

std::string ExpectedValue(const std::vector<Parameter>& Parameters, std::string_view Key)
{
    const KeyOf k = findKey(Parameters, Key);
    if (!k.Owner)
        return {};
    if (k.InTable && !k.Family)
        return "one of " + allFamilyNames();
    if (k.Family) {
        const auto [type, bounds] = natureOf(k.Family->Kind, *k.Owner);
        return rangeText(type, bounds);
    }
    if (k.Owner->Type == ParameterType::Text)
        return "one of " + joined(k.Owner->Choices);
    return rangeText(k.Owner->Type, k.Owner->Range);
}

bool IsScenarioKey(const std::vector<Parameter>& Parameters, std::string_view Key)
{
    return findKey(Parameters, Key).Owner != nullptr;
}
