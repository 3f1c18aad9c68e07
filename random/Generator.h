#pragma once

#include <cstdint>

// The shared generator: one linear congruential generator per thread whose whole state is
// GlobalSeed.  One step is GlobalSeed := GlobalSeed * 134775813 + 1 (mod 2^32), so the
// sequence runs through all 2^32 states before it repeats.  Generator objects (tRndm and
// its descendants) swap their own seed into GlobalSeed for each draw.  Each thread has its
// own GlobalSeed, so simulations on different threads never disturb each other's draws;
// a program with one thread sees the one generator it always had.

// The running thread's state; 0 when the thread starts (for the main thread, at program
// start).  Constant-initialised, so an access is a plain thread-local load.
extern thread_local constinit std::uint32_t GlobalSeed;

inline constexpr std::uint32_t GeneratorMultiplier = 134775813u;

// Steps GlobalSeed once and returns the new state times 2^-32: exactly representable,
// in [0, 1 - 2^-32].  Exactly 0.0 comes out once per period (from the state whose
// successor is 0).
inline double NextUniform() noexcept
{
    GlobalSeed = GlobalSeed * GeneratorMultiplier + 1u;
    return double(GlobalSeed) * 0x1p-32;
}

// Steps GlobalSeed once and returns floor(GlobalSeed * N / 2^32), an integer in [0, N).
// Raises EKarvel "RandomBelow : N <= 0" (without stepping) when N is not positive, as the
// range would be empty.
[[nodiscard]] std::int32_t RandomBelow(std::int32_t N);

// Sets GlobalSeed from the low 32 bits of the monotonic high-resolution clock.
void ReseedFromClock();

// Sets GlobalSeed to Value, to start a replication from a chosen state.
void SetGlobalSeed(std::uint32_t Value) noexcept;
