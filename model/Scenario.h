#pragma once

#include "experiment/model/Distribution.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a depot is built from: a plain value whose defaults are the standard depot.  It is
// read and checked at the edge (a scenario file, the command line, the window's
// arguments); the depot simulation copies it at construction and looks nothing up in it
// during a run.

// A distribution of durations in seconds (experiment/Distribution.h).
using DurationDistribution = Distribution;

// An exponential distribution with mean MeanS seconds.
[[nodiscard]] DurationDistribution ExponentialSeconds(double MeanS);

// What drives the repair shop's locomotives through the depot: its manager's C++ code, or
// the net model/nets/repair-shop.net with the manager's few routines.  Both give the same
// run.
enum class RepairShopBehaviour : std::uint8_t {
    Code,
    Net,
};

// The bounds of the pit count.
constexpr std::int32_t MinPits = 1;
constexpr std::int32_t MaxPits = 8;

// The depot's parameters.  Durations are in seconds.
struct DepotScenario {
    // Gap between arrivals; the first locomotive arrives at time 0.
    DurationDistribution Arrivals = ExponentialSeconds(700.0);
    // Fixed preparation time in a pit.
    double PreparationS = 500.0;
    DurationDistribution Repair = ExponentialSeconds(1000.0);
    // One leg between a track or a pit and the transfer table.
    double LegS = 40.0;
    // The transfer table's shift per position.
    double ShiftS = 10.0;
    // Service pits at table positions 0 to PitCount - 1 (MinPits to MaxPits); the entry
    // track lies at position 0 and the exit track at position 2 whatever the count.
    std::int32_t PitCount = 4;
    RepairShopBehaviour RepairShop = RepairShopBehaviour::Code;

    bool operator==(const DepotScenario&) const = default;
};

// The transfer table's positions: 0 to max(PitCount, 3) - 1, so that it always reaches
// the exit track.
[[nodiscard]] std::int32_t TablePositions(std::int32_t PitCount) noexcept;

// One duration from Generator in seconds; a negative draw counts as 0 and adds 1 to Cut.
[[nodiscard]] double DrawSeconds(tRndm& Generator, std::int64_t& Cut);
