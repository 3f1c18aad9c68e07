#pragma once

#include "experiment/model/Model.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A model's scenario: a value for each of its parameters, read and checked once at the
// edge (a file, --set, a sweep, a shard file, a checkpoint) and then only read.

// The parameters of an experiment: a model's, then the engine's own (random.streams).
using ParameterList = std::shared_ptr<const std::vector<Parameter>>;

// The engine's key that chooses the random streams of a run ("standard" or "mrg32k3a",
// random/Streams.h).
inline constexpr std::string_view StreamsKey = "random.streams";

// The engine's parameters, appended to every model's.
[[nodiscard]] ParameterList WithEngineParameters(const std::vector<Parameter>& Model);

// The value of one parameter.
using ParameterValue = std::variant<ScenarioValue, Distribution>;

class Scenario {
public:
    // Every parameter at its default.
    explicit Scenario(ParameterList Parameters);

    [[nodiscard]] const std::vector<Parameter>& Parameters() const noexcept { return *parameters; }
    [[nodiscard]] const ParameterList& List() const noexcept { return parameters; }

    // The value of the parameter Key; raises std::invalid_argument for a key the model
    // does not have or of another type.  Look values up when a model is built, never
    // during a run.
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
