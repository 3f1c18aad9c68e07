// Checks that the samplers' quick logarithm bounds (random/Logarithm.h) leave every draw
// exactly as the library's log2l makes it.  Not a test and not a benchmark: run it once on
// a machine (build/bin/check_logarithm, a few minutes on every core) and read its report.
//
// 1. The table of random/Logarithm.cpp, computed anew in quadruple precision.
// 2. Every one of the 2^32 states of the shared generator: the bounds contain log2l of its
//    uniform, the exponential's double-double logarithm lies within LnPairError of
//    ln 2 log2l (which makes its draws exact for every mean between 2^-900 and 2^900), and
//    the exponential (six means, and one drawing along the generator's
//    sequence as a model does), the normal, the Erlang (2, 3 and 10 phases),
//    the gamma (shapes 0.7 and 2.5) and the beta (1.5, 2.5) drawn from that state equal the
//    draws of the arithmetic written out below with log2l alone.
// 3. At least 10^9 outputs of MRG32k3a streams through the same distributions.
//
// Exit status 0 when every comparison agreed, 1 otherwise.

#include "random/Distributions.h"
#include "random/Generator.h"
#include "random/Logarithm.h"
#include "random/Mrg32k3a.h"
#include "random/Streams.h"

#include <quadmath.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// ---- the arithmetic with log2l alone ------------------------------------------------

constexpr long double ln2 = 0.693147180559945309417232121458176568L;
constexpr long double twoPi = 6.283185307179586477L;

long double lnExt(long double X)
{
    return ln2 * std::log2(X);
}

template <class U>
double positive(U& Next)
{
    const double u = Next();
    return u == 0.0 ? 0x1p-32 : u;
}

template <class U>
double product(U& Next, int Count)
{
    double p = 1.0;
    for (int i = 0; i < Count; ++i)
        p = double(positive(Next) * static_cast<long double>(p));
    return p;
}

template <class U>
long double gammaRef(U& Next, std::int32_t IntShape, double FracShape, double ExpA, double ExpB)
{
    long double i = 0.0L;
    if (IntShape > 0)
        i = -lnExt(product(Next, IntShape));
    if (FracShape == 0.0)
        return i;
    double x;
    double s;
    do {
        const long double ua = positive(Next);
        const long double ub = positive(Next);
        x = double(std::exp(ExpA * lnExt(ua)));
        s = double(x + std::exp(ExpB * lnExt(ub)));
    } while (s > 1.0);
    return i - lnExt(positive(Next)) * (static_cast<long double>(x) / s);
}

template <class U>
double reference(const tRndm& R, U& Next)
{
    if (auto* e = dynamic_cast<const tExponential*>(&R))
        return double(lnExt(positive(Next)) * e->NegMean);
    if (auto* e = dynamic_cast<const tErlang*>(&R))
        return double(lnExt(product(Next, e->Phases)) * e->Factor);
    if (auto* n = dynamic_cast<const tNormal*>(&R)) {
        const long double u1 = positive(Next);
        const long double u2 = Next();
        return double(std::sqrt(-2.0L * lnExt(u1)) * n->Sigma * std::cos(twoPi * u2) + n->Mean);
    }
    if (auto* g = dynamic_cast<const tGama*>(&R)) {
        double r = double(gammaRef(Next, g->IntShape, g->FracShape, g->ExpA, g->ExpB) * g->Scale);
        return std::min(std::max(r, g->MinValue), g->MaxValue);
    }
    auto& b = dynamic_cast<const tBeta&>(R);
    const long double g1 = double(gammaRef(Next, b.IntShape1, b.FracShape1, b.ExpA1, b.ExpB1));
    const long double g2 = gammaRef(Next, b.IntShape2, b.FracShape2, b.ExpA2, b.ExpB2);
    return double(g1 / (g1 + g2) * b.Scale + b.Shift);
}

// The distributions checked, each in a fresh object (one per thread).
std::vector<std::unique_ptr<tRndm>> distributions()
{
    std::vector<std::unique_ptr<tRndm>> d;
    for (double mean : {1000.0, 700.0, 1.0, 1.0 / 2.4, 1e-3, 12345.678})
        d.push_back(std::make_unique<tExponential>(false, mean));
    d.push_back(std::make_unique<tNormal>(false, 3.0, 2.0));
    for (int phases : {2, 3, 10})
        d.push_back(std::make_unique<tErlang>(false, phases, 50.0));
    d.push_back(std::make_unique<tGama>(false, 0.7, 4.0));
    d.push_back(std::make_unique<tGama>(false, 2.5, 1.0));
    d.push_back(std::make_unique<tBeta>(false, 1.5, 2.5, 0.0, 10.0));
    return d;
}

// Runs Work(begin, end) over [0, Count) on every core.
template <class Work>
void onEveryCore(std::uint64_t Count, Work work)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { work(Count * t / threads, Count * (t + 1) / threads); });
    for (auto& th : pool)
        th.join();
}

// ---- 1. the table -------------------------------------------------------------------

double roundToBits(__float128 V, int Bits)
{
    int exponent;
    frexpq(V, &exponent);
    return double(ldexpq(rintq(ldexpq(V, Bits - exponent)), exponent - Bits));
}

bool checkTable()
{
    int wrong = 0;
    for (int j = 0; j < 256; ++j) {
        const double c = j == 0     ? 1.0
                         : j == 255 ? 0.5
                                    : roundToBits(1 / (1 + (j + __float128(0.5)) / 256), 11);
        const __float128 t = -log2q(__float128(c));
        const double hi = t == 0 ? 0.0 : roundToBits(t, 44);
        const double lo = double(t - hi);
        if (LogCells[j].C != c || LogCells[j].THi != hi || LogCells[j].TLo != lo)
            ++wrong;
    }
    std::printf("table: %d of 256 cells differ from quadruple precision\n", wrong);
    return wrong == 0;
}

// ---- 2. every state of the shared generator -------------------------------------------

bool checkSharedGenerator()
{
    constexpr std::uint64_t states = std::uint64_t(1) << 32;
    std::atomic<std::uint64_t> outside{0};
    std::atomic<std::uint64_t> pairsOutside{0};
    std::atomic<std::uint64_t> draws{0};
    std::atomic<std::uint64_t> wrong{0};
    onEveryCore(states, [&](std::uint64_t begin, std::uint64_t end) {
        auto d = distributions();
        std::uint64_t out = 0;
        std::uint64_t pairsOut = 0;
        std::uint64_t n = 0;
        std::uint64_t bad = 0;
        // One exponential drawing on along the generator's own sequence, as a model draws
        // (it works each draw out ahead of the call that returns it).
        tExponential chained(false, 700.0);
        chained.SetSeed(std::int32_t(begin));
        std::uint32_t chain = std::uint32_t(begin);
        for (std::uint64_t s = begin; s < end; ++s) {
            auto step = [&chain] {
                chain = chain * GeneratorMultiplier + 1u;
                return double(chain) * 0x1p-32;
            };
            const double want = reference(chained, step);
            ++n;
            if (chained.Generate() != want)
                ++bad;
            const std::uint32_t state = std::uint32_t(s);
            const double u = double(state * GeneratorMultiplier + 1u) * 0x1p-32;
            const double x = u == 0.0 ? 0x1p-32 : u;
            const tLog2Bounds b = Log2Bounds(x);
            const long double exact = ExactLog2(x);
            if (!(b.Low <= exact && exact <= b.High))
                ++out;
            // The exponential's double-double logarithm within its error of ln 2 log2l, for
            // every mean at once: Hi is near the value, so Hi - value is exact.
            const long double value = ln2 * exact;
            const tLnPair pair = LnPair(x);
            const long double error = (static_cast<long double>(pair.Hi) - value) + pair.Lo;
            if (!(std::fabs(error) <= LnPairError * std::fabs(value)))
                ++pairsOut;
            for (auto& r : d) {
                // The gamma and beta take many uniforms a draw: every 64th state will do.
                if ((dynamic_cast<tGama*>(r.get()) || dynamic_cast<tBeta*>(r.get())) && (s & 63))
                    continue;
                r->SetSeed(std::int32_t(state));
                std::uint32_t g = state;
                auto next = [&g] {
                    g = g * GeneratorMultiplier + 1u;
                    return double(g) * 0x1p-32;
                };
                const double want = reference(*r, next);
                const double got = r->Generate();
                ++n;
                if (!(got == want || (std::isnan(got) && std::isnan(want))))
                    ++bad;
            }
        }
        outside += out;
        pairsOutside += pairsOut;
        draws += n;
        wrong += bad;
    });
    std::printf("shared generator: %llu states, bounds missing log2l for %llu, the exponential's "
                "logarithm beyond its error for %llu; %llu draws, %llu differing\n",
                (unsigned long long)states, (unsigned long long)outside.load(),
                (unsigned long long)pairsOutside.load(), (unsigned long long)draws.load(),
                (unsigned long long)wrong.load());
    return outside == 0 && pairsOutside == 0 && wrong == 0;
}

// ---- 3. MRG32k3a streams --------------------------------------------------------------

// Counts the uniforms a stream gives.
struct tCounting {
    tMrg32k3a& Stream;
    std::uint64_t& Count;
    double operator()()
    {
        ++Count;
        return Stream.NextUniform();
    }
};

bool checkStreams(std::uint64_t Outputs)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> uniforms{0};
    std::atomic<std::uint64_t> draws{0};
    std::atomic<std::uint64_t> wrong{0};
    onEveryCore(threads, [&](std::uint64_t begin, std::uint64_t) {
        const tStreamScope plan(tStreamKind::Mrg32k3a, 7, begin);
        auto d = distributions();
        std::uint64_t count = 0;
        std::uint64_t n = 0;
        std::uint64_t bad = 0;
        while (count < Outputs / threads) {
            for (auto& r : d) {
                tMrg32k3a copy = *r->OwnStream;
                tCounting next{copy, count};
                const double want = reference(*r, next);
                const double got = r->Generate();
                ++n;
                if (got != want || !(copy == *r->OwnStream))
                    ++bad;
            }
        }
        uniforms += count;
        draws += n;
        wrong += bad;
    });
    std::printf("MRG32k3a streams: %llu uniforms in %llu draws, %llu differing\n",
                (unsigned long long)uniforms.load(), (unsigned long long)draws.load(),
                (unsigned long long)wrong.load());
    return wrong == 0;
}

} // namespace

int main()
{
    const auto start = std::chrono::steady_clock::now();
    bool ok = checkTable();
    ok = checkSharedGenerator() && ok;
    ok = checkStreams(1'200'000'000) && ok;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s in %.0f s\n", ok ? "all agree" : "DIFFERENCES FOUND", seconds);
    return ok ? 0 : 1;
}
