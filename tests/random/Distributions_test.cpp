#include "random/Distributions.h"

#include "Seeds.h"
#include "persistence/DynArray.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"
#include "random/Generator.h"
#include "random/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tMake = std::function<std::unique_ptr<tRndm>()>;

template <class T, class... A>
tMake make(A... args)
{
    return [=] { return std::make_unique<T>(false, args...); };
}

struct tKind {
    const char* name;
    tMake make;
};

// One of every class, with parameters that exercise all of its sampler's branches.
const std::vector<tKind>& allKinds()
{
    static const std::vector<tKind> kinds = {
        {"Rndm", [] { return std::make_unique<tRndm>(false); }},
        {"Uniform", make<tUniform>(2.0, 5.0)},
        {"Binomial", make<tBinomial>(7, 0.4)},
        {"Exponential", make<tExponential>(10.0)},
        {"Erlang", make<tErlang>(3, 6.0)},
        {"Poisson", make<tPoisson>(4.0)},
        {"Normal", make<tNormal>(10.0, 2.0)},
        {"Beta", make<tBeta>(2.5, 0.5, 1.0, 3.0)},
        {"Gama", make<tGama>(1.5, 2.0)},
        {"Discrete",
         make<tDiscrete>(std::vector<double>{1, 2, 3}, std::vector<double>{0.25, 0.25, 0.5})},
        {"Linear", make<tLinear>(std::vector<double>{0, 1, 3}, std::vector<double>{0.0, 0.3, 1.0})},
    };
    return kinds;
}

// Each draw leaves the shared state equal to the object's seed.
double draw(tRndm& R)
{
    const double x = R.Generate();
    EXPECT_EQ(GlobalSeed, std::uint32_t(R.Seed));
    return x;
}

TEST(Rndm, TakesTheSharedStateWithoutSteppingAndSetSeedSetsBoth)
{
    SetGlobalSeed(4242);
    tExponential e(false, 700.0);
    EXPECT_EQ(e.StartSeed, 4242);
    EXPECT_EQ(e.Seed, 4242);
    EXPECT_EQ(GlobalSeed, 4242u);
    e.SetSeed(-5);
    EXPECT_EQ(e.StartSeed, -5);
    EXPECT_EQ(e.Seed, -5);
    EXPECT_EQ(e.NegMean, -700.0);
}

TEST(Rndm, EveryClassKeepsItsOwnSequenceWhateverDrawsInterleave)
{
    for (const tKind& kind : allKinds()) {
        SCOPED_TRACE(kind.name);
        const auto alone = kind.make();
        const auto mixed = kind.make();
        alone->SetSeed(123456789);
        mixed->SetSeed(123456789);
        std::vector<double> expected;
        for (int i = 0; i < 40; ++i)
            expected.push_back(draw(*alone));
        std::size_t other = 0;
        for (int i = 0; i < 40; ++i) {
            // Something else draws from the shared generator and from other objects.
            (void)RandomBelow(1000 + i);
            const auto intruder = allKinds()[other++ % allKinds().size()].make();
            intruder->SetSeed(i);
            draw(*intruder);
            EXPECT_EQ(draw(*mixed), expected[i]) << "draw " << i;
        }
        EXPECT_EQ(mixed->Seed, alone->Seed);
        EXPECT_EQ(mixed->StartSeed, 123456789);
    }
}

TEST(Rndm, TheSharedStateContinuesFromTheLastDrawnObject)
{
    tRndm r(false);
    r.SetSeed(0);
    EXPECT_EQ(draw(r), 0x1p-32);
    EXPECT_EQ(r.Seed, 1);
    SetGlobalSeed(99);
    EXPECT_EQ(draw(r), 134775814 * 0x1p-32);
    // The next RandomBelow continues this object's sequence: its third state is 3698175007.
    EXPECT_EQ(RandomBelow(1000), 861);
    EXPECT_EQ(GlobalSeed, 3698175007u);
}

// An exponential works each draw out ahead; a seed or mean changed in between, by SetSeed,
// ResetPar or the fields themselves, gives the draws a fresh object gives.
TEST(Rndm, AnExponentialChangedBetweenDrawsDrawsAsAFreshOne)
{
    auto fresh = [](std::int32_t Seed, double Mean) {
        tExponential e(false, Mean);
        e.SetSeed(Seed);
        return e.Generate();
    };
    tExponential e(false, 700.0);
    e.SetSeed(5);
    e.Generate();
    const std::int32_t after = e.Seed;
    EXPECT_EQ(e.Generate(), fresh(after, 700.0));
    e.ResetPar(10.0);
    const std::int32_t reset = e.Seed;
    EXPECT_EQ(e.Generate(), fresh(reset, 10.0));
    e.NegMean = -3.0;
    const std::int32_t before = e.Seed;
    EXPECT_EQ(e.Generate(), fresh(before, 3.0));
    e.Seed = 12345;
    EXPECT_EQ(e.Generate(), fresh(12345, 3.0));
    e.SetSeed(12345);
    EXPECT_EQ(e.Generate(), fresh(12345, 3.0));
    EXPECT_EQ(GlobalSeed, std::uint32_t(e.Seed));
}

// A fresh process seeds the depot's two generators this way; the sequence of the second
// starts where RandomBelow left the shared state.
TEST(Rndm, ModelSeedingFromAFreshState)
{
    SetGlobalSeed(0);
    tExponential arrivals(false, 700.0);
    arrivals.SetSeed(RandomBelow(7654321));
    tExponential repairs(false, 1000.0);
    repairs.SetSeed(RandomBelow(1234567));
    EXPECT_EQ(arrivals.Seed, 0);
    EXPECT_EQ(repairs.Seed, 38740);
    EXPECT_DOUBLE_EQ(draw(arrivals), -std::log(0x1p-32) * 700.0);
}

// Walks the generator back Steps states from 0, so that the Steps-th uniform drawn is 0.0.
std::int32_t seedWithZeroAt(int Steps)
{
    std::uint32_t s = 0;
    for (int i = 0; i < Steps; ++i)
        s = stateBefore(s);
    return std::int32_t(s);
}

TEST(Rndm, AZeroUniformGivesAFiniteOutcome)
{
    const double ln2to32 = 32.0 * std::numbers::ln2;
    const struct {
        tKind kind;
        double expected;
    } exact[] = {
        {{"Rndm", [] { return std::make_unique<tRndm>(false); }}, 0.0},
        {{"Uniform", make<tUniform>(2.0, 5.0)}, 2.0},
        {{"Binomial", make<tBinomial>(1, 0.5)}, 1.0},
        {{"Exponential", make<tExponential>(10.0)}, 10.0 * ln2to32},
        {{"Erlang", make<tErlang>(1, 10.0)}, 10.0 * ln2to32},
        {{"Poisson", make<tPoisson>(4.0)}, 0.0},
        // The second uniform, from state 0, is 2^-32: the cosine is 1 to double precision.
        {{"Normal", make<tNormal>(0.0, 1.0)}, std::sqrt(2.0 * ln2to32)},
        {{"Gama", make<tGama>(1.0, 1.0)}, ln2to32},
        // A uniform on the first breakpoint selects the first class, even one of probability 0.
        {{"Discrete", make<tDiscrete>(std::vector<double>{7, 8}, std::vector<double>{0.0, 1.0})},
         7.0},
        {{"Linear", make<tLinear>(std::vector<double>{3, 5}, std::vector<double>{0.0, 1.0})}, 3.0},
    };
    for (const auto& c : exact) {
        SCOPED_TRACE(c.kind.name);
        const auto r = c.kind.make();
        r->SetSeed(seedWithZeroAt(1));
        EXPECT_DOUBLE_EQ(draw(*r), c.expected);
    }
    // Wherever the zero falls among the uniforms of a draw, the result stays finite.
    for (const tKind& kind : allKinds())
        for (int at = 1; at <= 8; ++at) {
            SCOPED_TRACE(std::string(kind.name) + " zero at uniform " + std::to_string(at));
            const auto r = kind.make();
            r->SetSeed(seedWithZeroAt(at));
            EXPECT_TRUE(std::isfinite(draw(*r)));
        }
    for (double shape : {0.5, 0.05, 0.999}) {
        tGama g(false, shape, 1.0);
        tBeta b(false, shape, 0.05, 0.0, 1.0);
        for (int at = 1; at <= 4; ++at) {
            SCOPED_TRACE(shape);
            g.SetSeed(seedWithZeroAt(at));
            b.SetSeed(seedWithZeroAt(at));
            EXPECT_TRUE(std::isfinite(draw(g)));
            const double x = draw(b);
            EXPECT_TRUE(x >= 0.0 && x <= 1.0) << x;
        }
    }
}

TEST(Rndm, CountsOfZeroOrLessDrawNothing)
{
    tBinomial b(false, 5, 0.5);
    tErlang e(false, 2, 3.0);
    for (std::int32_t n : {0, -4}) {
        b.Trials = n;
        e.Phases = n;
        b.SetSeed(555);
        e.SetSeed(556);
        EXPECT_EQ(draw(b), 0.0);
        EXPECT_EQ(draw(e), 0.0);
        EXPECT_EQ(b.Seed, 555);
        EXPECT_EQ(e.Seed, 556);
    }
    SetGlobalSeed(31);
    EXPECT_EQ(GammaVariate(0, 0.0, 0.0, 0.0), 0.0);
    EXPECT_EQ(GammaVariate(-3, 0.0, 0.0, 0.0), 0.0);
    EXPECT_EQ(GlobalSeed, 31u);
}

TEST(Rndm, PoissonOfMeanZeroReturnsZeroAfterOneDraw)
{
    tPoisson p(false, 0.0);
    EXPECT_EQ(p.Threshold, 1.0);
    p.SetSeed(stateBeforeUniform(1.0 - 0x1p-32));
    EXPECT_EQ(draw(p), 0.0);
    EXPECT_EQ(std::uint32_t(p.Seed), 0xFFFFFFFFu);
    // A threshold of 0 or below set directly still ends once the product underflows.
    p.Threshold = -1.0;
    EXPECT_GT(draw(p), 100.0);
}

TEST(Rndm, GamaClampsToItsBoundsAndMaxValueWins)
{
    tGama g(false, 2.0, 1.0, 0.5, 3.0);
    g.SetSeed(7);
    bool low = false;
    bool high = false;
    for (int i = 0; i < 2000; ++i) {
        const double x = draw(g);
        ASSERT_TRUE(x >= 0.5 && x <= 3.0) << x;
        low = low || x == 0.5;
        high = high || x == 3.0;
    }
    EXPECT_TRUE(low && high);
    g.MinValue = 4.0;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(draw(g), 3.0);
}

TEST(Rndm, GammaVariateWithInconsistentExponentsGivesUpInsteadOfLooping)
{
    tGama g(false, 0.5, 1.0);
    g.ExpA = 0.0; // every pair sums to 2 and is rejected
    g.ExpB = 0.0;
    g.SetSeed(9);
    try {
        g.Generate();
        ADD_FAILURE() << "no error";
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "GammaVariate : no pair accepted in 1000 attempts");
    }
    EXPECT_EQ(GlobalSeed, std::uint32_t(g.Seed));
    EXPECT_NE(g.Seed, 9);
}

// Draws with U set to each given uniform in turn.
template <class T>
double drawAt(T& R, double U)
{
    R.SetSeed(std::int32_t(stateBeforeUniform(U)));
    return draw(R);
}

TEST(Rndm, DiscreteSelectsTheLowerClassOnABreakpoint)
{
    tDiscrete d(false, {1, 2, 3}, {0.25, 0.25, 0.5});
    const struct {
        double u;
        double value;
    } cases[] = {
        {0.0, 1}, {0.25, 1}, {0.25 + 0x1p-32, 2}, {0.5, 2}, {0.5 + 0x1p-32, 3}, {1.0 - 0x1p-32, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drawAt(d, c.u), c.value) << "U = " << c.u;
}

TEST(Rndm, DiscreteNormalisesItsCumulativeTable)
{
    tDiscrete d(false, {1, 2, 3}, {0.5, 0.5 - 1e-10, 0.0});
    ASSERT_EQ(DynDim1(d.CumProb), 3);
    ASSERT_EQ(DynDim2(d.CumProb), sizeof(double));
    EXPECT_EQ(d.CumProb[1], 1.0);
    EXPECT_EQ(d.CumProb[2], 1.0);
    EXPECT_EQ(d.Values[2], 3.0);
    // The class of probability 0 at the end is never drawn.
    EXPECT_EQ(drawAt(d, 1.0 - 0x1p-32), 2.0);
}

TEST(Rndm, LinearInterpolatesBetweenBreakpointsAndDrawsTheMassAtItsStart)
{
    tLinear two(false, {2, 10}, {0.0, 1.0});
    for (double u : {0.0, 0.125, 0.5, 0.75, 1.0 - 0x1p-32})
        EXPECT_DOUBLE_EQ(drawAt(two, u), 2 + u * (10 - 2)) << "U = " << u;

    tLinear three(false, {0, 1, 3}, {0.0, 0.25, 1.0});
    EXPECT_EQ(drawAt(three, 0.25), 1.0);
    EXPECT_DOUBLE_EQ(drawAt(three, 0.625), 2.0);

    // Probability 0.5 at the value 4, then linear up to 6.
    tLinear atom(false, {4, 6}, {0.5, 1.0});
    for (double u : {0.0, 0.25, 0.5 - 0x1p-32, 0.5})
        EXPECT_EQ(drawAt(atom, u), 4.0) << "U = " << u;
    EXPECT_DOUBLE_EQ(drawAt(atom, 0.75), 5.0);
}

TEST(Rndm, TableScansStopAtTheEndOfShortOrDamagedTables)
{
    // A last cumulative entry below the largest uniform, written directly.
    tDiscrete d(false, {1, 2}, {0.5, 0.5});
    d.CumProb[1] = 0.75;
    EXPECT_EQ(drawAt(d, 0.875), 2.0);
    tLinear l(false, {0, 1}, {0.0, 1.0});
    l.CumProb[1] = 0.5;
    EXPECT_TRUE(std::isfinite(drawAt(l, 0.875)));

    // Tables of different lengths: only the shorter is read.
    void* longer = DynNew(4, sizeof(double));
    std::fill_n(DynData<double>(longer), 4, 0.1);
    DynFree(d.CumProb);
    d.CumProb = DynData<double>(longer);
    EXPECT_EQ(drawAt(d, 0.875), 2.0);

    // Empty tables raise before drawing.
    DynFree(d.Values);
    DynFree(l.CumProb);
    d.SetSeed(17);
    l.SetSeed(17);
    try {
        d.Generate();
        ADD_FAILURE();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Discrete.Generate : empty table");
    }
    try {
        l.Generate();
        ADD_FAILURE();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Linear.Generate : fewer than 2 breakpoints");
    }
    EXPECT_EQ(d.Seed, 17);
    EXPECT_EQ(l.Seed, 17);
}

TEST(Rndm, ResetParReplacesTablesAndParameters)
{
    tDiscrete d(false, {1, 2}, {0.5, 0.5});
    d.ResetPar({4, 5, 6}, {0.0, 0.0, 1.0});
    EXPECT_EQ(DynDim1(d.Values), 3);
    EXPECT_EQ(drawAt(d, 0.5), 6.0);
    tLinear l(false, {0, 1}, {0.0, 1.0});
    l.ResetPar({10, 20, 40}, {0.0, 0.5, 1.0});
    EXPECT_EQ(DynDim1(l.CumProb), 3);
    EXPECT_DOUBLE_EQ(drawAt(l, 0.75), 30.0);
    tExponential e(false, 1.0);
    e.ResetPar(1e-300);
    EXPECT_EQ(e.NegMean, -1e-300);
}

void expectRefused(const std::function<void()>& Action, const std::string& Text)
{
    try {
        Action();
        ADD_FAILURE() << "accepted; expected: " << Text;
    } catch (const EKarvel& e) {
        EXPECT_EQ(e.what(), Text);
    }
}

TEST(Rndm, EveryInvalidParameterIsRefusedWithItsText)
{
    using V = std::vector<double>;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const V big(65536, 1.0 / 65536);
    const V rising = [] {
        V v(65536);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = double(i + 1) / 65536;
        return v;
    }();
    const struct {
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {[] { tExponential(false, 0.0); }, "Exponential.ResetPar : Mean <= 0"},
        {[] { tExponential(false, -1.0); }, "Exponential.ResetPar : Mean <= 0"},
        {[&] { tExponential(false, nan); }, "Exponential.ResetPar : Mean <= 0"},
        {[] { tUniform(false, 3.0, 2.0); }, "Uniform.ResetPar : High < Low"},
        {[&] { tUniform(false, -inf, 2.0); }, "Uniform.ResetPar : bounds not finite"},
        {[] { tUniform(false, -1e308, 1e308); }, "Uniform.ResetPar : bounds not finite"},
        {[&] { tUniform(false, nan, 1.0); }, "Uniform.ResetPar : High < Low"},
        {[] { tBinomial(false, -1, 0.5); }, "Binomial.ResetPar : Trials < 0"},
        {[] { tBinomial(false, 3, 1.5); }, "Binomial.ResetPar : Probability outside [0, 1]"},
        {[] { tBinomial(false, 3, -0.1); }, "Binomial.ResetPar : Probability outside [0, 1]"},
        {[&] { tBinomial(false, 3, nan); }, "Binomial.ResetPar : Probability outside [0, 1]"},
        {[] { tErlang(false, 0, 1.0); }, "Erlang.ResetPar : Phases < 1"},
        {[] { tErlang(false, 501, 1.0); }, "Erlang.ResetPar : Phases > 500"},
        {[] { tErlang(false, 2, 0.0); }, "Erlang.ResetPar : Mean <= 0"},
        {[] { tPoisson(false, -0.5); }, "Poisson.ResetPar : Mean < 0"},
        {[&] { tPoisson(false, nan); }, "Poisson.ResetPar : Mean < 0"},
        {[] { tPoisson(false, 700.5); }, "Poisson.ResetPar : Mean > 700"},
        {[&] { tNormal(false, inf, 1.0); }, "Normal.ResetPar : Mean not finite"},
        {[] { tNormal(false, 0.0, -1.0); }, "Normal.ResetPar : Sigma < 0"},
        {[&] { tNormal(false, 0.0, inf); }, "Normal.ResetPar : Sigma not finite"},
        {[] { tBeta(false, 0.0, 1.0); }, "Beta.ResetPar : Shape1 <= 0"},
        {[] { tBeta(false, 500.5, 1.0); }, "Beta.ResetPar : Shape1 > 500"},
        {[] { tBeta(false, 1.0, -2.0); }, "Beta.ResetPar : Shape2 <= 0"},
        {[] { tBeta(false, 1.0, 501.0); }, "Beta.ResetPar : Shape2 > 500"},
        {[] { tBeta(false, 0.04, 0.049); }, "Beta.ResetPar : Shape1 and Shape2 < 0.05"},
        {[] { tBeta(false, 1.0, 1.0, 2.0, 1.0); }, "Beta.ResetPar : High < Low"},
        {[&] { tBeta(false, 1.0, 1.0, 0.0, inf); }, "Beta.ResetPar : bounds not finite"},
        {[] { tGama(false, 0.0, 1.0); }, "Gama.ResetPar : Shape <= 0"},
        {[] { tGama(false, 500.25, 1.0); }, "Gama.ResetPar : Shape > 500"},
        {[] { tGama(false, 1.0, 0.0); }, "Gama.ResetPar : Scale <= 0"},
        {[&] { tGama(false, 1.0, inf); }, "Gama.ResetPar : Scale not finite"},
        {[] { tGama(false, 1.0, 1.0, 2.0, 1.0); }, "Gama.ResetPar : MinValue > MaxValue"},
        {[] { tDiscrete(false, {}, {}); }, "Discrete.ResetPar : no entries"},
        {[&] { tDiscrete(false, big, big); }, "Discrete.ResetPar : more than 65535 entries"},
        {[] {
             tDiscrete(false, {1, 2}, {1.0});
         },
         "Discrete.ResetPar : Values and Probabilities differ in length"},
        {[&] {
             tDiscrete(false, {1, nan}, {0.5, 0.5});
         },
         "Discrete.ResetPar : Value not finite"},
        {[] {
             tDiscrete(false, {1, 2}, {1.5, -0.5});
         },
         "Discrete.ResetPar : Probability < 0"},
        {[] {
             tDiscrete(false, {1, 2}, {0.5, 0.4});
         },
         "Discrete.ResetPar : Probabilities do not sum to 1"},
        {[&] {
             tDiscrete(false, {1, 2}, {0.5, inf});
         },
         "Discrete.ResetPar : Probabilities do not sum to 1"},
        {[] { tLinear(false, {1}, {1.0}); }, "Linear.ResetPar : fewer than 2 breakpoints"},
        {[&] { tLinear(false, rising, rising); }, "Linear.ResetPar : more than 65535 breakpoints"},
        {[] {
             tLinear(false, {1, 2}, {0.0, 0.5, 1.0});
         },
         "Linear.ResetPar : Values and CumProb differ in length"},
        {[&] {
             tLinear(false, {1, inf}, {0.0, 1.0});
         },
         "Linear.ResetPar : Value not finite"},
        {[] {
             tLinear(false, {2, 1}, {0.0, 1.0});
         },
         "Linear.ResetPar : Values decreasing"},
        {[&] {
             tLinear(false, {1, 2}, {0.0, inf});
         },
         "Linear.ResetPar : CumProb not finite"},
        {[] {
             tLinear(false, {1, 2}, {-0.1, 1.0});
         },
         "Linear.ResetPar : CumProb[0] < 0"},
        {[] {
             tLinear(false, {1, 2, 3}, {0.0, 0.5, 0.5});
         },
         "Linear.ResetPar : CumProb not strictly increasing"},
        {[] {
             tLinear(false, {1, 2}, {0.0, 0.99});
         },
         "Linear.ResetPar : last CumProb < 1"},
    };
    for (const auto& c : cases)
        expectRefused(c.action, c.text);
}

TEST(Rndm, ARefusedResetParKeepsTheParameters)
{
    tExponential e(false, 5.0);
    expectRefused([&] { e.ResetPar(-1.0); }, "Exponential.ResetPar : Mean <= 0");
    EXPECT_EQ(e.NegMean, -5.0);
    tBeta b(false, 2.0, 3.0, 1.0, 2.0);
    expectRefused([&] { b.ResetPar(2.0, 3.0, 5.0, 4.0); }, "Beta.ResetPar : High < Low");
    EXPECT_EQ(b.Shift, 1.0);
    EXPECT_EQ(b.IntShape2, 3);
    tLinear l(false, {1, 2}, {0.0, 1.0});
    const double* before = l.Values;
    expectRefused([&] { l.ResetPar({1, 2}, {0.0, 0.5}); }, "Linear.ResetPar : last CumProb < 1");
    EXPECT_EQ(l.Values, before);
    EXPECT_EQ(l.CumProb[1], 1.0);
}

// The stored form of R followed by its run state, as a saved simulation keeps them, and
// its source when WithStream.
std::string storedWithState(const tRndm& R, bool WithStream = false)
{
    std::stringbuf bytes(std::ios_base::out);
    tKVLStream out;
    out.OpenForSaving(bytes);
    out.SaveObject(&R);
    R.StoreState(out);
    if (WithStream)
        R.StoreStream(out);
    out.Close();
    return std::move(bytes).str();
}

TEST(Rndm, ARestoredStateGoesOnWithTheSameDrawsAndParameters)
{
    RegisterRandomClasses();
    for (tStreamKind source : {tStreamKind::Standard, tStreamKind::Mrg32k3a}) {
        for (const tKind& kind : allKinds()) {
            SCOPED_TRACE(std::string(kind.name) + " from " + std::string(StreamKindName(source)));
            UseStreams(source, 0, 1);
            auto original = kind.make();
            UseStreams(tStreamKind::Standard, 0, 0);
            original->SetSeed(4242);
            for (int i = 0; i < 3; ++i)
                (void)original->Generate();
            const bool withStream = source != tStreamKind::Standard;
            const std::string bytes = storedWithState(*original, withStream);

            tKVLStream in;
            in.OpenForLoading(bytes);
            auto* copy = dynamic_cast<tRndm*>(in.LoadObject());
            ASSERT_NE(copy, nullptr);
            const tLoadedObjects owned = in.TakeLoaded();
            EXPECT_FALSE(copy->OwnStream);
            copy->LoadState(in);
            if (withStream)
                copy->LoadStream(in);
            EXPECT_TRUE(in.IsExhausted());
            EXPECT_EQ(copy->StartSeed, 4242);
            EXPECT_EQ(copy->OwnStream, original->OwnStream);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(copy->Generate(), original->Generate());
        }
    }
}

TEST(Rndm, AnImpossibleStreamIsRefused)
{
    RegisterRandomClasses();
    UseStreams(tStreamKind::Mrg32k3a, 0, 0);
    tRndm original(false);
    UseStreams(tStreamKind::Standard, 0, 0);
    const std::string good = storedWithState(original, true);
    const std::size_t flagAt = good.size() - 25;
    ASSERT_EQ(good[flagAt], 1);
    struct tCase {
        const char* name;
        std::size_t at;
        std::string bytes;
        std::string_view text;
    };
    const tCase cases[] = {
        {"flag", flagAt, "\x02", StreamFlagText},
        {"zero first component", flagAt + 1, std::string(12, '\0'), StreamStateText},
        {"word at the modulus", flagAt + 13, "\xbb\xa6\xff\xff", StreamStateText},
    };
    EXPECT_EQ(StreamFlagText, "Rndm.LoadStream : own-stream flag not 0 or 1");
    EXPECT_EQ(StreamStateText, "Rndm.LoadStream : not a valid MRG32k3a state");
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        tKVLStream in;
        in.OpenForLoading(bytes);
        auto* copy = dynamic_cast<tRndm*>(in.LoadObject());
        const tLoadedObjects owned = in.TakeLoaded();
        copy->LoadState(in);
        expectRefused([&] { copy->LoadStream(in); }, std::string(c.text));
        EXPECT_FALSE(copy->OwnStream);
    }
}

TEST(Rndm, ARestoredStateThatGenerateCannotUseIsRefused)
{
    RegisterRandomClasses();
    struct tCase {
        std::function<std::unique_ptr<tRndm>()> spoilt;
        const char* text;
    };
    const std::vector<tCase> cases = {
        {[] {
             auto r = std::make_unique<tExponential>(false, 1.0);
             r->NegMean = 0.0;
             return r;
         },
         "Exponential.LoadState : Mean <= 0"},
        {[] {
             auto r = std::make_unique<tErlang>(false, 2, 1.0);
             r->Phases = 501;
             return r;
         },
         "Erlang.LoadState : Phases outside 1 to 500"},
        {[] {
             auto r = std::make_unique<tPoisson>(false, 1.0);
             r->Threshold = 0.0;
             return r;
         },
         "Poisson.LoadState : Threshold outside (0, 1]"},
        {[] {
             auto r = std::make_unique<tGama>(false, 1.5, 2.0);
             r->IntShape = -1;
             return r;
         },
         "Gama.LoadState : integer shape outside 0 to 500"},
        {[] {
             auto r = std::make_unique<tUniform>(false, 0.0, 1.0);
             r->Width = -1.0;
             return r;
         },
         "Uniform.LoadState : bounds not finite or High < Low"},
        {[] {
             auto r = std::make_unique<tLinear>(false, std::vector<double>{0, 1},
                                                std::vector<double>{0.0, 1.0});
             DynData<double>(r->CumProb)[1] = 0.5;
             return r;
         },
         "Linear.ResetPar : last CumProb < 1"},
    };
    for (const tCase& c : cases) {
        const std::string bytes = storedWithState(*c.spoilt());
        tKVLStream in;
        in.OpenForLoading(bytes);
        auto* copy = dynamic_cast<tRndm*>(in.LoadObject());
        const tLoadedObjects owned = in.TakeLoaded();
        expectRefused([&] { copy->LoadState(in); }, c.text);
    }
}

// Under MRG32k3a streams each sampler takes its uniforms from its own stream alone, as many
// as from the shared generator, in the same formula.
TEST(Rndm, EverySamplerDrawsFromItsOwnStreamAlone)
{
    const double twoPi = 2 * std::numbers::pi;
    struct tCase {
        const char* name;
        tMake make;
        // Uniforms a draw takes, given its result; 0 when it varies with the rejections.
        std::function<int(double)> uniforms;
        // The result from those uniforms; empty where only the count is checked.
        std::function<double(const std::vector<double>&)> result;
    };
    auto fixed = [](int N) { return [N](double) { return N; }; };
    const tCase cases[] = {
        {"Rndm", [] { return std::make_unique<tRndm>(false); }, fixed(1),
         [](const auto& u) { return u[0]; }},
        {"Uniform", make<tUniform>(2.0, 5.0), fixed(1), [](const auto& u) { return 2 + 3 * u[0]; }},
        {"Binomial", make<tBinomial>(7, 0.4), fixed(7),
         [](const auto& u) {
             return double(std::count_if(u.begin(), u.end(), [](double x) { return x < 0.4; }));
         }},
        {"Exponential", make<tExponential>(10.0), fixed(1),
         [](const auto& u) { return -10 * std::log(u[0]); }},
        {"Erlang", make<tErlang>(3, 6.0), fixed(3),
         [](const auto& u) { return -2 * std::log(u[0] * u[1] * u[2]); }},
        {"Poisson", make<tPoisson>(4.0), [](double x) { return int(x) + 1; }, {}},
        {"Normal", make<tNormal>(10.0, 2.0), fixed(2),
         [=](const auto& u) {
             return 10 + 2 * std::sqrt(-2 * std::log(u[0])) * std::cos(twoPi * u[1]);
         }},
        {"Beta", make<tBeta>(2.5, 0.5, 1.0, 3.0), fixed(0), {}},
        {"Gama", make<tGama>(1.5, 2.0), fixed(0), {}},
        {"Discrete",
         make<tDiscrete>(std::vector<double>{1, 2, 3}, std::vector<double>{0.25, 0.25, 0.5}),
         fixed(1), [](const auto& u) { return u[0] <= 0.25  ? 1.0
                                              : u[0] <= 0.5 ? 2.0
                                                            : 3.0; }},
        {"Linear", make<tLinear>(std::vector<double>{0, 1, 3}, std::vector<double>{0.0, 0.3, 1.0}),
         fixed(1),
         [](const auto& u) { return u[0] <= 0.3 ? u[0] / 0.3 : 1 + (u[0] - 0.3) / 0.35; }},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseStreams(tStreamKind::Mrg32k3a, 0, 3);
        const auto r = c.make();
        UseStreams(tStreamKind::Standard, 0, 0);
        ASSERT_TRUE(r->OwnStream);
        tMrg32k3a reference = *r->OwnStream;
        r->SetSeed(99);
        SetGlobalSeed(1234);
        for (int i = 0; i < 200; ++i) {
            const tMrg32k3a before = *r->OwnStream;
            const double x = r->Generate();
            EXPECT_EQ(GlobalSeed, 1234u);
            EXPECT_EQ(r->Seed, 99);
            const int n = c.uniforms(x);
            if (n == 0) {
                EXPECT_NE(*r->OwnStream, before);
                reference = *r->OwnStream;
                continue;
            }
            std::vector<double> u(n);
            for (double& v : u)
                v = reference.NextUniform();
            ASSERT_EQ(*r->OwnStream, reference) << "draw " << i;
            if (c.result) {
                EXPECT_NEAR(x, c.result(u), 1e-12 * std::max(1.0, std::fabs(x))) << "draw " << i;
            }
        }
    }
}

// ---- Statistical checks: a fixed seeded sample against the exact distribution.

constexpr int sampleSize = 200000;
// Five standard errors for the moments; for the Kolmogorov-Smirnov statistic the
// critical value of the same two-sided level (about 6e-7): sqrt(ln(2 / 6e-7) / 2).
constexpr double zLimit = 5.0;
constexpr double ksLimit = 2.75;

struct tMoments {
    double mean;
    double variance;
    double fourthCentral; // E[(X - mean)^4], for the standard error of the variance
};

tMoments fromExcessKurtosis(double Mean, double Variance, double ExcessKurtosis)
{
    return {Mean, Variance, Variance * Variance * (3.0 + ExcessKurtosis)};
}

// Moments of a mixture of point masses (width 0) and uniform pieces.
struct tPiece {
    double weight;
    double low;
    double high;
};

double centralMoment(const std::vector<tPiece>& Pieces, double Mean, int K)
{
    double m = 0.0;
    for (const tPiece& p : Pieces)
        m += p.weight * (p.high == p.low
                             ? std::pow(p.low - Mean, K)
                             : (std::pow(p.high - Mean, K + 1) - std::pow(p.low - Mean, K + 1)) /
                                   ((K + 1) * (p.high - p.low)));
    return m;
}

tMoments fromPieces(const std::vector<tPiece>& Pieces)
{
    double mean = 0.0;
    for (const tPiece& p : Pieces)
        mean += p.weight * (p.low + p.high) / 2;
    return {mean, centralMoment(Pieces, mean, 2), centralMoment(Pieces, mean, 4)};
}

double erlangCdf(int K, double Rate, double X)
{
    if (X <= 0)
        return 0.0;
    double term = 1.0;
    double sum = 1.0;
    for (int i = 1; i < K; ++i) {
        term *= Rate * X / i;
        sum += term;
    }
    return 1.0 - std::exp(-Rate * X) * sum;
}

// Regularised lower incomplete gamma P(Shape, X) by its power series.
double gammaCdf(double Shape, double X)
{
    if (X <= 0)
        return 0.0;
    double term = 1.0 / Shape;
    double sum = term;
    for (int n = 1; n < 1000 && term > sum * 1e-17; ++n) {
        term *= X / (Shape + n);
        sum += term;
    }
    return std::exp(Shape * std::log(X) - X - std::lgamma(Shape)) * sum;
}

// Beta(A, B) mapped onto [Low, High].
tMoments betaMoments(double A, double B, double Low, double High)
{
    const double s = A + B;
    const double w = High - Low;
    const double excess =
        6 * ((A - B) * (A - B) * (s + 1) - A * B * (s + 2)) / (A * B * (s + 2) * (s + 3));
    return fromExcessKurtosis(Low + w * A / s, w * w * A * B / (s * s * (s + 1)), excess);
}

struct tStatCase {
    const char* name;
    tMake make;
    tMoments moments;
    std::function<double(double)> cdf; // empty for discrete distributions
};

TEST(Rndm, EveryDistributionDrawsWhatItIsNamedFor)
{
    const double pi = std::numbers::pi;
    const tStatCase cases[] = {
        {"Rndm", [] { return std::make_unique<tRndm>(false); },
         fromExcessKurtosis(0.5, 1.0 / 12, -1.2), [](double x) { return std::clamp(x, 0.0, 1.0); }},
        {"Uniform", make<tUniform>(-2.0, 3.0), fromExcessKurtosis(0.5, 25.0 / 12, -1.2),
         [](double x) { return std::clamp((x + 2) / 5, 0.0, 1.0); }},
        {"Binomial",
         make<tBinomial>(10, 0.3),
         fromExcessKurtosis(3.0, 2.1, (1 - 6 * 0.21) / 2.1),
         {}},
        {"Exponential", make<tExponential>(700.0), fromExcessKurtosis(700.0, 490000.0, 6.0),
         [](double x) { return x <= 0 ? 0.0 : 1 - std::exp(-x / 700); }},
        {"Erlang", make<tErlang>(3, 6.0), fromExcessKurtosis(6.0, 12.0, 2.0),
         [](double x) { return erlangCdf(3, 0.5, x); }},
        {"Poisson", make<tPoisson>(4.0), fromExcessKurtosis(4.0, 4.0, 0.25), {}},
        {"Poisson large", make<tPoisson>(150.0), fromExcessKurtosis(150.0, 150.0, 1.0 / 150), {}},
        {"Normal", make<tNormal>(10.0, 2.0), fromExcessKurtosis(10.0, 4.0, 0.0),
         [](double x) { return 0.5 * std::erfc(-(x - 10) / (2 * std::sqrt(2.0))); }},
        {"Gama integer shape", make<tGama>(3.0, 1.0), fromExcessKurtosis(3.0, 3.0, 2.0),
         [](double x) { return erlangCdf(3, 1.0, x); }},
        {"Gama shape 1.5", make<tGama>(1.5, 2.0), fromExcessKurtosis(3.0, 6.0, 4.0),
         [=](double x) {
             const double y = std::max(x, 0.0) / 2;
             return std::erf(std::sqrt(y)) - 2 * std::sqrt(y / pi) * std::exp(-y);
         }},
        {"Gama shape 0.5", make<tGama>(0.5, 1.0), fromExcessKurtosis(0.5, 0.5, 12.0),
         [](double x) { return std::erf(std::sqrt(std::max(x, 0.0))); }},
        // Fractional parts other than 0.5 tell the two exponents of the fractional step apart.
        {"Gama shape 0.3", make<tGama>(0.3, 1.0), fromExcessKurtosis(0.3, 0.3, 20.0),
         [](double x) { return gammaCdf(0.3, x); }},
        {"Gama shape 2.7", make<tGama>(2.7, 1.5), fromExcessKurtosis(4.05, 6.075, 6 / 2.7),
         [](double x) { return gammaCdf(2.7, x / 1.5); }},
        {"Beta arcsine", make<tBeta>(0.5, 0.5), betaMoments(0.5, 0.5, 0, 1),
         [=](double x) { return 2 / pi * std::asin(std::sqrt(std::clamp(x, 0.0, 1.0))); }},
        {"Beta shifted", make<tBeta>(2.5, 1.5, 1.0, 3.0), betaMoments(2.5, 1.5, 1, 3), {}},
        {"Beta skewed", make<tBeta>(0.3, 1.7, -1.0, 1.0), betaMoments(0.3, 1.7, -1, 1), {}},
        {"Beta integer shapes", make<tBeta>(2.0, 3.0), betaMoments(2, 3, 0, 1),
         [](double x) { // 6x^2 - 8x^3 + 3x^4 on [0, 1]
             x = std::clamp(x, 0.0, 1.0);
             return x * x * (6 - 8 * x + 3 * x * x);
         }},
        {"Discrete",
         make<tDiscrete>(std::vector<double>{1, 2, 3}, std::vector<double>{0.25, 0.25, 0.5}),
         fromPieces({{0.25, 1, 1}, {0.25, 2, 2}, {0.5, 3, 3}}),
         {}},
        {"Linear", make<tLinear>(std::vector<double>{0, 1, 3}, std::vector<double>{0.0, 0.3, 1.0}),
         fromPieces({{0.3, 0, 1}, {0.7, 1, 3}}),
         [](double x) {
             return x <= 0 ? 0.0 : x <= 1 ? 0.3 * x : std::min(0.3 + 0.35 * (x - 1), 1.0);
         }},
        {"Linear with a mass at its start",
         make<tLinear>(std::vector<double>{4, 6}, std::vector<double>{0.5, 1.0}),
         fromPieces({{0.5, 4, 4}, {0.5, 4, 6}}),
         {}},
    };
    for (tStreamKind source : {tStreamKind::Standard, tStreamKind::Mrg32k3a})
        for (const tStatCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::string(StreamKindName(source)));
            UseStreams(source, 0, 7);
            const auto r = c.make();
            UseStreams(tStreamKind::Standard, 0, 0);
            r->SetSeed(20240601);
            std::vector<double> xs(sampleSize);
            double sum = 0.0;
            for (double& x : xs) {
                x = r->Generate();
                sum += x;
            }
            const double mean = sum / sampleSize;
            double squares = 0.0;
            for (double x : xs)
                squares += (x - mean) * (x - mean);
            const double variance = squares / (sampleSize - 1);
            const tMoments& m = c.moments;
            EXPECT_NEAR(mean, m.mean, zLimit * std::sqrt(m.variance / sampleSize));
            EXPECT_NEAR(variance, m.variance,
                        zLimit *
                            std::sqrt((m.fourthCentral - m.variance * m.variance) / sampleSize));
            if (c.cdf) {
                std::sort(xs.begin(), xs.end());
                double d = 0.0;
                for (std::size_t i = 0; i < xs.size(); ++i) {
                    const double f = c.cdf(xs[i]);
                    d = std::max({d, f - double(i) / sampleSize, double(i + 1) / sampleSize - f});
                }
                EXPECT_LT(d, ksLimit / std::sqrt(double(sampleSize)));
            }
        }
}

} // namespace
