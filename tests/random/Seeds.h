#pragma once

#include "random/Generator.h"

#include <cstdint>

// Inverse of the generator's multiplier modulo 2^32.
inline constexpr std::uint32_t inverseMultiplier = 0xD94FA8CDu;
static_assert(std::uint32_t(GeneratorMultiplier * inverseMultiplier) == 1u);

// The state whose successor is State.
constexpr std::uint32_t stateBefore(std::uint32_t State)
{
    return (State - 1u) * inverseMultiplier;
}

// The state from which the next NextUniform returns U (a multiple of 2^-32 in [0, 1)).
constexpr std::uint32_t stateBeforeUniform(double U)
{
    return stateBefore(std::uint32_t(U * 0x1p32));
}
