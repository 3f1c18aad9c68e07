#pragma once

// A main for benchmark binaries that, after the console table, prints the ratio of chosen
// pairs of results measured in the same run: "name: A / B = x" on time per item (CPU time,
// from items_per_second), or real time per iteration for a benchmark that counts no items;
// with --benchmark_repetitions, on the medians.  Other formats (--benchmark_format=json or
// csv) print only what the library prints.  Register pairs at static-initialisation time
// with RENDOVA_RATIO.

#include <string>
#include <vector>

struct BenchRatio {
    std::string Label;
    std::string Numerator; // benchmark name as printed, e.g. "BM_KernelHold/1000"
    std::string Denominator;
};

std::vector<BenchRatio>& BenchRatios();

struct BenchRatioRegistrar {
    BenchRatioRegistrar(std::string label, std::string num, std::string den)
    {
        BenchRatios().push_back({std::move(label), std::move(num), std::move(den)});
    }
};

#define RENDOVA_RATIO_CAT2(a, b) a##b
#define RENDOVA_RATIO_CAT(a, b) RENDOVA_RATIO_CAT2(a, b)
#define RENDOVA_RATIO(label, num, den)                                                             \
    static BenchRatioRegistrar RENDOVA_RATIO_CAT(benchRatio_, __LINE__)(label, num, den)
