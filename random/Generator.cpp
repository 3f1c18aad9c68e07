/*
 * Steps or replaces the calling thread's GlobalSeed, the single state behind the shared
 * generator's draws.
 */
#include "random/Generator.h"

#include "persistence/Exceptions.h"

#include <chrono>

thread_local constinit std::uint32_t GlobalSeed = 0;

std::int32_t RandomBelow(std::int32_t N)
{
    if (N <= 0)
        throw EKarvel("RandomBelow : N <= 0");
    GlobalSeed = GlobalSeed * GeneratorMultiplier + 1u;
    // Scales by the high half of the 64-bit product: state 2^31 with N = 10 gives 5.
    return std::int32_t((std::uint64_t(GlobalSeed) * std::uint64_t(N)) >> 32);
}

void ReseedFromClock()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    GlobalSeed = std::uint32_t(static_cast<std::uint64_t>(ticks));
}

void SetGlobalSeed(std::uint32_t Value) noexcept
{
    GlobalSeed = Value;
}
