#pragma once

#include "random/Distributions.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class tKVLStream;

// A distribution from the framework's families as a plain value: which generator, and its
// parameters in the model's unit of time.  A model's scenario holds such values; the
// model builds its generators from them with MakeGenerator.

// The framework generator that draws the values.
enum class DistributionKind : std::uint8_t {
    Exponential, // Mean
    Erlang,      // Phases, Mean
    Gamma,       // Shape, Scale
    Normal,      // Mean, Sigma; a negative draw counts as 0
    Uniform,     // Low, High
    Beta,        // Shape1, Shape2, Low, High
    Linear,      // Values, CumProb: a piecewise-linear distribution function
};

// Only the fields its Kind names are read; the others stay 0 and empty, so that two equal
// distributions compare equal.
struct Distribution {
    DistributionKind Kind = DistributionKind::Exponential;
    double Mean = 0.0;
    std::int32_t Phases = 0;
    double Shape = 0.0;
    double Scale = 0.0;
    double Sigma = 0.0;
    double Shape1 = 0.0;
    double Shape2 = 0.0;
    double Low = 0.0;
    double High = 0.0;
    std::vector<double> Values;
    std::vector<double> CumProb;

    bool operator==(const Distribution&) const = default;
};

// An exponential distribution with mean Mean.
[[nodiscard]] Distribution Exponential(double Mean);

// The name a scenario gives the kind: "exponential", "erlang", ...
[[nodiscard]] std::string_view DistributionName(DistributionKind Kind) noexcept;

// A new generator for D, without reseeding from the clock: it takes the shared
// generator's current state as seed and does not step it.  Raises the generator's own
// EKarvel when it refuses the parameters.
[[nodiscard]] std::unique_ptr<tRndm> MakeGenerator(const Distribution& D);

// Whether D can draw negative values, which DrawNotNegative takes as 0.
[[nodiscard]] bool CanDrawNegative(const Distribution& D) noexcept;

// One value from Generator; a negative draw counts as 0 and adds 1 to Cut.
[[nodiscard]] double DrawNotNegative(tRndm& Generator, std::int64_t& Cut);

// The probability that a draw of D, a negative one taken as 0, reaches At or more.
[[nodiscard]] double ChanceOfAtLeast(const Distribution& D, double At);

// The mean of D's draws, a negative one taken as 0.
[[nodiscard]] double MeanOf(const Distribution& D);

// A distribution in an object stream: its Kind (1), Mean (8), Phases (4), Shape, Scale,
// Sigma, Shape1, Shape2, Low, High (8 each), Values and CumProb (StoreValues each).
void StoreDistribution(tKVLStream& Stream, const Distribution& D);
// Refuses an unknown kind.  The parameters are not checked: MakeGenerator refuses those its
// generator cannot take.
[[nodiscard]] Distribution LoadDistribution(tKVLStream& Stream);

// Numbers in an object stream: their count (4), then each (8).
void StoreValues(tKVLStream& Stream, const std::vector<double>& Values);
// Read one by one, so that a count the stream cannot back fails at its end.
[[nodiscard]] std::vector<double> LoadValues(tKVLStream& Stream);
