#include "experiment/model/Parameter.h"

#include "random/Distributions.h"

#include <cmath>

namespace {

Parameter parameter(std::string Key, ParameterType Type, std::string Help)
{
    Parameter p;
    p.Key = std::move(Key);
    p.Type = Type;
    p.Help = std::move(Help);
    return p;
}

} // namespace

Parameter NumberParameter(std::string Key, double Default, Bounds Range, std::string Unit,
                          std::string Help)
{
    Parameter p = parameter(std::move(Key), ParameterType::Number, std::move(Help));
    p.Default = Default;
    p.Range = Range;
    p.Unit = std::move(Unit);
    return p;
}

Parameter IntegerParameter(std::string Key, std::int64_t Default, Bounds Range, std::string Help)
{
    Parameter p = parameter(std::move(Key), ParameterType::Integer, std::move(Help));
    p.Default = Default;
    p.Range = Range;
    return p;
}

Parameter TextParameter(std::string Key, std::string Default, std::vector<std::string> Choices,
                        std::string Help)
{
    Parameter p = parameter(std::move(Key), ParameterType::Text, std::move(Help));
    p.Default = std::move(Default);
    p.Choices = std::move(Choices);
    return p;
}

Parameter ArrayParameter(std::string Key, std::vector<double> Default, Bounds Range,
                         std::string Unit, std::string Help)
{
    Parameter p = parameter(std::move(Key), ParameterType::Array, std::move(Help));
    p.Default = std::move(Default);
    p.Range = Range;
    p.Unit = std::move(Unit);
    return p;
}

Parameter DistributionParameter(std::string Table, ::Distribution Default, std::string TimeSuffix,
                                std::string Help)
{
    Parameter p = parameter(std::move(Table), ParameterType::Distribution, std::move(Help));
    p.DefaultDistribution = std::move(Default);
    p.TimeSuffix = std::move(TimeSuffix);
    return p;
}

double LowestGapRate(double UnitsPerTime)
{
    const double lowest = LongestExponentialDraw * UnitsPerTime / 0x1p62;
    // Two digits: as many tens as 10^Digits holds, then divided back, exactly rounded.
    const double digits = 1.0 - std::floor(std::log10(lowest));
    const double tens = std::pow(10.0, digits);
    return digits >= 0 ? std::ceil(lowest * tens) / tens
                       : std::ceil(lowest / (1.0 / tens)) * (1.0 / tens);
}
