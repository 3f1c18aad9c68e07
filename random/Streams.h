#pragma once

#include "random/Mrg32k3a.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Where the generator objects (random/Distributions.h) that a thread creates draw from:
// the thread's stream plan, which the experiment engine sets before it builds the model
// of a replication.
//
// - Standard (the default of every thread): each generator object swaps its seed through
//   the shared generator (random/Generator.h), exactly as it always has.
// - Mrg32k3a: each generator object takes its own MRG32k3a stream when it is constructed,
//   numbered in creation order from 0 (NextStream counts them), positioned at the start
//   of substream Substream.  Stream n is n x 2^127 steps after PackageSeed.  A generator's
//   numbers then depend only on its number and the substream, never on how many numbers
//   any other generator (or RandomBelow) drew.
//
// The plan belongs to the thread, like GlobalSeed: a new thread starts with Standard.

enum class tStreamKind : std::uint8_t {
    Standard = 0,
    Mrg32k3a = 1,
};

// "standard" and "mrg32k3a", the names a scenario gives the kinds.
[[nodiscard]] std::string_view StreamKindName(tStreamKind Kind) noexcept;
// The kind with Name, or none.
[[nodiscard]] std::optional<tStreamKind> StreamKindNamed(std::string_view Name) noexcept;

// Substreams 0 to MrgSubstreamCount - 1 fit in a stream (2^127 / 2^76).
inline constexpr std::uint64_t MrgSubstreamCount = std::uint64_t(1) << 51;
// The streams a global seed owns: global seed g's package starts at stream g x 2^32 of the
// default package, so different global seeds never share a stream.
inline constexpr std::uint64_t MrgStreamsPerGlobalSeed = std::uint64_t(1) << 32;

inline constexpr std::string_view SubstreamRangeText =
    "MRG32k3a streams hold substreams 0 to 2^51 - 1";
inline constexpr std::string_view PackageSeedText = "MRG32k3a package seed is not a valid state";
inline constexpr std::string_view StreamKindText = "unknown kind of random streams";

struct tStreamPlan {
    tStreamKind Kind = tStreamKind::Standard;
    tMrgState PackageSeed = MrgDefaultSeed;
    std::uint64_t Substream = 0;
    std::uint64_t NextStream = 0;

    friend bool operator==(const tStreamPlan&, const tStreamPlan&) = default;
};

// The package seed of the global seed Global: the default seed (12345 in all six
// components) advanced by Global x 2^32 streams; global seed 0 gives the published default
// package.
[[nodiscard]] tMrgState PackageSeedOf(std::uint32_t Global) noexcept;

// Refuses with EKarvel an unknown kind (StreamKindText), an invalid package seed
// (PackageSeedText) or a substream of MrgSubstreamCount or more (SubstreamRangeText).
void CheckStreamPlan(const tStreamPlan& Plan);

// The running thread's plan.
[[nodiscard]] const tStreamPlan& StreamPlan() noexcept;
// Replaces the running thread's plan (a resumed checkpoint's, say) after CheckStreamPlan;
// a refused plan changes nothing.
void SetStreamPlan(const tStreamPlan& Plan);

// The plan for replication Replication of a run with the global seed Global: for
// Mrg32k3a, the package of Global, substream Replication, stream 0 next; for Standard, the default
// plan (the seeds stay the caller's business through SetGlobalSeed).  The engine calls it
// on the thread that builds the replication's model, before building it.  Refuses a
// Replication of MrgSubstreamCount or more as SetStreamPlan does.
void UseStreams(tStreamKind Kind, std::uint32_t Global, std::uint64_t Replication);

// UseStreams for the scope's lifetime; the thread's earlier plan comes back when it ends.
class tStreamScope {
public:
    tStreamScope(tStreamKind Kind, std::uint32_t Global, std::uint64_t Replication);
    // Plan (SetStreamPlan) for the scope's lifetime.
    explicit tStreamScope(const tStreamPlan& Plan);
    ~tStreamScope();
    tStreamScope(const tStreamScope&) = delete;
    tStreamScope& operator=(const tStreamScope&) = delete;

private:
    tStreamPlan outer;
};

// For a generator object being constructed: under Mrg32k3a, the state at which stream
// NextStream's substream Substream starts, and NextStream moves on by one; under
// Standard, none.
[[nodiscard]] std::optional<tMrg32k3a> TakeStream() noexcept;
