#include "experiment/model/Scenario.h"

#include "experiment/files/Text.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"
#include "random/Streams.h"

#include <limits>
#include <stdexcept>

ParameterList WithEngineParameters(const std::vector<Parameter>& Model)
{
    auto all = std::make_shared<std::vector<Parameter>>(Model);
    Parameter streams =
        TextParameter(std::string(StreamsKey), std::string(StreamKindName(tStreamKind::Standard)),
                      {std::string(StreamKindName(tStreamKind::Standard)),
                       std::string(StreamKindName(tStreamKind::Mrg32k3a))},
                      "the random streams: standard (the shared 32-bit generator) or mrg32k3a "
                      "(a stream per generator, a substream per replication)");
    streams.Quiet = true;
    all->push_back(std::move(streams));
    return all;
}

Scenario::Scenario(ParameterList Parameters) : parameters(std::move(Parameters))
{
    values.reserve(parameters->size());
    for (const Parameter& p : *parameters)
        if (p.Type == ParameterType::Distribution)
            values.emplace_back(p.DefaultDistribution);
        else
            values.emplace_back(p.Default);
}

std::size_t Scenario::IndexOf(std::string_view Key) const noexcept
{
    for (std::size_t i = 0; i < parameters->size(); ++i)
        if ((*parameters)[i].Key == Key)
            return i;
    return npos;
}

const ParameterValue& Scenario::find(std::string_view Key, ParameterType Type) const
{
    const std::size_t i = IndexOf(Key);
    if (i == npos || (*parameters)[i].Type != Type)
        throw std::invalid_argument("Scenario: no parameter " + std::string(Key) + " of that type");
    return values[i];
}

double Scenario::Number(std::string_view Key) const
{
    return std::get<double>(std::get<ScenarioValue>(find(Key, ParameterType::Number)));
}

std::int64_t Scenario::Integer(std::string_view Key) const
{
    return std::get<std::int64_t>(std::get<ScenarioValue>(find(Key, ParameterType::Integer)));
}

const std::string& Scenario::Text(std::string_view Key) const
{
    return std::get<std::string>(std::get<ScenarioValue>(find(Key, ParameterType::Text)));
}

const std::vector<double>& Scenario::Array(std::string_view Key) const
{
    return std::get<std::vector<double>>(std::get<ScenarioValue>(find(Key, ParameterType::Array)));
}

const ::Distribution& Scenario::Distribution(std::string_view Key) const
{
    return std::get<::Distribution>(find(Key, ParameterType::Distribution));
}

// ---- In a checkpoint -------------------------------------------------------------------

namespace {

// The stream's strings hold at most 255 bytes: a longer text goes in pieces.
constexpr std::size_t piece = 255;

void storeText(tKVLStream& Stream, std::string_view Text)
{
    Stream.Save(static_cast<std::uint32_t>(Text.size()));
    for (std::size_t at = 0; at < Text.size(); at += piece)
        Stream.SaveString(Text.substr(at, piece));
}

// Read piece by piece: a length the file cannot back fails at its end.
std::string loadText(tKVLStream& Stream, std::size_t Limit)
{
    std::uint32_t length = 0;
    Stream.Load(length);
    if (length > Limit)
        throw EKarvel("Scenario: a text of " + std::to_string(length) + " bytes");
    std::string text;
    while (text.size() < length) {
        std::string part;
        Stream.LoadString(part);
        if (part.empty() || text.size() + part.size() > length)
            throw EKarvel("Scenario: a text's pieces do not add up");
        text += part;
    }
    return text;
}

// The longest text value a checkpoint's scenario may hold.
constexpr std::size_t textLimit = 1 << 16;

} // namespace

void StoreScenario(tKVLStream& Stream, const Scenario& Values)
{
    const std::vector<Parameter>& parameters = Values.Parameters();
    Stream.Save(static_cast<std::uint32_t>(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Stream.SaveString(parameters[i].Key);
        // The type of the value held, so that what is loaded is what was stored.
        const ParameterValue& value = Values.At(i);
        auto type = [&](ParameterType T) { Stream.Save(static_cast<std::uint8_t>(T)); };
        if (const auto* d = std::get_if<Distribution>(&value)) {
            type(ParameterType::Distribution);
            StoreDistribution(Stream, *d);
            continue;
        }
        const ScenarioValue& v = std::get<ScenarioValue>(value);
        if (const auto* n = std::get_if<double>(&v)) {
            type(ParameterType::Number);
            Stream.Save(*n);
        } else if (const auto* k = std::get_if<std::int64_t>(&v)) {
            type(ParameterType::Integer);
            Stream.Save(*k);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            type(ParameterType::Text);
            storeText(Stream, *t);
        } else {
            type(ParameterType::Array);
            StoreValues(Stream, std::get<std::vector<double>>(v));
        }
    }
}

StoredScenario LoadStoredScenario(tKVLStream& Stream)
{
    StoredScenario stored;
    std::uint32_t count = 0;
    Stream.Load(count);
    // Read one by one: a count the file cannot back fails at its end.
    for (std::uint32_t k = 0; k < count; ++k) {
        std::string key;
        Stream.LoadString(key);
        std::uint8_t type = 0;
        Stream.Load(type);
        switch (static_cast<ParameterType>(type)) {
        case ParameterType::Number: {
            double v = 0.0;
            Stream.Load(v);
            stored.emplace_back(std::move(key), ScenarioValue(v));
            break;
        }
        case ParameterType::Integer: {
            std::int64_t v = 0;
            Stream.Load(v);
            stored.emplace_back(std::move(key), ScenarioValue(v));
            break;
        }
        case ParameterType::Text:
            stored.emplace_back(std::move(key), ScenarioValue(loadText(Stream, textLimit)));
            break;
        case ParameterType::Array:
            stored.emplace_back(std::move(key), ScenarioValue(LoadValues(Stream)));
            break;
        case ParameterType::Distribution:
            stored.emplace_back(std::move(key), LoadDistribution(Stream));
            break;
        default:
            throw EKarvel("Scenario: an unknown type " + std::to_string(type) + " of " + key);
        }
    }
    return stored;
}

Scenario ScenarioOfStored(ParameterList Parameters, const StoredScenario& Stored)
{
    Scenario s(std::move(Parameters));
    const std::vector<Parameter>& parameters = s.Parameters();
    if (Stored.size() != parameters.size())
        throw EKarvel("the checkpoint's scenario has " + std::to_string(Stored.size()) +
                      " keys, not the model's " + std::to_string(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto& [key, value] = Stored[i];
        if (key != parameters[i].Key)
            throw EKarvel("the checkpoint's scenario has the key '" + Printable(key) +
                          "' where the model has '" + parameters[i].Key + "'");
        const bool distribution = std::holds_alternative<Distribution>(value);
        const bool typed = distribution ? parameters[i].Type == ParameterType::Distribution
                                        : std::get<ScenarioValue>(value).index() ==
                                                  std::get<ScenarioValue>(s.At(i)).index() &&
                                              parameters[i].Type != ParameterType::Distribution;
        if (!typed)
            throw EKarvel("the checkpoint's scenario holds " + key + " of another type");
        s.Set(i, value);
    }
    return s;
}
