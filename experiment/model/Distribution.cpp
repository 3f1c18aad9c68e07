/*
 * Makes the generator for a scenario's distribution, works out its mean and the chance of reaching
 * a value without drawing, and writes and reads it in an object stream. The Kind selects which of
 * the other fields count, so each switch reads just the parameters of its case. Storing keeps all
 * the fields whatever the Kind, and loading must take them in the same order.
 */
#include "experiment/model/Distribution.h"

#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>
#include <string>

Distribution Exponential(double Mean)
{
    Distribution d;
    d.Kind = DistributionKind::Exponential;
    d.Mean = Mean;
    return d;
}

std::string_view DistributionName(DistributionKind Kind) noexcept
{
    switch (Kind) {
    case DistributionKind::Exponential:
        return "exponential";
    case DistributionKind::Erlang:
        return "erlang";
    case DistributionKind::Gamma:
        return "gamma";
    case DistributionKind::Normal:
        return "normal";
    case DistributionKind::Uniform:
        return "uniform";
    case DistributionKind::Beta:
        return "beta";
    case DistributionKind::Linear:
        return "linear";
    }
    return "unknown";
}

// The caller owns the generator. A Kind without a case raises EKarvel, so null is never returned.
std::unique_ptr<tRndm> MakeGenerator(const Distribution& D)
{
    switch (D.Kind) {
    case DistributionKind::Exponential:
        return std::make_unique<tExponential>(false, D.Mean);
    case DistributionKind::Erlang:
        return std::make_unique<tErlang>(false, D.Phases, D.Mean);
    case DistributionKind::Gamma:
        return std::make_unique<tGama>(false, D.Shape, D.Scale);
    case DistributionKind::Normal:
        return std::make_unique<tNormal>(false, D.Mean, D.Sigma);
    case DistributionKind::Uniform:
        return std::make_unique<tUniform>(false, D.Low, D.High);
    case DistributionKind::Beta:
        return std::make_unique<tBeta>(false, D.Shape1, D.Shape2, D.Low, D.High);
    case DistributionKind::Linear:
        return std::make_unique<tLinear>(false, D.Values, D.CumProb);
    }
    throw EKarvel("Scenario: unknown distribution kind " + std::to_string(int(D.Kind)));
}

// Answers by the kind alone: a Normal with Mean 100 and Sigma 1 counts too, however rare its
// negative draws.
bool CanDrawNegative(const Distribution& D) noexcept
{
    return D.Kind == DistributionKind::Normal;
}

// Cut is added to and never reset, so one counter can gather the cuts of many draws. A draw of
// -0.3 returns 0 and counts; a draw of exactly 0 does not count.
double DrawNotNegative(tRndm& Generator, std::int64_t& Cut)
{
    const double value = Generator.Generate();
    if (value < 0.0) {
        ++Cut;
        return 0.0;
    }
    return value;
}

// The chance that a draw is At or more. An Exponential with Mean 10 and At 5 gives exp(-0.5),
// about 0.61. For At of 0 or less the answer is 1 for every kind, which fits negative draws being
// taken as 0.
double ChanceOfAtLeast(const Distribution& D, double At)
{
    if (At <= 0.0)
        return 1.0;
    using namespace boost::math;
    switch (D.Kind) {
    case DistributionKind::Exponential:
        return std::exp(-At / D.Mean);
    case DistributionKind::Erlang:
        // Mean belongs to the whole sum, so the scale of one phase is Mean / Phases: 4 phases with
        // Mean 20 make a gamma of shape 4 and scale 5. The complement keeps its precision where
        // the chance is tiny, unlike 1 - cdf.
        return cdf(complement(gamma_distribution<double>(D.Phases, D.Mean / D.Phases), At));
    case DistributionKind::Gamma:
        return cdf(complement(gamma_distribution<double>(D.Shape, D.Scale), At));
    case DistributionKind::Normal:
        // With Sigma 0 each draw is Mean itself, and boost refuses a normal without spread, so
        // this is answered before one is built.
        if (D.Sigma == 0.0)
            return D.Mean >= At ? 1.0 : 0.0;
        return cdf(complement(normal_distribution<double>(D.Mean, D.Sigma), At));
    case DistributionKind::Uniform:
        if (D.High <= D.Low)
            return D.Low >= At ? 1.0 : 0.0;
        // Low 2, High 10 and At 4 give (10 - 4) / 8 = 0.75. The clamp answers for At outside the
        // range.
        return std::clamp((D.High - At) / (D.High - D.Low), 0.0, 1.0);
    case DistributionKind::Beta: {
        if (D.High <= D.Low)
            return D.Low >= At ? 1.0 : 0.0;
        // Boost's beta lies between 0 and 1, so At is scaled to that span. Both ends are answered
        // first because boost takes no x outside it.
        const double x = (At - D.Low) / (D.High - D.Low);
        if (x <= 0.0)
            return 1.0;
        if (x >= 1.0)
            return 0.0;
        return cdf(complement(beta_distribution<double>(D.Shape1, D.Shape2), x));
    }
    case DistributionKind::Linear: {
        // The distribution function through the breakpoints; CumProb[0] lies at Values[0].
        const std::vector<double>& v = D.Values;
        const std::vector<double>& p = D.CumProb;
        if (v.empty() || v.size() != p.size())
            return 0.0;
        if (At <= v.front())
            return 1.0;
        for (std::size_t j = 1; j < v.size(); ++j)
            if (At <= v[j]) {
                // The part of the distribution below At, along the straight line between two
                // breakpoints. Values 0, 10, 20 with CumProb 0.2, 0.6, 1 and At 15 give 0.6 + 0.4
                // * 5 / 10 = 0.8, so the chance returned is 0.2.
                const double below =
                    v[j] > v[j - 1]
                        ? p[j - 1] + (p[j] - p[j - 1]) * (At - v[j - 1]) / (v[j] - v[j - 1])
                        : p[j];
                return 1.0 - below;
            }
        return 0.0;
    }
    }
    return 0.0;
}

// For a Normal this is the mean after negative draws are taken as 0, as DrawNotNegative does, and
// so lies above Mean when Sigma is positive. The other kinds give their plain mean.
double MeanOf(const Distribution& D)
{
    using namespace boost::math;
    switch (D.Kind) {
    case DistributionKind::Exponential:
    case DistributionKind::Erlang:
        return D.Mean;
    case DistributionKind::Gamma:
        return D.Shape * D.Scale;
    case DistributionKind::Normal: {
        // E[max(X, 0)] = mu Phi(mu / sigma) + sigma phi(mu / sigma).
        if (D.Sigma == 0.0)
            return std::max(D.Mean, 0.0);
        const normal_distribution<double> standard;
        const double z = D.Mean / D.Sigma;
        // Mean 0 and Sigma 1 give 0 * 0.5 + 1 * 0.399, about 0.4 rather than 0.
        return D.Mean * cdf(standard, z) + D.Sigma * pdf(standard, z);
    }
    case DistributionKind::Uniform:
        return (D.Low + D.High) / 2.0;
    case DistributionKind::Beta:
        return D.Low + (D.High - D.Low) * D.Shape1 / (D.Shape1 + D.Shape2);
    case DistributionKind::Linear: {
        // CumProb[0] at Values[0], the rest spread evenly between the breakpoints.
        const std::vector<double>& v = D.Values;
        const std::vector<double>& p = D.CumProb;
        if (v.empty() || v.size() != p.size())
            return 0.0;
        double mean = p.front() * v.front();
        // Each segment adds its probability times its midpoint. Values 0, 10, 20 with CumProb 0.2,
        // 0.6, 1 give 0.2 * 0 + 0.4 * 5 + 0.4 * 15 = 8.
        for (std::size_t j = 1; j < v.size(); ++j)
            mean += (p[j] - p[j - 1]) * (v[j - 1] + v[j]) / 2.0;
        return mean;
    }
    }
    return 0.0;
}

// ---- In an object stream --------------------------------------------------------------

void StoreValues(tKVLStream& Stream, const std::vector<double>& Values)
{
    // The count goes first, in 32 bits, because LoadValues needs it to know how many numbers
    // follow.
    Stream.Save(static_cast<std::uint32_t>(Values.size()));
    for (double v : Values)
        Stream.Save(v);
}

std::vector<double> LoadValues(tKVLStream& Stream)
{
    std::uint32_t count;
    Stream.Load(count);
    std::vector<double> values;
    for (std::uint32_t k = 0; k < count; ++k) {
        double v;
        Stream.Load(v);
        values.push_back(v);
    }
    return values;
}

void StoreDistribution(tKVLStream& Stream, const Distribution& D)
{
    // A new field must be stored too: this fails to compile until it is.
    static_assert(sizeof(Distribution) == 8 * sizeof(double) + 16 + 2 * sizeof(std::vector<double>),
                  "store every field of Distribution in StoreDistribution and LoadDistribution");
    // The enumerator's number is what gets stored, so reordering the kinds would change the
    // meaning of streams already written.
    Stream.Save(static_cast<std::uint8_t>(D.Kind));
    Stream.Save(D.Mean);
    Stream.Save(D.Phases);
    for (double v : {D.Shape, D.Scale, D.Sigma, D.Shape1, D.Shape2, D.Low, D.High})
        Stream.Save(v);
    StoreValues(Stream, D.Values);
    StoreValues(Stream, D.CumProb);
}

Distribution LoadDistribution(tKVLStream& Stream)
{
    Distribution d;
    std::uint8_t kind;
    Stream.Load(kind);
    // Checked before the cast, so no Kind outside the enumeration gets in. Linear stands for the
    // highest number here: a kind added after it would be refused until this test names the new
    // one.
    if (kind > static_cast<std::uint8_t>(DistributionKind::Linear))
        throw EKarvel("Distribution: unknown distribution kind " + std::to_string(kind));
    d.Kind = static_cast<DistributionKind>(kind);
    Stream.Load(d.Mean);
    Stream.Load(d.Phases);
    for (double* v : {&d.Shape, &d.Scale, &d.Sigma, &d.Shape1, &d.Shape2, &d.Low, &d.High})
        Stream.Load(*v);
    d.Values = LoadValues(Stream);
    d.CumProb = LoadValues(Stream);
    return d;
}
