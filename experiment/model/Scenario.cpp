#include "experiment/model/Scenario.h"

#include "random/Streams.h"

#include <limits>
#include <stdexcept>

Parameter NumberParameter(std::string Key, double Default, Bounds Range, std::string Unit,
                          std::string Help)
{
    Parameter p;
    p.Key = std::move(Key);
    p.Type = ParameterType::Number;
    p.Default = Default;
    p.Range = Range;
    p.Unit = std::move(Unit);
    p.Help = std::move(Help);
    return p;
}

Parameter IntegerParameter(std::string Key, std::int64_t Default, Bounds Range, std::string Help)
{
    Parameter p;
    p.Key = std::move(Key);
    p.Type = ParameterType::Integer;
    p.Default = Default;
    p.Range = Range;
    p.Help = std::move(Help);
    return p;
}

Parameter TextParameter(std::string Key, std::string Default, std::vector<std::string> Choices,
                        std::string Help)
{
    Parameter p;
    p.Key = std::move(Key);
    p.Type = ParameterType::Text;
    p.Default = std::move(Default);
    p.Choices = std::move(Choices);
    p.Help = std::move(Help);
    return p;
}

Parameter ArrayParameter(std::string Key, std::vector<double> Default, Bounds Range,
                         std::string Unit, std::string Help)
{
    Parameter p;
    p.Key = std::move(Key);
    p.Type = ParameterType::Array;
    p.Default = std::move(Default);
    p.Range = Range;
    p.Unit = std::move(Unit);
    p.Help = std::move(Help);
    return p;
}

Parameter DistributionParameter(std::string Table, ::Distribution Default, std::string TimeSuffix,
                                std::string Help)
{
    Parameter p;
    p.Key = std::move(Table);
    p.Type = ParameterType::Distribution;
    p.DefaultDistribution = std::move(Default);
    p.TimeSuffix = std::move(TimeSuffix);
    p.Help = std::move(Help);
    return p;
}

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
