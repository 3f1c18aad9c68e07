#pragma once

#include "experiment/model/Model.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

// A model's parameters, each bound in one statement to a member of its settings struct
// Settings: the key, the member, a line of help, then what the parameter needs beside
// (its unit, its range, ...).  The default is the member's initialiser.  From the bindings
// the engine reads scenario files and --set, prints, checks, stores and loads the scenario,
// and hands the model a Settings (ReplicationContext::SettingsAs); adding a key is the
// member and its binding.
//
//   struct DepotScenario { double LegS = 40.0; std::int32_t PitCount = 4; ... };
//
//   Bindings<DepotScenario> bind(description);
//   bind.Number("moves.leg_s", &DepotScenario::LegS, "one leg between a track and the table")
//       .Unit("s").Range({0.0, false, 1e9});
//   const ParameterHandle pits =
//       bind.Integer("pits.count", &DepotScenario::PitCount, "service pits").Range({1, false, 8});
//
// The binding of a value that is no plain member (a block's settings held by key, a
// computed field) gives Bind its two functions.

// The declaration of one bound parameter: each setter fills one property and returns the
// declaration; it converts to the parameter's handle.  Valid while its description lives
// (a rule may be added once the keys it names are declared).
template <class Settings>
class ParameterDeclaration {
public:
    // Limit: where the member can hold a value (a member of 32 bits); a range beyond it is
    // refused.
    ParameterDeclaration(std::vector<Parameter>& Parameters, std::size_t Index,
                         Bounds Limit = {-std::numeric_limits<double>::max(), false,
                                         std::numeric_limits<double>::max()}) noexcept
        : parameters(&Parameters), index(Index), limit(Limit)
    {
    }

    // The unit shown in --help ("s").
    ParameterDeclaration& Unit(std::string Shown)
    {
        get().Unit = std::move(Shown);
        return *this;
    }
    // Where a Number, an Integer or each number of an Array may lie; raises
    // std::invalid_argument for a range its member cannot hold.
    ParameterDeclaration& Range(Bounds Within)
    {
        if (Within.Low < limit.Low || Within.High > limit.High)
            throw std::invalid_argument(Key() + ": a range beyond what its member holds");
        get().Range = Within;
        return *this;
    }
    // A Number that is the rate of exponential gaps (arrivals, services) per unit of the
    // model's time, of which UnitsPerTime time units make one: its range (given before)
    // starts no lower than LowestGapRate, so that no gap it draws can pass the clock.
    ParameterDeclaration& GapRate(double UnitsPerTime)
    {
        Bounds& range = get().Range;
        if (const double lowest = LowestGapRate(UnitsPerTime); range.Low < lowest)
            range = {lowest, false, range.High};
        return *this;
    }
    // Shown in the JSON and the summary's "Scenario:" line only when not at its default: a
    // choice of how a run is computed rather than of what is modelled.
    ParameterDeclaration& Quiet()
    {
        get().Quiet = true;
        return *this;
    }
    // A distribution's time parameters: the suffix of their keys ("_s": mean_s) and their
    // largest value.
    ParameterDeclaration& Times(std::string Suffix, double Most)
    {
        get().TimeSuffix = std::move(Suffix);
        get().MaxTime = Most;
        return *this;
    }
    // A distribution of gaps that must move the clock, of which UnitsPerTime time units
    // make one unit of its values: refused when fewer than one draw in a hundred would
    // reach half a time unit.
    ParameterDeclaration& MustAdvance(double UnitsPerTime)
    {
        get().MustAdvance = true;
        get().UnitsPerTime = UnitsPerTime;
        return *this;
    }
    // A distribution whose negative draws the model takes as 0 and counts in Figure (made
    // by ModelDescription::CutDraws), one of them called Noun in the summary, several Nouns.
    ParameterDeclaration& CutDraws(CountHandle Figure, std::string Noun, std::string Nouns)
    {
        get().CutFigure = Figure.Index;
        get().CutNoun = std::move(Noun);
        get().CutNouns = std::move(Nouns);
        return *this;
    }
    // A rule that ties this key to the keys Others, checked once every key is read: what
    // is wrong with Values, said after the key ("must be below ..."), or empty.  A refusal
    // names where the last given of these keys came from.
    ParameterDeclaration& Rule(std::function<std::string(const Settings& Values)> Check,
                               const std::vector<ParameterHandle>& Others)
    {
        get().Rule = [check = std::move(Check)](const Scenario& Values) {
            return check(Values.As<Settings>());
        };
        get().RuleKeys.clear();
        for (const ParameterHandle& other : Others)
            get().RuleKeys.push_back(other.Key);
        return *this;
    }

    [[nodiscard]] const std::string& Key() const noexcept { return (*parameters)[index].Key; }
    operator ParameterHandle() const { return {Key()}; }

private:
    Parameter& get() noexcept { return (*parameters)[index]; }

    std::vector<Parameter>* parameters;
    std::size_t index;
    Bounds limit;
};

template <class Settings>
class Bindings {
public:
    using Declaration = ParameterDeclaration<Settings>;

    // Declares the parameters of Model, bound to Settings, after those it has.
    explicit Bindings(ModelDescription& Model) : parameters(Model.Parameters) {}

    // A number (a double member).
    Declaration Number(std::string Key, double Settings::*Member, std::string Help)
    {
        return member<double>(
            NumberParameter(std::move(Key), defaults.*Member, {}, {}, std::move(Help)), Member);
    }
    // An integer; a member of 32 bits takes at most its range.
    Declaration Integer(std::string Key, std::int64_t Settings::*Member, std::string Help)
    {
        return member<std::int64_t>(
            IntegerParameter(std::move(Key), defaults.*Member, {}, std::move(Help)), Member);
    }
    Declaration Integer(std::string Key, std::int32_t Settings::*Member, std::string Help)
    {
        Bounds range;
        range.High = std::numeric_limits<std::int32_t>::max();
        const Bounds limit{std::numeric_limits<std::int32_t>::min(), false, range.High};
        return Bind(
            IntegerParameter(std::move(Key), defaults.*Member, range, std::move(Help)),
            [Member](Settings& S, const ParameterValue& V) {
                const std::int64_t v = std::get<std::int64_t>(std::get<ScenarioValue>(V));
                if (v < std::numeric_limits<std::int32_t>::min() ||
                    v > std::numeric_limits<std::int32_t>::max())
                    throw std::out_of_range("an integer of more than 32 bits");
                S.*Member = static_cast<std::int32_t>(v);
            },
            [Member](const Settings& S) {
                return ParameterValue(std::in_place_index<0>, std::int64_t{S.*Member});
            },
            limit);
    }
    // One of Choices, as text.
    Declaration Text(std::string Key, std::string Settings::*Member,
                     std::vector<std::string> Choices, std::string Help)
    {
        return member<std::string>(
            TextParameter(std::move(Key), defaults.*Member, std::move(Choices), std::move(Help)),
            Member);
    }
    // One of Names, each the text of a value of the enumeration E; raises
    // std::invalid_argument when the member's default has no name.
    template <class E>
    Declaration Choice(std::string Key, E Settings::*Member,
                       std::vector<std::pair<std::string, E>> Names, std::string Help)
    {
        std::vector<std::string> choices;
        std::string fallback;
        for (const auto& [name, value] : Names) {
            choices.push_back(name);
            if (value == defaults.*Member)
                fallback = name;
        }
        if (fallback.empty())
            throw std::invalid_argument(Key + ": its member's default has no name");
        return Bind(
            TextParameter(std::move(Key), fallback, std::move(choices), std::move(Help)),
            [Member, Names](Settings& S, const ParameterValue& V) {
                const auto& text = std::get<std::string>(std::get<ScenarioValue>(V));
                for (const auto& [name, value] : Names)
                    if (name == text)
                        S.*Member = value;
            },
            [Member, Names](const Settings& S) {
                for (const auto& [name, value] : Names)
                    if (value == S.*Member)
                        return ParameterValue(ScenarioValue(name));
                return ParameterValue(ScenarioValue(std::string()));
            });
    }
    // Numbers, each within the range.
    Declaration Array(std::string Key, std::vector<double> Settings::*Member, std::string Help)
    {
        return member<std::vector<double>>(
            ArrayParameter(std::move(Key), defaults.*Member, {}, {}, std::move(Help)), Member);
    }
    // A distribution of the framework's families: the whole table Table of the scenario
    // ("arrivals": arrivals.distribution, arrivals.mean_s, ...).
    Declaration Distribution(std::string Table, ::Distribution Settings::*Member, std::string Help)
    {
        return Bind(
            DistributionParameter(std::move(Table), defaults.*Member, {}, std::move(Help)),
            [Member](Settings& S, const ParameterValue& V) {
                S.*Member = std::get<::Distribution>(V);
            },
            [Member](const Settings& S) { return ParameterValue(S.*Member); });
    }

    // P, bound by Put (which sets the settings from a value the engine has checked) and
    // Get (which reads the value back); Limit, where the member can hold a value.
    Declaration Bind(Parameter P, std::function<void(Settings&, const ParameterValue&)> Put,
                     std::function<ParameterValue(const Settings&)> Get,
                     Bounds Limit = {-std::numeric_limits<double>::max(), false,
                                     std::numeric_limits<double>::max()})
    {
        P.Settings = &typeid(Settings);
        P.Put = [put = std::move(Put)](void* S, const ParameterValue& V) {
            put(*static_cast<Settings*>(S), V);
        };
        P.Get = [get = std::move(Get)](const void* S) {
            return get(*static_cast<const Settings*>(S));
        };
        parameters.push_back(std::move(P));
        return Declaration(parameters, parameters.size() - 1, Limit);
    }

private:
    template <class T>
    Declaration member(Parameter P, T Settings::*Member)
    {
        return Bind(
            std::move(P),
            [Member](Settings& S, const ParameterValue& V) {
                S.*Member = std::get<T>(std::get<ScenarioValue>(V));
            },
            [Member](const Settings& S) {
                return ParameterValue(std::in_place_index<0>, S.*Member);
            });
    }

    std::vector<Parameter>& parameters;
    const Settings defaults{};
};
