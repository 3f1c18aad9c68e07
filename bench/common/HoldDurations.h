#pragma once

// The hold model's durations, the same stream in every contender: exponential with mean
// 1000 time units, rounded to whole units, from std::mt19937_64 seeded 42.

#include <cmath>
#include <cstdint>
#include <random>

class HoldDurations {
public:
    static constexpr double Mean = 1000.0;
    std::int64_t Next() { return std::llround(dist(rng)); }

private:
    std::mt19937_64 rng{42};
    std::exponential_distribution<double> dist{1.0 / Mean};
};
