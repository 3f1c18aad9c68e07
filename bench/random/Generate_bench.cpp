// Draws per second of every distribution, against what a C++ user would reach for
// instead (std::exponential_distribution over std::mt19937), measured in the same run.
// The closing lines give the ratio of our exponential to the standard one (target: at
// most 3), the cost of the seed swap over a bare step of the shared generator, and the
// draws per second of the exponential and the normal from both sources, the shared
// generator and an MRG32k3a stream of their own (target: the stream at least 0.5x).

#include "random/Distributions.h"
#include "random/Generator.h"
#include "random/Streams.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

std::atomic<long> allocations{0};

} // namespace

// Counts every allocation in the process, so a benchmark can show its loop makes none.
// Kept out of line so the compiler does not pair the inlined malloc and free against the
// operator new and delete of the calling code.
[[gnu::noinline]] void* operator new(std::size_t Size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(Size ? Size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* P) noexcept
{
    std::free(P);
}

[[gnu::noinline]] void operator delete(void* P, std::size_t) noexcept
{
    std::free(P);
}

namespace {

template <class Draw>
void measure(benchmark::State& State, Draw&& draw)
{
    const long before = allocations.load(std::memory_order_relaxed);
    for (auto _ : State)
        benchmark::DoNotOptimize(draw());
    State.counters["allocs/draw"] =
        benchmark::Counter(double(allocations.load(std::memory_order_relaxed) - before),
                           benchmark::Counter::kAvgIterations);
    State.SetItemsProcessed(State.iterations());
}

// BM_Generate/<Distribution>: one Generate through the base class, as a model draws.
// BM_Stream/<Distribution>: the same from the generator's own MRG32k3a stream.
template <class T, class... A>
void registerGenerate(const char* Name, A... Args)
{
    for (tStreamKind source : {tStreamKind::Standard, tStreamKind::Mrg32k3a}) {
        if (source == tStreamKind::Mrg32k3a && std::string(Name) != "Exponential" &&
            std::string(Name) != "Normal")
            continue;
        const std::string prefix = source == tStreamKind::Standard ? "BM_Generate/" : "BM_Stream/";
        benchmark::RegisterBenchmark((prefix + Name).c_str(), [=](benchmark::State& State) {
            std::unique_ptr<tRndm> owned;
            {
                const tStreamScope streams(source, 0, 1);
                owned = std::make_unique<T>(false, Args...);
            }
            tRndm* r = owned.get();
            r->SetSeed(20240601);
            benchmark::DoNotOptimize(r);
            measure(State, [r] { return r->Generate(); });
        });
    }
}

using V = std::vector<double>;

const bool generateRegistered = [] {
    registerGenerate<tRndm>("Rndm");
    registerGenerate<tUniform>("Uniform", 2.0, 5.0);
    registerGenerate<tBinomial>("Binomial", 10, 0.3);
    registerGenerate<tExponential>("Exponential", 700.0);
    registerGenerate<tErlang>("Erlang", 3, 6.0);
    registerGenerate<tPoisson>("Poisson", 4.0);
    registerGenerate<tNormal>("Normal", 10.0, 2.0);
    registerGenerate<tBeta>("Beta", 2.5, 1.5, 0.0, 1.0);
    registerGenerate<tGama>("Gama", 2.5, 1.0, 0.0, 1e300);
    registerGenerate<tDiscrete>("Discrete", V{1, 2, 3, 4}, V{0.1, 0.2, 0.3, 0.4});
    registerGenerate<tLinear>("Linear", V{0, 1, 3, 4}, V{0.0, 0.3, 0.8, 1.0});
    return true;
}();

void BM_StdExponential(benchmark::State& State)
{
    std::mt19937 engine(20240601);
    std::exponential_distribution<double> exponential(1.0 / 700.0);
    measure(State, [&] { return exponential(engine); });
}
BENCHMARK(BM_StdExponential);

// A bare step of the shared generator: BM_Generate/Rndm minus this is the seed swap.
void BM_NextUniform(benchmark::State& State)
{
    SetGlobalSeed(20240601);
    measure(State, [] { return NextUniform(); });
}
BENCHMARK(BM_NextUniform);

// A bare step of an MRG32k3a stream.
void BM_Mrg32k3aNext(benchmark::State& State)
{
    tMrg32k3a stream;
    measure(State, [&stream] { return stream.NextUniform(); });
}
BENCHMARK(BM_Mrg32k3aNext);

// Hands every report to the chosen display reporter and remembers the CPU time per draw
// (steadier than wall time on a shared machine).
class tRatioReporter : public benchmark::BenchmarkReporter {
public:
    explicit tRatioReporter(benchmark::BenchmarkReporter* Inner) : inner(Inner) {}

    bool ReportContext(const Context& C) override { return inner->ReportContext(C); }

    void ReportRuns(const std::vector<Run>& Runs) override
    {
        for (const Run& run : Runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                auto& [sum, count] = perDraw[run.run_name.str()];
                sum += run.cpu_accumulated_time / double(run.iterations);
                ++count;
            }
        inner->ReportRuns(Runs);
    }

    void Finalize() override
    {
        inner->Finalize();
        std::ostream& out =
            dynamic_cast<benchmark::ConsoleReporter*>(inner.get()) ? std::cout : std::cerr;
        const double ours = seconds("BM_Generate/Exponential");
        const double std = seconds("BM_StdExponential");
        const double swap = seconds("BM_Generate/Rndm");
        const double step = seconds("BM_NextUniform");
        if (ours > 0 && std > 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "Exponential / std::exponential_distribution: %.2fx (target <= 3)\n",
                          ours / std);
            out << line;
        }
        if (swap > 0 && step > 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "Seed swap and virtual call over a bare step: %.2f ns\n",
                          (swap - step) * 1e9);
            out << line;
        }
        for (const char* name : {"Exponential", "Normal"}) {
            const double shared = seconds(std::string("BM_Generate/") + name);
            const double stream = seconds(std::string("BM_Stream/") + name);
            if (shared > 0 && stream > 0) {
                char line[200];
                std::snprintf(line, sizeof line,
                              "%s draws per second: shared generator %.1fM, MRG32k3a stream "
                              "%.1fM, ratio %.2fx (target >= 0.5)\n",
                              name, 1e-6 / shared, 1e-6 / stream, shared / stream);
                out << line;
            }
        }
    }

private:
    double seconds(const std::string& Name) const
    {
        const auto found = perDraw.find(Name);
        return found == perDraw.end() ? 0.0 : found->second.first / found->second.second;
    }

    std::unique_ptr<benchmark::BenchmarkReporter> inner;
    std::map<std::string, std::pair<double, int>> perDraw;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tRatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
