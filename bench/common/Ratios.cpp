#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

std::vector<BenchRatio>& BenchRatios()
{
    static std::vector<BenchRatio> ratios;
    return ratios;
}

namespace {

// Shows every run through the library's own display reporter, the one its flags chose
// (--benchmark_format, --benchmark_color, --benchmark_counters_tabular), and keeps each
// benchmark's time per item (per iteration when it counts no items).  With repetitions the
// median stands for the benchmark.
class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    explicit CollectingReporter(benchmark::BenchmarkReporter& Display) : display(Display) {}

    bool ReportContext(const Context& context) override { return display.ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        display.ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || run.iterations == 0 ||
                (run.run_type == Run::RT_Aggregate && !median))
                continue;
            double perUnit = run.GetAdjustedRealTime();
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0)
                perUnit = 1e9 / items->second.value; // ns per item
            perItem[run.run_name.str()] = perUnit;
        }
    }

    void Finalize() override { display.Finalize(); }

    // True when the display is the console table, which the ratio lines may follow.
    bool ShowsTable() const { return dynamic_cast<benchmark::ConsoleReporter*>(&display); }

    std::map<std::string, double> perItem;

private:
    benchmark::BenchmarkReporter& display;
};

} // namespace

int main(int argc, char** argv)
{
    // A ratio compares benchmarks run at different moments, and a shared machine's speed
    // drifts: unless told otherwise, repetitions run interleaved in random order, so that
    // the medians of a ratio see the same conditions.
    std::vector<char*> args(argv, argv + argc);
    const std::string_view interleaving = "--benchmark_enable_random_interleaving";
    if (std::none_of(args.begin(), args.end(), [&](const char* arg) {
            return std::string_view(arg).substr(0, interleaving.size()) == interleaving;
        })) {
        static char interleaved[] = "--benchmark_enable_random_interleaving=true";
        args.push_back(interleaved);
    }
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Initialize has taken the library's flags out of argv: its reporter knows them.
    const std::unique_ptr<benchmark::BenchmarkReporter> display(
        benchmark::CreateDefaultDisplayReporter());
    CollectingReporter reporter(*display);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Other formats are for programs: they get exactly what they asked for.
    if (!reporter.ShowsTable())
        return 0;
    for (const BenchRatio& r : BenchRatios()) {
        auto a = reporter.perItem.find(r.Numerator);
        auto b = reporter.perItem.find(r.Denominator);
        if (a == reporter.perItem.end() || b == reporter.perItem.end())
            continue;
        std::printf("ratio %-48s %s / %s = %.2f\n", r.Label.c_str(), r.Numerator.c_str(),
                    r.Denominator.c_str(), a->second / b->second);
    }
    return 0;
}
