#pragma once

#include "experiment/Replication.h"
#include "experiment/Seeding.h"
#include "experiment/Statistics.h"
#include "model/Scenario.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The figures of an experiment.  Every number that the table, the JSON and later reports
// show is computed here, by one function over the per-replication records in replication
// order, so that the same records always give the same figures to the last bit.

// One figure of a replication.
struct Metric {
    // JSON key and column name.
    std::string Key;
    // Digits after the decimal point in the table.
    int Decimals;
    // Shown on a sweep's one line per point.
    bool Headline;
    std::function<double(const ReplicationResult&)> Get;
};

// Every figure of a depot with PitCount pits, in the order shown.  A pit's figure is NaN
// for a record of a depot with fewer pits.
[[nodiscard]] std::vector<Metric> Metrics(std::size_t PitCount);

// One point of an experiment: the depot it ran and its records in replication order.
struct PointResult {
    // The swept values as written, one per swept key; empty without a sweep.
    std::vector<std::string> Values;
    DepotScenario Scenario;
    std::vector<ReplicationResult> Records;
};

// Everything the summary reports.
struct BatchSummary {
    std::int64_t Days = 1;
    // The shared generator's state before the first replication.
    std::uint32_t StartSeed = 0;
    Seeding Mode = Seeding::Consecutive;
    // The swept keys; empty without a sweep, which has exactly one point.
    std::vector<std::string> SweepKeys;
    std::vector<PointResult> Points;
    double WallSeconds = 0.0;
};

// The largest pit count of the points.
[[nodiscard]] std::size_t MaxPitCount(const BatchSummary& Summary);

// Figure M of every record, in replication order.
[[nodiscard]] std::vector<double> Column(const PointResult& Point, const Metric& M);

// Figure M's mean across the replications with its 95% t interval.
[[nodiscard]] MeanInterval Across(const PointResult& Point, const Metric& M);

// The mean of Point's figure M minus Base's in the same replication, with its 95% t
// interval (replications where either has no value are left out).
[[nodiscard]] MeanInterval PairedToBase(const PointResult& Base, const PointResult& Point,
                                        const Metric& M);

// Negative draws taken as 0 over all records of a point.
struct CutDraws {
    std::int64_t Arrivals = 0;
    std::int64_t Repairs = 0;
};
[[nodiscard]] CutDraws TotalCutDraws(const PointResult& Point);

// Whether a scenario draws from a normal distribution, whose negative draws are cut.
[[nodiscard]] bool CutsDraws(const DepotScenario& Scenario);
