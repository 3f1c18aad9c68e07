#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Small statistics for the batch tool: running sums of a sample and the Student t
// interval of its mean.

// The p-quantile of Student's t distribution with Df degrees of freedom (Df >= 1,
// 0 < p < 1), from Boost.Math; raises std::invalid_argument outside that range.
[[nodiscard]] double StudentQuantile(double P, double Df);

// Mean of a sample and, with at least two values, the half-width of its 95% confidence
// interval from the t distribution.  Non-finite values are left out.
struct MeanInterval {
    std::size_t Count = 0;
    double Mean = std::numeric_limits<double>::quiet_NaN();
    // NaN when Count < 2.
    double HalfWidth = std::numeric_limits<double>::quiet_NaN();
};

// With Confidence, the interval at that confidence instead (0 < Confidence < 1).
[[nodiscard]] MeanInterval Summarize(const std::vector<double>& Values, double Confidence = 0.95);

// The mean of Other[r] - Base[r] over the pairs where both are finite, with its 95% t
// interval (or one at Confidence).  The two are paired by index; the shorter one sets the
// pairs.
[[nodiscard]] MeanInterval PairedDifference(const std::vector<double>& Base,
                                            const std::vector<double>& Other,
                                            double Confidence = 0.95);

// Count, sum and maximum of a stream of values, for per-replication means.
struct RunningStat {
    void Add(double Value) noexcept
    {
        ++Count;
        Sum += Value;
        if (Count == 1 || Value > Max)
            Max = Value;
    }
    // NaN when empty.
    double Mean() const noexcept
    {
        return Count ? Sum / static_cast<double>(Count) : std::numeric_limits<double>::quiet_NaN();
    }
    double Maximum() const noexcept
    {
        return Count ? Max : std::numeric_limits<double>::quiet_NaN();
    }

    std::uint64_t Count = 0;
    double Sum = 0.0;
    double Max = 0.0;
};
