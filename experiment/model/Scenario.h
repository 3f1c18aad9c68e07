#pragma once

#include "experiment/model/Parameter.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

// A model's scenario: a value for each of its parameters, read and checked once at the
// edge (a file, --set, a sweep, a shard file, a checkpoint) and then only read.  A model
// takes it as its settings struct (As), to whose members its parameters are bound.

class tKVLStream;

// The parameters of an experiment: a model's, then the engine's own (random.streams).
using ParameterList = std::shared_ptr<const std::vector<Parameter>>;

// The engine's key that chooses the random streams of a run ("standard" or "mrg32k3a",
// random/Streams.h).
inline constexpr std::string_view StreamsKey = "random.streams";

// The engine's parameters, appended to every model's.
[[nodiscard]] ParameterList WithEngineParameters(const std::vector<Parameter>& Model);

class Scenario {
public:
    // Every parameter at its default.
    explicit Scenario(ParameterList Parameters);

    [[nodiscard]] const std::vector<Parameter>& Parameters() const noexcept { return *parameters; }
    [[nodiscard]] const ParameterList& List() const noexcept { return parameters; }

    // The model's settings: a Settings at its defaults with every bound parameter's value
    // put into its member.  Raises std::invalid_argument when a parameter is bound to
    // another type.
    template <class Settings>
    [[nodiscard]] Settings As() const
    {
        Settings settings{};
        for (std::size_t i = 0; i < parameters->size(); ++i) {
            const Parameter& p = (*parameters)[i];
            if (!p.Put)
                continue;
            if (*p.Settings != typeid(Settings))
                throw std::invalid_argument("Scenario: " + p.Key + " is bound to " +
                                            p.Settings->name() + ", not " +
                                            typeid(Settings).name());
            p.Put(&settings, values[i]);
        }
        return settings;
    }

    // The scenario of Parameters that Settings, of the type they are bound to, holds: every
    // bound parameter's value read from its member, the others at their defaults.
    template <class Settings>
    [[nodiscard]] static Scenario Of(ParameterList Parameters, const Settings& Values)
    {
        Scenario s(std::move(Parameters));
        for (std::size_t i = 0; i < s.parameters->size(); ++i)
            if (const Parameter& p = (*s.parameters)[i]; p.Get) {
                if (*p.Settings != typeid(Settings))
                    throw std::invalid_argument("Scenario: " + p.Key + " is bound to another type");
                s.values[i] = p.Get(&Values);
            }
        return s;
    }

    // The value of the parameter Key, for the engine's own keys and unbound parameters (a
    // model takes its settings instead); raises std::invalid_argument for a key the model
    // does not have or of another type.
    [[nodiscard]] double Number(std::string_view Key) const;
    [[nodiscard]] std::int64_t Integer(std::string_view Key) const;
    [[nodiscard]] const std::string& Text(std::string_view Key) const;
    [[nodiscard]] const std::vector<double>& Array(std::string_view Key) const;
    [[nodiscard]] const ::Distribution& Distribution(std::string_view Key) const;

    // By index in Parameters().
    [[nodiscard]] const ParameterValue& At(std::size_t Index) const { return values.at(Index); }
    void Set(std::size_t Index, ParameterValue Value) { values.at(Index) = std::move(Value); }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The index of Key in Parameters(), or npos.
    [[nodiscard]] std::size_t IndexOf(std::string_view Key) const noexcept;

    bool operator==(const Scenario& Other) const { return values == Other.values; }

private:
    const ParameterValue& find(std::string_view Key, ParameterType Type) const;

    ParameterList parameters;
    std::vector<ParameterValue> values;
};

// A scenario in a checkpoint, as StoreScenario writes it and LoadStoredScenario reads it
// back: each parameter's key and value, in the model's order.
using StoredScenario = std::vector<std::pair<std::string, ParameterValue>>;

// Stored form: the number of parameters (4), then per parameter its key (a string), its
// ParameterType (1) and its value: a Number (8), an Integer (8), a Text (its length (4),
// then pieces of at most 255 bytes, each a string), an Array (StoreValues), a Distribution
// (StoreDistribution).
void StoreScenario(tKVLStream& Stream, const Scenario& Values);
// Refuses an unknown type, a text above 64 KiB and what LoadDistribution refuses.
[[nodiscard]] StoredScenario LoadStoredScenario(tKVLStream& Stream);
// The scenario of Parameters that Stored holds; raises EKarvel "the checkpoint's scenario
// ..." when its keys are not Parameters' in their order or a value is of another type.  The
// values are not checked against their ranges: ScenarioReader does that
// (experiment/scenario/ScenarioFile.h).
[[nodiscard]] Scenario ScenarioOfStored(ParameterList Parameters, const StoredScenario& Stored);
