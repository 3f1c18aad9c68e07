#include "experiment/ScenarioFile.h"

#include "persistence/Exceptions.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>

namespace {

// ---- The keys ------------------------------------------------------------------------

struct Range {
    double Low;
    bool LowOpen; // Low itself excluded
    double High;
    const char* Text;
};

constexpr double maxSeconds = 1e9;
constexpr Range seconds{0.0, false, maxSeconds, "a number from 0 to 1e9"};
constexpr Range positiveSeconds{0.0, true, maxSeconds, "a number > 0 and at most 1e9"};
constexpr Range positive{0.0, true, std::numeric_limits<double>::max(), "a number > 0"};
constexpr Range probabilities{0.0, false, 1.0, "an array of numbers from 0 to 1"};
constexpr Range secondsArray{0.0, false, maxSeconds, "an array of numbers from 0 to 1e9"};
constexpr Range phases{1.0, false, 500.0, "an integer from 1 to 500"};
constexpr Range pits{MinPits, false, MaxPits, "an integer from 1 to 8"};

// Where a distribution's parameter lives.
using Field =
    std::variant<std::monostate, double DurationDistribution::*,
                 std::int32_t DurationDistribution::*, std::vector<double> DurationDistribution::*>;

struct Key {
    std::string_view Name; // within its table, or in full for the fixed keys
    // What the value must be; null for the distribution's name.
    const Range* Bounds;
    Field Member = {};
};

// The two tables that hold a distribution, and their keys.
constexpr std::array<std::string_view, 2> distributionTables{"arrivals", "repair"};
constexpr std::array<Key, 12> distributionKeys{{
    {"distribution", nullptr},
    {"mean_s", &positiveSeconds, &DurationDistribution::MeanS},
    {"phases", &phases, &DurationDistribution::Phases},
    {"shape", &positive, &DurationDistribution::Shape},
    {"scale_s", &positiveSeconds, &DurationDistribution::ScaleS},
    {"sigma_s", &seconds, &DurationDistribution::SigmaS},
    {"shape1", &positive, &DurationDistribution::Shape1},
    {"shape2", &positive, &DurationDistribution::Shape2},
    {"low_s", &seconds, &DurationDistribution::LowS},
    {"high_s", &seconds, &DurationDistribution::HighS},
    {"values_s", &secondsArray, &DurationDistribution::ValuesS},
    {"cum_prob", &probabilities, &DurationDistribution::CumProb},
}};

// The other keys, with their full names.
constexpr std::array<Key, 5> fixedKeys{{
    {"preparation.duration_s", &seconds},
    {"moves.leg_s", &seconds},
    {"table.shift_s", &seconds},
    {"pits.count", &pits},
    {"repair_shop.behaviour", nullptr},
}};

// What repair_shop.behaviour may say, by RepairShopBehaviour.
constexpr std::array<std::string_view, 2> behaviours{"code", "net"};

struct DistributionName {
    DistributionKind Kind;
    std::string_view Name;
    // Its parameters, in the order the template prints them.
    std::vector<std::string_view> Parameters;
};

const std::vector<DistributionName>& distributions()
{
    static const std::vector<DistributionName> names = {
        {DistributionKind::Exponential, "exponential", {"mean_s"}},
        {DistributionKind::Erlang, "erlang", {"phases", "mean_s"}},
        {DistributionKind::Gamma, "gamma", {"shape", "scale_s"}},
        {DistributionKind::Normal, "normal", {"mean_s", "sigma_s"}},
        {DistributionKind::Uniform, "uniform", {"low_s", "high_s"}},
        {DistributionKind::Beta, "beta", {"shape1", "shape2", "low_s", "high_s"}},
        {DistributionKind::Linear, "linear", {"values_s", "cum_prob"}},
    };
    return names;
}

const DistributionName& distributionOf(DistributionKind Kind)
{
    for (const DistributionName& d : distributions())
        if (d.Kind == Kind)
            return d;
    return distributions().front();
}

std::string_view tableOf(std::string_view Key)
{
    return Key.substr(0, Key.find('.'));
}

std::string_view nameIn(std::string_view Key)
{
    const auto dot = Key.find('.');
    return dot == std::string_view::npos ? std::string_view() : Key.substr(dot + 1);
}

bool isDistributionTable(std::string_view Table)
{
    return std::find(distributionTables.begin(), distributionTables.end(), Table) !=
           distributionTables.end();
}

const Key* findKey(std::string_view Full)
{
    for (const Key& k : fixedKeys)
        if (k.Name == Full)
            return &k;
    if (!isDistributionTable(tableOf(Full)))
        return nullptr;
    for (const Key& k : distributionKeys)
        if (k.Name == nameIn(Full))
            return &k;
    return nullptr;
}

bool isTable(std::string_view Name)
{
    if (isDistributionTable(Name))
        return true;
    return std::any_of(fixedKeys.begin(), fixedKeys.end(),
                       [&](const Key& k) { return tableOf(k.Name) == Name; });
}

// ---- Messages ------------------------------------------------------------------------

[[noreturn]] void refuse(const std::string& Place, const std::string& Cause)
{
    throw ScenarioError(Place + ": " + Cause);
}

// Text with its control characters written as \n or \xHH, so that a message stays on one
// line.
std::string printable(std::string_view Text)
{
    std::string out;
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            const char* digits = "0123456789abcdef";
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string quoted(std::string_view Name)
{
    std::string text(1, '\'');
    text.append(printable(Name));
    text += '\'';
    return text;
}

std::string joined(const std::vector<std::string_view>& Names)
{
    std::string text;
    for (std::string_view n : Names)
        text += (text.empty() ? "" : ", ") + std::string(n);
    return text;
}

std::string allDistributionNames()
{
    std::vector<std::string_view> names;
    for (const DistributionName& d : distributions())
        names.push_back(d.Name);
    return joined(names);
}

// ---- Reading values ------------------------------------------------------------------

std::string placeIn(const std::string& Name, const toml::source_region& Source)
{
    return Name + ":" + std::to_string(Source.begin.line) + ":" +
           std::to_string(Source.begin.column);
}

ScenarioReader::Entry entryOf(const toml::node& Node, std::string Place)
{
    ScenarioReader::Entry e;
    e.Place = std::move(Place);
    std::ostringstream text;
    Node.visit([&text](const auto& N) { text << N; });
    e.Text = text.str();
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

bool inRange(double V, const Range& R)
{
    return std::isfinite(V) && (R.LowOpen ? V > R.Low : V >= R.Low) && V <= R.High;
}

[[noreturn]] void refuseValue(const std::string& Key, const ScenarioReader::Entry& E,
                              const char* Expected)
{
    refuse(E.Place, Key + " must be " + Expected + ", got " + E.Text);
}

double numberOf(const std::string& Key, const ScenarioReader::Entry& E, const Range& R)
{
    double v = 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&E.Value))
        v = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&E.Value))
        v = *d;
    else
        refuseValue(Key, E, R.Text);
    if (!inRange(v, R))
        refuseValue(Key, E, R.Text);
    return v;
}

std::int32_t integerOf(const std::string& Key, const ScenarioReader::Entry& E, const Range& R)
{
    const auto* i = std::get_if<std::int64_t>(&E.Value);
    if (!i || !inRange(static_cast<double>(*i), R))
        refuseValue(Key, E, R.Text);
    return static_cast<std::int32_t>(*i);
}

std::vector<double> numbersOf(const std::string& Key, const ScenarioReader::Entry& E,
                              const Range& R)
{
    const auto* a = std::get_if<std::vector<double>>(&E.Value);
    if (!a || !std::all_of(a->begin(), a->end(), [&](double v) { return inRange(v, R); }))
        refuseValue(Key, E, R.Text);
    return *a;
}

// The entries of one resolution, by full key.
using Entries = std::map<std::string, ScenarioReader::Entry>;

const ScenarioReader::Entry* find(const Entries& All, const std::string& Key)
{
    const auto it = All.find(Key);
    return it == All.end() ? nullptr : &it->second;
}

double fixedNumber(const Entries& All, const std::string& Key, double Default)
{
    const ScenarioReader::Entry* e = find(All, Key);
    return e ? numberOf(Key, *e, *findKey(Key)->Bounds) : Default;
}

void checkLinear(const std::string& Table, const DurationDistribution& D, const Entries& All)
{
    const std::string values = Table + ".values_s";
    const std::string cum = Table + ".cum_prob";
    const std::string& place = All.at(cum).Place;
    if (D.ValuesS.size() != D.CumProb.size())
        refuse(place, values + " and " + cum + " must have the same length");
    if (D.CumProb.size() < 2)
        refuse(place, cum + " must have at least 2 entries");
    for (std::size_t j = 1; j < D.CumProb.size(); ++j) {
        if (!(D.CumProb[j] > D.CumProb[j - 1]))
            refuse(place, cum + " must increase strictly");
        if (D.ValuesS[j] < D.ValuesS[j - 1])
            refuse(All.at(values).Place, values + " must not decrease");
    }
    if (D.CumProb.back() != 1.0)
        refuse(place, cum + " must end at 1");
}

DurationDistribution distribution(const Entries& All, const std::string& Table, double StandardMean,
                                  const std::string& FileName)
{
    const std::string kindKey = Table + ".distribution";
    const ScenarioReader::Entry* kindEntry = find(All, kindKey);
    // Only the fields of the distribution in use are set, so equal distributions compare
    // equal.
    DurationDistribution d = ExponentialSeconds(StandardMean);
    if (kindEntry) {
        const auto* name = std::get_if<std::string>(&kindEntry->Value);
        const auto& names = distributions();
        const auto it = std::find_if(names.begin(), names.end(), [&](const DistributionName& n) {
            return name && n.Name == *name;
        });
        if (it == names.end())
            refuse(kindEntry->Place, kindKey + " must be one of " + allDistributionNames() +
                                         ", got " + kindEntry->Text);
        if (it->Kind != DistributionKind::Exponential) {
            d = DurationDistribution{};
            d.Kind = it->Kind;
        }
    }
    const DistributionName& kind = distributionOf(d.Kind);
    const std::string prefix = Table + ".";

    std::string place = kindEntry ? kindEntry->Place : FileName;
    for (auto it = All.lower_bound(prefix); it != All.end() && it->first.starts_with(prefix);
         ++it) {
        const std::string_view name = nameIn(it->first);
        if (name == "distribution")
            continue;
        if (!kindEntry && place == FileName)
            place = it->second.Place;
        if (std::find(kind.Parameters.begin(), kind.Parameters.end(), name) ==
            kind.Parameters.end())
            refuse(it->second.Place,
                   it->first + " does not belong to the " + std::string(kind.Name) +
                       " distribution (its parameters: " + joined(kind.Parameters) + ")");
    }
    for (std::string_view parameter : kind.Parameters) {
        const std::string key = prefix + std::string(parameter);
        const ScenarioReader::Entry* e = find(All, key);
        if (!e) {
            if (d.Kind == DistributionKind::Exponential)
                continue; // the standard mean
            refuse(place,
                   "the " + std::string(kind.Name) + " distribution of " + Table + " needs " + key);
        }
        const Key& spec = *findKey(key);
        std::visit(
            [&](auto Member) {
                using M = decltype(Member);
                if constexpr (std::is_same_v<M, double DurationDistribution::*>)
                    d.*Member = numberOf(key, *e, *spec.Bounds);
                else if constexpr (std::is_same_v<M, std::int32_t DurationDistribution::*>)
                    d.*Member = integerOf(key, *e, *spec.Bounds);
                else if constexpr (std::is_same_v<M, std::vector<double> DurationDistribution::*>)
                    d.*Member = numbersOf(key, *e, *spec.Bounds);
            },
            spec.Member);
    }
    if (d.Kind == DistributionKind::Linear)
        checkLinear(Table, d, All);
    try {
        (void)MakeGenerator(d);
    } catch (const EKarvel& e) {
        refuse(place, Table + ": " + e.what());
    }
    return d;
}

bool isBareWord(std::string_view Text)
{
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// KEY=VALUE as an entry; raises ScenarioError naming the override.
std::pair<std::string, ScenarioReader::Entry> parseOverride(const ScenarioOverride& O)
{
    const std::string place = O.Option + " " + printable(O.Assignment);
    const auto eq = O.Assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        refuse(place, "expected KEY=VALUE");
    std::string key = O.Assignment.substr(0, eq);
    const std::string value = O.Assignment.substr(eq + 1);
    if (!findKey(key))
        refuse(place, "unknown key " + quoted(key));
    ScenarioReader::Entry e;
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
    e.Text = printable(value);
    e.Override = true;
    return {std::move(key), std::move(e)};
}

// ---- Writing -------------------------------------------------------------------------

// The shortest text that reads back to V; whole numbers below 10^15 without an exponent.
std::string shortest(double V)
{
    char text[32];
    const bool whole = V == std::trunc(V) && std::fabs(V) < 1e15;
    const auto result = whole ? std::to_chars(text, text + sizeof text, V, std::chars_format::fixed)
                              : std::to_chars(text, text + sizeof text, V);
    return std::string(text, result.ptr);
}

void addDistribution(std::vector<std::pair<std::string, ScenarioValue>>& Out,
                     const std::string& Table, const DurationDistribution& D)
{
    const DistributionName& kind = distributionOf(D.Kind);
    Out.push_back({Table + ".distribution", std::string(kind.Name)});
    for (std::string_view parameter : kind.Parameters) {
        const std::string key = Table + "." + std::string(parameter);
        std::visit(
            [&](auto Member) {
                if constexpr (!std::is_same_v<decltype(Member), std::monostate>) {
                    using V = std::remove_cvref_t<decltype(D.*Member)>;
                    if constexpr (std::is_same_v<V, std::int32_t>)
                        Out.push_back({key, std::int64_t{D.*Member}});
                    else
                        Out.push_back({key, D.*Member});
                }
            },
            findKey(key)->Member);
    }
}

} // namespace

// ---- ScenarioReader ------------------------------------------------------------------

ScenarioReader::ScenarioReader(std::string_view Text, const std::string& Name)
    : name(printable(Name))
{
    toml::table root;
    try {
        root = toml::parse(Text, Name);
    } catch (const toml::parse_error& e) {
        refuse(placeIn(name, e.source()), printable(e.description()));
    }
    for (auto&& [tableKey, tableNode] : root) {
        const std::string_view table = tableKey.str();
        if (!isTable(table))
            refuse(placeIn(name, tableKey.source()), "unknown table " + quoted(table));
        const toml::table* keys = tableNode.as_table();
        if (!keys)
            refuse(placeIn(name, tableKey.source()), quoted(table) + " must be a table");
        for (auto&& [key, node] : *keys) {
            const std::string full = std::string(table) + "." + std::string(key.str());
            if (!findKey(full))
                refuse(placeIn(name, key.source()), "unknown key " + quoted(full));
            entries[full] = entryOf(node, placeIn(name, node.source()));
        }
    }
}

ScenarioReader ScenarioReader::FromFile(const std::string& File)
{
    if (File.empty())
        return ScenarioReader();
    // Read whole before anything is parsed; a directory or a failing disk is refused.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(File.c_str(), "rb"), std::fclose);
    std::string text;
    if (in) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, in.get())) > 0)
            text.append(block, n);
    }
    if (!in || std::ferror(in.get()))
        refuse(printable(File), std::string("cannot read the scenario: ") + std::strerror(errno));
    return ScenarioReader(text, File);
}

DepotScenario ScenarioReader::Resolve(const std::vector<ScenarioOverride>& Overrides) const
{
    std::vector<std::pair<std::string, Entry>> overrides;
    for (const ScenarioOverride& o : Overrides)
        overrides.push_back(parseOverride(o));

    Entries all = entries;
    for (const auto& [key, entry] : overrides)
        if (nameIn(key) == "distribution") {
            const std::string prefix = std::string(tableOf(key)) + ".";
            std::erase_if(all, [&](const auto& e) { return e.first.starts_with(prefix); });
        }
    for (auto& [key, entry] : overrides)
        all[key] = entry;

    const std::string fileName = name.empty() ? "the scenario" : name;
    DepotScenario s;
    s.Arrivals = distribution(all, "arrivals", s.Arrivals.MeanS, fileName);
    s.PreparationS = fixedNumber(all, "preparation.duration_s", s.PreparationS);
    s.Repair = distribution(all, "repair", s.Repair.MeanS, fileName);
    s.LegS = fixedNumber(all, "moves.leg_s", s.LegS);
    s.ShiftS = fixedNumber(all, "table.shift_s", s.ShiftS);
    if (const Entry* e = find(all, "pits.count"))
        s.PitCount = integerOf("pits.count", *e, pits);
    if (const Entry* e = find(all, "repair_shop.behaviour")) {
        const auto* text = std::get_if<std::string>(&e->Value);
        const auto it = std::find(behaviours.begin(), behaviours.end(), text ? *text : "");
        if (!text || it == behaviours.end())
            refuse(e->Place, "repair_shop.behaviour must be one of code, net, got " + e->Text);
        s.RepairShop = static_cast<RepairShopBehaviour>(it - behaviours.begin());
    }
    return s;
}

// ---- Writing -------------------------------------------------------------------------

std::vector<std::pair<std::string, ScenarioValue>> ScenarioEntries(const DepotScenario& S,
                                                                   ScenarioKeys Keys)
{
    std::vector<std::pair<std::string, ScenarioValue>> out;
    addDistribution(out, "arrivals", S.Arrivals);
    out.push_back({"preparation.duration_s", S.PreparationS});
    addDistribution(out, "repair", S.Repair);
    out.push_back({"moves.leg_s", S.LegS});
    out.push_back({"table.shift_s", S.ShiftS});
    out.push_back({"pits.count", std::int64_t{S.PitCount}});
    if (Keys == ScenarioKeys::Every || S.RepairShop != RepairShopBehaviour::Code)
        out.push_back({"repair_shop.behaviour",
                       std::string(behaviours[static_cast<std::size_t>(S.RepairShop)])});
    return out;
}

std::string TomlValue(const ScenarioValue& Value)
{
    if (const auto* i = std::get_if<std::int64_t>(&Value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&Value))
        return shortest(*d);
    if (const auto* s = std::get_if<std::string>(&Value)) {
        std::string text = "\"";
        for (char c : *s) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        return text + '"';
    }
    std::string text = "[";
    for (double v : std::get<std::vector<double>>(Value))
        text += (text.size() > 1 ? ", " : "") + shortest(v);
    return text + "]";
}

std::string ScenarioToml(const DepotScenario& Scenario, ScenarioKeys Keys)
{
    std::string text = "# Rendova depot scenario: every key with the value in effect; durations "
                       "in seconds.\n# Distributions: " +
                       allDistributionNames() + ".\n";
    std::string_view table;
    for (const auto& [key, value] : ScenarioEntries(Scenario, Keys)) {
        if (tableOf(key) != table) {
            table = tableOf(key);
            text += "\n[" + std::string(table) + "]\n";
        }
        text += std::string(nameIn(key)) + " = " + TomlValue(value) + "\n";
    }
    return text;
}

std::string ScenarioChanges(const DepotScenario& Scenario, const std::vector<std::string>& Except)
{
    const auto standard = ScenarioEntries(DepotScenario{});
    std::string text;
    for (const auto& entry : ScenarioEntries(Scenario)) {
        if (std::find(standard.begin(), standard.end(), entry) != standard.end() ||
            std::find(Except.begin(), Except.end(), entry.first) != Except.end())
            continue;
        text += (text.empty() ? "" : ", ") + entry.first + " = " + TomlValue(entry.second);
    }
    return text;
}

bool IsScenarioKey(std::string_view Key)
{
    return findKey(Key) != nullptr;
}
