#pragma once

#include "experiment/Statistics.h"
#include "kernel/Simulation.h"
#include "model/Simulacia.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the charts of an experiment show beyond the per-replication figures: histograms
// of the departed locomotives' times and the course of the day in 10-minute slots.  The
// replication's observer fills them only when asked to (experiment/Replication.h); their
// size does not grow with the replications or the days.

// Counts of non-negative values in a fixed number of equal bins from 0.  The width starts
// at FirstWidth and doubles, merging neighbouring pairs, whenever a value falls beyond the
// last bin, so every value is counted exactly once in the bin [k × Width, (k + 1) × Width)
// that holds it at the end.
class Histogram {
public:
    // Requires FirstWidth > 0 and an even Bins >= 2.
    explicit Histogram(double FirstWidth = 60.0, std::size_t Bins = 40);

    // Raises std::invalid_argument for a negative or non-finite value.
    void Add(double Value);

    [[nodiscard]] double Width() const noexcept { return width; }
    [[nodiscard]] const std::vector<std::uint64_t>& Counts() const noexcept { return counts; }
    [[nodiscard]] std::uint64_t Total() const noexcept { return total; }

private:
    double width;
    std::vector<std::uint64_t> counts;
    std::uint64_t total = 0;
};

// The day in slots of 10 minutes.
constexpr tSimTime SlotUnits = 600 * UnitsPerSecond;
constexpr std::size_t SlotsPerDay = static_cast<std::size_t>(UnitsPerDay / SlotUnits);

// The time average of a piecewise-constant value in each 10-minute slot of the day, over
// all the days of one run: slot s averages the value over [s × 10 min, (s + 1) × 10 min)
// of every day that the run reached.  The value is 0 until first set.
class DaySlots {
public:
    // Value holds from Now (cut to Horizon) until the next Set; times never go back.
    void Set(tSimTime Now, tSimTime Horizon, double Value) noexcept;
    // The averages up to Horizon; NaN for a slot the run did not reach.
    [[nodiscard]] std::array<double, SlotsPerDay> Averages(tSimTime Horizon) noexcept;

private:
    std::array<double, SlotsPerDay> area{};
    std::array<double, SlotsPerDay> span{};
    double current = 0.0;
    tSimTime last = 0;
};

// Per slot, the mean of the replications' slot averages with its 95% t interval; a
// replication without a value in a slot is left out there.
class DayProfile {
public:
    void Add(const std::array<double, SlotsPerDay>& Averages) noexcept;
    [[nodiscard]] MeanInterval Slot(std::size_t Index) const;

private:
    // Welford's running mean and sum of squared deviations.
    struct Moments {
        std::size_t Count = 0;
        double Mean = 0.0;
        double Squares = 0.0;
    };
    std::array<Moments, SlotsPerDay> slots{};
};

// The chart figures of one point of an experiment, over all its replications.
struct PointCharts {
    // Of every departed locomotive, in seconds.
    Histogram DepotTime;
    Histogram PitWait;
    // Pit requests waiting, and locomotives arrived and not departed.
    DayProfile Waiting;
    DayProfile InDepot;
};
