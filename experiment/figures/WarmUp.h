#pragma once

#include "experiment/figures/Statistics.h"
#include "kernel/Message.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The course of one figure over a pilot run, and the warm-up it suggests by MSER-5 (White's
// marginal standard error rule on batch means of five): the truncation point that minimises
// the squared standard error of the mean of what is left, sum of (Z_j - mean)^2 / (m - d)^2
// over the m - d batch means Z_j after the first d, searched over the first half of the
// batches (beyond, too few are left to judge by).

// One replication's course of a figure in Slots equal slots of its run from time 0: per slot
// the sum and the weight of what fell in it (a tally: its observations' sum and count; a
// level: its time average and 1, or 0 and 0 for a slot the run did not reach).
struct FigureSeries {
    tSimTime SlotLength = 1;
    std::vector<double> Sums;
    std::vector<double> Weights;
};

// The slots of a pilot run of Horizon time units: at most MostSlots, each at least one
// time unit long.
inline constexpr std::size_t MostSlots = 1000;
[[nodiscard]] tSimTime SeriesSlotLength(tSimTime Horizon) noexcept;
[[nodiscard]] std::size_t SeriesSlots(tSimTime Horizon) noexcept;

// A tally's observations in the slots of their times.
class TallySeries {
public:
    TallySeries(tSimTime SlotLength, std::size_t Slots);
    void Add(tSimTime Now, double Value) noexcept;
    [[nodiscard]] FigureSeries Take() const { return series; }

private:
    FigureSeries series;
};

// What the pilot's replications say of the warm-up.
struct WarmUpSuggestion {
    std::string Figure;  // the metric's key: "wait_mean"
    std::string Caption; // "Mean wait in the queue"
    std::string Unit;
    tSimTime SlotLength = 1;
    // Per batch of five slots, its mean over every replication, and MSER at each truncation
    // tried (d = 0 to half the batches).
    std::vector<double> Batches;
    std::vector<double> Mser;
    // The truncation: the batches cut, and what that is in time units; unset when MSER still
    // falls at half the batches (the pilot is too short to tell).
    std::optional<std::size_t> Cut;
    tSimTime CutTime = 0;
    // Across the replications: the figure's mean after the truncation and over the whole run.
    MeanInterval Truncated;
    MeanInterval Whole;
};

// MSER-5 on Series, one per replication of the pilot (all of one slot length and count).
// Raises std::invalid_argument when a batch of five slots holds nothing in any replication
// or there are fewer than four batches.
[[nodiscard]] WarmUpSuggestion SuggestWarmUp(const std::vector<FigureSeries>& Series);
