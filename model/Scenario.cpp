#include "model/Scenario.h"

#include "persistence/Exceptions.h"

#include <algorithm>
#include <string>

DurationDistribution ExponentialSeconds(double MeanS)
{
    DurationDistribution d;
    d.Kind = DistributionKind::Exponential;
    d.MeanS = MeanS;
    return d;
}

std::int32_t TablePositions(std::int32_t PitCount) noexcept
{
    return std::max(PitCount, 3);
}

std::unique_ptr<tRndm> MakeGenerator(const DurationDistribution& D)
{
    switch (D.Kind) {
    case DistributionKind::Exponential:
        return std::make_unique<tExponential>(false, D.MeanS);
    case DistributionKind::Erlang:
        return std::make_unique<tErlang>(false, D.Phases, D.MeanS);
    case DistributionKind::Gamma:
        return std::make_unique<tGama>(false, D.Shape, D.ScaleS);
    case DistributionKind::Normal:
        return std::make_unique<tNormal>(false, D.MeanS, D.SigmaS);
    case DistributionKind::Uniform:
        return std::make_unique<tUniform>(false, D.LowS, D.HighS);
    case DistributionKind::Beta:
        return std::make_unique<tBeta>(false, D.Shape1, D.Shape2, D.LowS, D.HighS);
    case DistributionKind::Linear:
        return std::make_unique<tLinear>(false, D.ValuesS, D.CumProb);
    }
    throw EKarvel("Scenario: unknown distribution kind " + std::to_string(int(D.Kind)));
}

double DrawSeconds(tRndm& Generator, std::int64_t& Cut)
{
    const double seconds = Generator.Generate();
    if (seconds < 0.0) {
        ++Cut;
        return 0.0;
    }
    return seconds;
}
