#pragma once

// Experiments for the charts' tests: a small seeded run of the standard depot, and
// summaries made by hand whose figures are known.

#include "experiment/ChartData.h"
#include "experiment/Summary.h"

#include <string>
#include <vector>

// Replications consecutive days of the standard depot from program start, with the chart
// figures.
struct SmallRun {
    BatchSummary Summary;
    std::vector<PointCharts> Charts;
};
[[nodiscard]] SmallRun RunStandardDays(int Replications);

// A record whose arrivals are Arrivals, every other figure fixed, for a depot of four pits.
[[nodiscard]] ReplicationResult RecordWithArrivals(double Arrivals);

// A sweep over Keys with one point per entry of Values (a value per key) and, at each point,
// one record per entry of Arrivals[point].
[[nodiscard]] BatchSummary HandMadeSweep(const std::vector<std::string>& Keys,
                                         const std::vector<std::vector<std::string>>& Values,
                                         const std::vector<std::vector<double>>& Arrivals);

// The figure of Summary's metrics called Key.
[[nodiscard]] Metric MetricNamed(const BatchSummary& Summary, const std::string& Key);
