#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

std::vector<BenchRatio>& BenchRatios()
{
    static std::vector<BenchRatio> ratios;
    return ratios;
}

namespace {

// Keeps, for every run, its time per item (or per iteration when it counts no items).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            double perUnit = run.GetAdjustedRealTime();
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0)
                perUnit = 1e9 / items->second.value; // ns per item
            seconds[run.benchmark_name()] = perUnit;
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    // With a file or format of its own the caller gets exactly what it asked for.
    bool plain = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_format", 0) == 0)
            plain = false;
    if (plain)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!plain)
        return 0;
    for (const BenchRatio& r : BenchRatios()) {
        auto a = reporter.seconds.find(r.Numerator);
        auto b = reporter.seconds.find(r.Denominator);
        if (a == reporter.seconds.end() || b == reporter.seconds.end())
            continue;
        std::printf("ratio %-48s %s / %s = %.2f\n", r.Label.c_str(), r.Numerator.c_str(),
                    r.Denominator.c_str(), a->second / b->second);
    }
    return 0;
}
