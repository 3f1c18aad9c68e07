#include "model/Scenario.h"

#include "persistence/Exceptions.h"

#include <algorithm>
#include <string>

DurationDistribution ExponentialSeconds(double MeanS)
{
    return Exponential(MeanS);
}

std::int32_t TablePositions(std::int32_t PitCount) noexcept
{
    return std::max(PitCount, 3);
}

double DrawSeconds(tRndm& Generator, std::int64_t& Cut)
{
    return DrawNotNegative(Generator, Cut);
}
