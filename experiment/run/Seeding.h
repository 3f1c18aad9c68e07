#pragma once

#include <cstdint>
#include <string_view>

// How replications get their random streams.
enum class Seeding : std::uint8_t {
    // Replication N continues the shared generator from where replication N - 1 left it:
    // the day the N-th Start after program start shows.
    Consecutive,
    // Replication r starts from ReplicationSeed(global seed, r) alone, so its result
    // depends on nothing else in the process; every point of a sweep sees the same
    // streams in replication r (common random numbers).
    PerReplication,
};

// The command-line names: "consecutive", "per-replication".
[[nodiscard]] std::string_view SeedingName(Seeding Mode) noexcept;

// The shared generator's state at the start of replication R (from 1) under
// per-replication seeding: SplitMix64's finaliser applied to Global x 2^32 + R (modulo
// 2^64), of which the upper 32 bits are kept.  Any two replications below 2^32 get
// different inputs; the finaliser spreads neighbouring ones over the whole range.
[[nodiscard]] std::uint32_t ReplicationSeed(std::uint32_t Global, std::uint64_t R) noexcept;
