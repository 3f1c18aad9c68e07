#pragma once

#include "experiment/figures/ExactSum.h"
#include "experiment/figures/Statistics.h"
#include "kernel/Message.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the charts of an experiment show beyond the per-replication figures: histograms of
// a tally's observations and the course of a level over a period (a day) in slots.  They
// are collected only when a report is asked for; their size does not grow with the
// replications or the run's length.

// Counts of non-negative values in a fixed number of equal bins from 0.  The width starts
// at FirstWidth and doubles, merging neighbouring pairs, whenever a value falls beyond the
// last bin, so every value is counted exactly once in the bin [k × Width, (k + 1) × Width)
// that holds it at the end.
class Histogram {
public:
    // Requires FirstWidth > 0 and an even Bins >= 2.
    explicit Histogram(double FirstWidth = 60.0, std::size_t Bins = 40);
    // As it was written: a width that is FirstWidth doubled some times, and its counts.
    // Raises std::invalid_argument for a width or counts no histogram can have.
    Histogram(double FirstWidth, double Width, std::vector<std::uint64_t> Counts);

    // Raises std::invalid_argument for a negative or non-finite value.
    void Add(double Value);
    // Adds Other's counts (a histogram of the same first width and bins), widening either
    // as needed: the result is the histogram of both histograms' values.
    void Merge(const Histogram& Other);

    [[nodiscard]] double FirstWidth() const noexcept { return firstWidth; }
    [[nodiscard]] double Width() const noexcept { return width; }
    [[nodiscard]] const std::vector<std::uint64_t>& Counts() const noexcept { return counts; }
    [[nodiscard]] std::uint64_t Total() const noexcept { return total; }

private:
    void widen();

    double firstWidth;
    double width;
    std::vector<std::uint64_t> counts;
    std::uint64_t total = 0;
};

// The time average of a piecewise-constant value in each slot of a period (10-minute
// slots of a day), over all the periods of one run: slot s averages the value over
// [s × Length, (s + 1) × Length) of every period the run reached.  The value is 0 until
// first set.
class SlotAverages {
public:
    // Requires 0 < Length <= Period.
    SlotAverages(tSimTime Length, tSimTime Period);

    // Value holds from Now (cut to Horizon) until the next Set; times never go back.
    void Set(tSimTime Now, tSimTime Horizon, double Value) noexcept;
    // Starts again at Now, keeping the current value (the end of a warm-up).
    void Restart(tSimTime Now) noexcept;
    // The averages up to Horizon; NaN for a slot the run did not reach.
    [[nodiscard]] std::vector<double> Averages(tSimTime Horizon) noexcept;

    [[nodiscard]] std::size_t Slots() const noexcept { return area.size(); }
    [[nodiscard]] tSimTime Length() const noexcept { return length; }

private:
    tSimTime length;
    tSimTime period;
    std::vector<double> area;
    std::vector<double> span;
    double current = 0.0;
    tSimTime last = 0;
};

// Per slot, the mean of the replications' slot averages with its 95% t interval; a
// replication without a value in a slot is left out there.  The sums are exact, so that
// the replications in any order, or in parts merged later (shards), give the same figures
// to the last bit.
class SlotProfile {
public:
    explicit SlotProfile(std::size_t Slots = 0) : slots(Slots) {}

    // One slot: how many replications have a value there, the sum of the values and of
    // their squares.
    struct Moments {
        std::uint64_t Count = 0;
        ExactSum Sum;
        ExactSum Squares;
    };

    void Add(const std::vector<double>& Averages);
    // Adds another profile's replications.
    void Merge(const SlotProfile& Other);
    [[nodiscard]] MeanInterval Slot(std::size_t Index) const;
    [[nodiscard]] std::size_t Slots() const noexcept { return slots.size(); }
    [[nodiscard]] const std::vector<Moments>& All() const noexcept { return slots; }
    std::vector<Moments>& All() noexcept { return slots; }

private:
    std::vector<Moments> slots;
};

// Count × Squares − Sum², exactly rounded: Count times the sum of squared deviations from
// the mean, never negative for a slot that values can give.
[[nodiscard]] double ScaledDeviations(const SlotProfile::Moments& M);
