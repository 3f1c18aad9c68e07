#pragma once

#include "experiment/model/Distribution.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

// What a model takes: its parameters, each a key of its scenario with a type, a range, a
// unit and a line of help.  A model binds each parameter to a member of its own settings
// struct in one statement (experiment/model/Bindings.h); the engine reads, checks, prints,
// stores and loads the values and hands the model its struct.

class Scenario;

enum class ParameterType : std::uint8_t {
    Number,       // a double within Bounds
    Integer,      // an integer within Bounds
    Text,         // one of Choices
    Array,        // numbers, each within Bounds
    Distribution, // one of the framework's families, with its parameters (a whole table)
};

// Where a number may lie: from Low (excluded when LowOpen) to High.
struct Bounds {
    double Low = 0.0;
    bool LowOpen = false;
    double High = std::numeric_limits<double>::max();
};

// A value of a scenario key as a file holds it: numbers of a Number or of an array are
// doubles, an Integer's an integer.
using ScenarioValue = std::variant<std::int64_t, double, std::string, std::vector<double>>;

// The value of one parameter: a key's, or a whole distribution's.
using ParameterValue = std::variant<ScenarioValue, Distribution>;

// No figure: the index of a figure that is not there.
inline constexpr std::size_t NoFigure = static_cast<std::size_t>(-1);

// The lowest rate of exponential gaps, per unit of a model's time of which UnitsPerTime
// time units make one, whose longest draw (LongestExponentialDraw) the clock holds with
// room to spare (2^62 time units): a rate below it could give a gap beyond the clock.
// Rounded up to two significant digits.
[[nodiscard]] double LowestGapRate(double UnitsPerTime);

// One parameter of a model.  Keys are "table.key", or a path into a table inside a table
// ("desk.set.size"); a distribution takes a whole table, a top one ("arrivals") or one
// inside a table ("desk.duration"), whose key "distribution" names the family and whose
// other keys are its parameters (mean, phases, shape, scale, sigma, shape1, shape2, low,
// high, values, cum_prob, those of time with TimeSuffix added: mean_s).
struct Parameter {
    std::string Key; // "moves.leg_s"; for a distribution its table, "arrivals", "desk.duration"
    ParameterType Type = ParameterType::Number;
    ScenarioValue Default;              // all but a distribution
    ::Distribution DefaultDistribution; // a distribution
    Bounds Range;                       // Number, Integer, Array
    std::vector<std::string> Choices;   // Text
    std::string Unit;                   // shown in --help: "s"
    std::string Help;                   // one line
    // A distribution's time parameters: the suffix of their keys and their largest value.
    std::string TimeSuffix;
    double MaxTime = 1e9;
    // A distribution of gaps that must move the clock: refused when fewer than one draw
    // in a hundred would reach half a time unit (UnitsPerTime time units make one unit of
    // the distribution's values).
    bool MustAdvance = false;
    double UnitsPerTime = 1.0;
    // Shown in the JSON and in the summary's "Scenario:" line only when not the default
    // (a choice of how a run is computed rather than of what is modelled).
    bool Quiet = false;
    // A distribution whose negative draws a model takes as 0 and counts: the figure that
    // counts them (a Count figure of role CutDraws, by its index) and what the summary calls
    // one and several such draws.
    std::size_t CutFigure = NoFigure;
    std::string CutNoun;
    std::string CutNouns;
    // A rule that ties this key to others, checked once every key is read: what is wrong
    // when Values break it, said after the key ("must be below ..."), else empty.  The
    // refusal names where the last given of Key and RuleKeys came from.  Null: none.
    std::function<std::string(const Scenario& Values)> Rule;
    std::vector<std::string> RuleKeys;
    // The member of the model's settings the parameter is bound to: Put writes a value the
    // engine has checked into settings of type *Settings, Get reads it back.  Null for a
    // parameter the engine reads itself (random.streams).
    const std::type_info* Settings = nullptr;
    std::function<void(void* Settings, const ParameterValue& Value)> Put;
    std::function<ParameterValue(const void* Settings)> Get;
};

// A declared parameter, as its declaration gives it: what figures per unit, table columns
// and rules refer to, so that no key is spelled twice.
struct ParameterHandle {
    std::string Key;
};

// Unbound parameters, for the engine's own keys and for parameters bound by hand.
[[nodiscard]] Parameter NumberParameter(std::string Key, double Default, Bounds Range,
                                        std::string Unit, std::string Help);
[[nodiscard]] Parameter IntegerParameter(std::string Key, std::int64_t Default, Bounds Range,
                                         std::string Help);
[[nodiscard]] Parameter TextParameter(std::string Key, std::string Default,
                                      std::vector<std::string> Choices, std::string Help);
[[nodiscard]] Parameter ArrayParameter(std::string Key, std::vector<double> Default, Bounds Range,
                                       std::string Unit, std::string Help);
[[nodiscard]] Parameter DistributionParameter(std::string Table, ::Distribution Default,
                                              std::string TimeSuffix, std::string Help);
