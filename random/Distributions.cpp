#include "random/Distributions.h"

#include "persistence/Exceptions.h"
#include "random/Generator.h"
#include "random/Logarithm.h"
#include "random/Streams.h"

#include "persistence/DynArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr long double ln2 = 0.693147180559945309417232121458176568L;

// The two ways a sampler takes logarithms (tRndm::DrawLogs).  Each gives Ln(X), the natural
// logarithm ln 2 * log2l(X), as its Value, and Round(V), V rounded to double where the
// arithmetic rounds.
//
// tExactLogs: today's arithmetic, in long double.
struct tExactLogs {
    using Value = long double;
    static Value Ln(double X) noexcept { return ln2 * ExactLog2(X); }
    static double Round(Value V) noexcept { return double(V); }
    static Value Sqrt(Value V) noexcept { return std::sqrt(V); }
};

// tBoundsLogs: the same arithmetic carried out at once on the two ends of every
// logarithm's bounds, Low in one lane and High in the other.  Each sampler's result, and
// each value it rounds to double on the way, is monotonic in every logarithm it takes, in
// one direction for all of them, so the exact value lies between the lanes; where the
// lanes round to different doubles, Round sets Undecided.
struct tLanes {
    long double Low;
    long double High;

    tLanes(long double V) noexcept : Low(V), High(V) {}
    tLanes(long double L, long double H) noexcept : Low(L), High(H) {}

    friend tLanes operator-(tLanes A) noexcept { return {-A.Low, -A.High}; }
    friend tLanes operator+(tLanes A, tLanes B) noexcept
    {
        return {A.Low + B.Low, A.High + B.High};
    }
    friend tLanes operator-(tLanes A, tLanes B) noexcept
    {
        return {A.Low - B.Low, A.High - B.High};
    }
    friend tLanes operator*(tLanes A, tLanes B) noexcept
    {
        return {A.Low * B.Low, A.High * B.High};
    }
    friend tLanes operator/(tLanes A, tLanes B) noexcept
    {
        return {A.Low / B.Low, A.High / B.High};
    }
};

struct tBoundsLogs {
    using Value = tLanes;
    bool Undecided = false;
    static Value Ln(double X) noexcept
    {
        const tLog2Bounds b = Log2Bounds(X);
        return {ln2 * b.Low, ln2 * b.High};
    }
    double Round(Value V) noexcept
    {
        const double low = double(V.Low);
        Undecided |= low != double(V.High);
        return low;
    }
    static Value Sqrt(Value V) noexcept { return {std::sqrt(V.Low), std::sqrt(V.High)}; }
};

// U() for samplers that take its logarithm: 0.0 becomes 2^-32, the smallest positive
// uniform of the shared generator, so the logarithm stays finite.
template <class Uniforms>
double positiveUniform(Uniforms& U) noexcept
{
    const double u = U();
    return u == 0.0 ? 0x1p-32 : u;
}

constexpr long double twoPi = 6.283185307179586477L;

// The running product of Count uniforms, rounded to double after each multiplication.
template <class Uniforms>
double uniformProduct(Uniforms& U, std::int32_t Count) noexcept
{
    double p = 1.0;
    for (std::int32_t i = 0; i < Count; ++i)
        p = double(positiveUniform(U) * static_cast<long double>(p));
    return p;
}

// U^Exp as the exponential of the scaled logarithm, always exact: the power feeds a
// comparison that decides which uniforms come next.
long double power(long double U, double Exp) noexcept
{
    return std::exp(Exp * (ln2 * ExactLog2(double(U))));
}

constexpr int maxGammaAttempts = 1000;

template <class Uniforms, class Logs>
typename Logs::Value gammaExt(Uniforms& U, Logs&, std::int32_t IntShape, double FracShape,
                              double ExpA, double ExpB)
{
    typename Logs::Value i = 0.0L;
    if (IntShape > 0)
        i = -Logs::Ln(uniformProduct(U, IntShape));
    if (FracShape == 0.0)
        return i;
    double x;
    double s;
    int attempts = 0;
    do {
        if (attempts++ == maxGammaAttempts)
            throw EKarvel("GammaVariate : no pair accepted in 1000 attempts");
        const long double ua = positiveUniform(U);
        const long double ub = positiveUniform(U);
        x = double(power(ua, ExpA));
        s = double(x + power(ub, ExpB));
    } while (s > 1.0);
    return i - Logs::Ln(positiveUniform(U)) * (static_cast<long double>(x) / s);
}

[[noreturn]] void refuse(const char* Distribution, const char* Condition)
{
    throw EKarvel(std::string(Distribution) + ".ResetPar : " + Condition);
}

struct tGammaBlock {
    std::int32_t IntShape;
    double FracShape;
    double ExpA;
    double ExpB;
};

// Splits a shape, already checked to lie in (0, MaxPhases], into its gamma block.
tGammaBlock gammaBlock(double Shape) noexcept
{
    const double whole = std::floor(Shape);
    const double frac = Shape - whole;
    if (frac == 0.0)
        return {std::int32_t(whole), 0.0, 0.0, 0.0};
    return {std::int32_t(whole), frac, 1.0 / frac, 1.0 / (1.0 - frac)};
}

void checkShape(const char* Distribution, double Shape, const char* NotPositive,
                const char* TooLarge)
{
    if (!(Shape > 0.0))
        refuse(Distribution, NotPositive);
    if (Shape > MaxPhases)
        refuse(Distribution, TooLarge);
}

void checkBounds(const char* Distribution, double Low, double High)
{
    if (!(High >= Low))
        refuse(Distribution, "High < Low");
    if (!std::isfinite(Low) || !std::isfinite(High - Low))
        refuse(Distribution, "bounds not finite");
}

// Number of doubles both tables hold.
std::size_t tableLength(const double* CumProb, const double* Values) noexcept
{
    return std::min(DynDataSize(CumProb), DynDataSize(Values)) / sizeof(double);
}

constexpr std::size_t maxTableLength = 65535;

double* newTable(const std::vector<double>& Source)
{
    void* p = DynNew(std::uint16_t(Source.size()), sizeof(double));
    std::memcpy(p, Source.data(), Source.size() * sizeof(double));
    return DynData<double>(p);
}

// Replaces both owned tables by copies of the sources, or changes nothing when memory runs
// out.
void replaceTables(double*& CumProb, double*& Values, const std::vector<double>& NewCumProb,
                   const std::vector<double>& NewValues)
{
    double* cum = newTable(NewCumProb);
    double* values;
    try {
        values = newTable(NewValues);
    } catch (...) {
        DynFree(cum);
        throw;
    }
    DynFree(CumProb);
    DynFree(Values);
    CumProb = cum;
    Values = values;
}

void checkValues(const char* Distribution, const std::vector<double>& Values)
{
    for (double v : Values)
        if (!std::isfinite(v))
            refuse(Distribution, "Value not finite");
}

} // namespace

double GammaVariate(std::int32_t IntShape, double FracShape, double ExpA, double ExpB)
{
    auto shared = [] { return NextUniform(); };
    const std::uint32_t start = GlobalSeed;
    tBoundsLogs fast;
    const double result = fast.Round(gammaExt(shared, fast, IntShape, FracShape, ExpA, ExpB));
    if (!fast.Undecided)
        return result;
    GlobalSeed = start;
    tExactLogs exact;
    return exact.Round(gammaExt(shared, exact, IntShape, FracShape, ExpA, ExpB));
}

tRndm::tOwnSeed::tOwnSeed(tRndm& R) noexcept : r(R)
{
    GlobalSeed = std::uint32_t(r.Seed);
}

tRndm::tOwnSeed::~tOwnSeed()
{
    r.Seed = std::int32_t(GlobalSeed);
}

tRndm::tRndm(bool Randomize)
{
    if (Randomize)
        ReseedFromClock();
    StartSeed = Seed = std::int32_t(GlobalSeed);
    OwnStream = TakeStream();
}

void tRndm::SetSeed(std::int32_t Value) noexcept
{
    StartSeed = Seed = Value;
}

double tRndm::Generate()
{
    return Draw([](auto& U) { return U(); });
}

tExponential::tExponential(bool Randomize, double Mean) : tRndm(Randomize), NegMean(-1.0)
{
    ResetPar(Mean);
}

void tExponential::ResetPar(double Mean)
{
    if (!(Mean > 0.0))
        refuse("Exponential", "Mean <= 0");
    NegMean = -Mean;
}

double tExponential::Generate()
{
    if (OwnStream)
        return DrawLogs<tBoundsLogs, tExactLogs>([this](auto& U, auto& Logs) {
            return Logs.Round(Logs.Ln(positiveUniform(U)) * NegMean);
        });
    // The seed-swapping protocol, written out: the draw takes one step from Seed.
    const auto from = static_cast<std::uint32_t>(Seed);
    const std::uint32_t reached = from * GeneratorMultiplier + 1u;
    const double draw =
        ahead && aheadSeed == Seed && aheadMean == NegMean ? aheadDraw : drawAfter(from);
    Seed = static_cast<std::int32_t>(reached);
    GlobalSeed = reached;
    // Nothing waits for this one: it is ready by the next Generate.
    aheadDraw = drawAfter(reached);
    aheadSeed = Seed;
    aheadMean = NegMean;
    ahead = true;
    return draw;
}

double tExponential::drawAfter(std::uint32_t State) const noexcept
{
    std::uint32_t state = State;
    auto next = [&state] {
        state = state * GeneratorMultiplier + 1u;
        return double(state) * 0x1p-32;
    };
    const double u = positiveUniform(next);
    double draw;
    if (QuickScaledLn(u, NegMean, draw)) [[likely]]
        return draw;
    return tExactLogs::Round(tExactLogs::Ln(u) * NegMean);
}

tUniform::tUniform(bool Randomize, double Low, double High) : tRndm(Randomize)
{
    ResetPar(Low, High);
}

void tUniform::ResetPar(double Low, double High)
{
    checkBounds("Uniform", Low, High);
    this->Low = Low;
    Width = High - Low;
}

double tUniform::Generate()
{
    return Draw([this](auto& U) { return double(U() * static_cast<long double>(Width) + Low); });
}

tBinomial::tBinomial(bool Randomize, std::int32_t Trials, double Probability) : tRndm(Randomize)
{
    ResetPar(Trials, Probability);
}

void tBinomial::ResetPar(std::int32_t Trials, double Probability)
{
    if (Trials < 0)
        refuse("Binomial", "Trials < 0");
    if (!(Probability >= 0.0 && Probability <= 1.0))
        refuse("Binomial", "Probability outside [0, 1]");
    this->Trials = Trials;
    this->Probability = Probability;
}

double tBinomial::Generate()
{
    return Draw([this](auto& U) {
        std::int32_t successes = 0;
        for (std::int32_t i = 0; i < Trials; ++i)
            if (U() < Probability)
                ++successes;
        return double(successes);
    });
}

tErlang::tErlang(bool Randomize, std::int32_t Phases, double Mean) : tRndm(Randomize)
{
    ResetPar(Phases, Mean);
}

void tErlang::ResetPar(std::int32_t Phases, double Mean)
{
    if (Phases < 1)
        refuse("Erlang", "Phases < 1");
    if (Phases > MaxPhases)
        refuse("Erlang", "Phases > 500");
    if (!(Mean > 0.0))
        refuse("Erlang", "Mean <= 0");
    this->Phases = Phases;
    Factor = -Mean / Phases;
}

double tErlang::Generate()
{
    return DrawLogs<tBoundsLogs, tExactLogs>([this](auto& U, auto& Logs) {
        return Logs.Round(Logs.Ln(uniformProduct(U, Phases)) * Factor);
    });
}

tPoisson::tPoisson(bool Randomize, double Mean) : tRndm(Randomize)
{
    ResetPar(Mean);
}

void tPoisson::ResetPar(double Mean)
{
    if (!(Mean >= 0.0))
        refuse("Poisson", "Mean < 0");
    if (Mean > 700.0)
        refuse("Poisson", "Mean > 700");
    Threshold = double(std::exp(-static_cast<long double>(Mean)));
}

double tPoisson::Generate()
{
    return Draw([this](auto& U) {
        std::int64_t result = -1;
        double p = 1.0;
        // The test p > 0 only matters for a Threshold of 0 or below set directly: a product
        // that has underflowed to 0 would otherwise never fall below it.
        do {
            p = double(U() * static_cast<long double>(p));
            ++result;
        } while (p >= Threshold && p > 0.0);
        return double(result);
    });
}

tNormal::tNormal(bool Randomize, double Mean, double Sigma) : tRndm(Randomize)
{
    ResetPar(Mean, Sigma);
}

void tNormal::ResetPar(double Mean, double Sigma)
{
    if (!std::isfinite(Mean))
        refuse("Normal", "Mean not finite");
    if (!(Sigma >= 0.0))
        refuse("Normal", "Sigma < 0");
    if (!std::isfinite(Sigma))
        refuse("Normal", "Sigma not finite");
    this->Mean = Mean;
    this->Sigma = Sigma;
}

double tNormal::Generate()
{
    return DrawLogs<tBoundsLogs, tExactLogs>([this](auto& U, auto& Logs) {
        const double u1 = positiveUniform(U);
        const long double u2 = U();
        return Logs.Round(Logs.Sqrt(-2.0L * Logs.Ln(u1)) * Sigma * std::cos(twoPi * u2) + Mean);
    });
}

tBeta::tBeta(bool Randomize, double Shape1, double Shape2, double Low, double High)
    : tRndm(Randomize)
{
    ResetPar(Shape1, Shape2, Low, High);
}

void tBeta::ResetPar(double Shape1, double Shape2, double Low, double High)
{
    checkShape("Beta", Shape1, "Shape1 <= 0", "Shape1 > 500");
    checkShape("Beta", Shape2, "Shape2 <= 0", "Shape2 > 500");
    // Below this both gamma variates can round to 0 and the ratio would be 0 / 0; with one
    // shape at or above it that gamma variate stays above 1e-200.
    if (Shape1 < 0.05 && Shape2 < 0.05)
        refuse("Beta", "Shape1 and Shape2 < 0.05");
    checkBounds("Beta", Low, High);
    const tGammaBlock b1 = gammaBlock(Shape1);
    const tGammaBlock b2 = gammaBlock(Shape2);
    IntShape1 = b1.IntShape;
    FracShape1 = b1.FracShape;
    ExpA1 = b1.ExpA;
    ExpB1 = b1.ExpB;
    IntShape2 = b2.IntShape;
    FracShape2 = b2.FracShape;
    ExpA2 = b2.ExpA;
    ExpB2 = b2.ExpB;
    Shift = Low;
    Scale = High - Low;
}

double tBeta::Generate()
{
    return DrawLogs<tBoundsLogs, tExactLogs>([this](auto& U, auto& Logs) {
        const long double g1 = Logs.Round(gammaExt(U, Logs, IntShape1, FracShape1, ExpA1, ExpB1));
        const auto g2 = gammaExt(U, Logs, IntShape2, FracShape2, ExpA2, ExpB2);
        return Logs.Round(g1 / (g1 + g2) * Scale + Shift);
    });
}

tGama::tGama(bool Randomize, double Shape, double Scale, double MinValue, double MaxValue)
    : tRndm(Randomize)
{
    ResetPar(Shape, Scale, MinValue, MaxValue);
}

void tGama::ResetPar(double Shape, double Scale, double MinValue, double MaxValue)
{
    checkShape("Gama", Shape, "Shape <= 0", "Shape > 500");
    if (!(Scale > 0.0))
        refuse("Gama", "Scale <= 0");
    if (!std::isfinite(Scale))
        refuse("Gama", "Scale not finite");
    if (!(MinValue <= MaxValue))
        refuse("Gama", "MinValue > MaxValue");
    const tGammaBlock b = gammaBlock(Shape);
    ExpA = b.ExpA;
    ExpB = b.ExpB;
    this->Scale = Scale;
    this->MinValue = MinValue;
    this->MaxValue = MaxValue;
    IntShape = b.IntShape;
    FracShape = b.FracShape;
}

double tGama::Generate()
{
    return DrawLogs<tBoundsLogs, tExactLogs>([this](auto& U, auto& Logs) {
        double r = Logs.Round(gammaExt(U, Logs, IntShape, FracShape, ExpA, ExpB) * Scale);
        if (r < MinValue)
            r = MinValue;
        if (r > MaxValue)
            r = MaxValue;
        return r;
    });
}

tDiscrete::tDiscrete(bool Randomize, const std::vector<double>& Values,
                     const std::vector<double>& Probabilities)
    : tRndm(Randomize)
{
    ResetPar(Values, Probabilities);
}

tDiscrete::~tDiscrete()
{
    DynFree(CumProb);
    DynFree(Values);
}

void tDiscrete::ResetPar(const std::vector<double>& Values,
                         const std::vector<double>& Probabilities)
{
    if (Values.empty())
        refuse("Discrete", "no entries");
    if (Values.size() > maxTableLength)
        refuse("Discrete", "more than 65535 entries");
    if (Values.size() != Probabilities.size())
        refuse("Discrete", "Values and Probabilities differ in length");
    checkValues("Discrete", Values);
    long double total = 0.0L;
    for (double p : Probabilities) {
        if (!(p >= 0.0))
            refuse("Discrete", "Probability < 0");
        total += p;
    }
    if (!(std::fabs(total - 1.0L) <= 1e-9L))
        refuse("Discrete", "Probabilities do not sum to 1");
    // Normalised so that the last entry is exactly 1 and trailing classes of probability 0
    // end exactly at 1 too, where no uniform reaches past them.
    std::vector<double> cum(Probabilities.size());
    long double partial = 0.0L;
    for (std::size_t j = 0; j < cum.size(); ++j) {
        partial += Probabilities[j];
        cum[j] = double(partial / total);
    }
    cum.back() = 1.0;
    replaceTables(CumProb, this->Values, cum, Values);
}

double tDiscrete::Generate()
{
    const std::size_t n = tableLength(CumProb, Values);
    if (n == 0)
        throw EKarvel("Discrete.Generate : empty table");
    return Draw([this, n](auto& U) {
        const double u = U();
        std::size_t j = 0;
        while (j + 1 < n && u > CumProb[j])
            ++j;
        return Values[j];
    });
}

tLinear::tLinear(bool Randomize, const std::vector<double>& Values,
                 const std::vector<double>& CumProb)
    : tRndm(Randomize)
{
    ResetPar(Values, CumProb);
}

tLinear::~tLinear()
{
    DynFree(CumProb);
    DynFree(Values);
}

void tLinear::ResetPar(const std::vector<double>& Values, const std::vector<double>& CumProb)
{
    if (Values.size() < 2)
        refuse("Linear", "fewer than 2 breakpoints");
    if (Values.size() > maxTableLength)
        refuse("Linear", "more than 65535 breakpoints");
    if (Values.size() != CumProb.size())
        refuse("Linear", "Values and CumProb differ in length");
    checkValues("Linear", Values);
    for (std::size_t j = 1; j < Values.size(); ++j)
        if (Values[j] < Values[j - 1])
            refuse("Linear", "Values decreasing");
    for (double c : CumProb)
        if (!std::isfinite(c))
            refuse("Linear", "CumProb not finite");
    if (CumProb[0] < 0.0)
        refuse("Linear", "CumProb[0] < 0");
    for (std::size_t j = 1; j < CumProb.size(); ++j)
        if (!(CumProb[j] > CumProb[j - 1]))
            refuse("Linear", "CumProb not strictly increasing");
    if (CumProb.back() < 1.0)
        refuse("Linear", "last CumProb < 1");
    replaceTables(this->CumProb, this->Values, CumProb, Values);
}

double tLinear::Generate()
{
    const std::size_t n = tableLength(CumProb, Values);
    if (n < 2)
        throw EKarvel("Linear.Generate : fewer than 2 breakpoints");
    return Draw([this, n](auto& U) {
        const double u = U();
        // Below CumProb[0] lies the mass at Values[0]; interpolating there would extend the
        // first segment to values under Values[0].
        if (u < CumProb[0])
            return Values[0];
        std::size_t j = 1;
        while (j + 1 < n && u > CumProb[j])
            ++j;
        const long double c = CumProb[j];
        const long double v = Values[j];
        return double(v - (c - u) / (c - CumProb[j - 1]) * (v - Values[j - 1]));
    });
}
