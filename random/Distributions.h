#pragma once

#include "persistence/Dummy.h"
#include "random/Generator.h"
#include "random/Mrg32k3a.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// Generator objects.  Each draws from one of two sources, fixed when it is constructed by
// the running thread's stream plan (random/Streams.h):
//
// - the shared generator (random/Generator.h), the default.  Each object owns a seed: a
//   Generate loads Seed into GlobalSeed, steps the shared generator as often as its
//   distribution needs, and stores the state it reached back into Seed.  GlobalSeed keeps
//   that state afterwards.  An object's sequence therefore depends only on its own seed,
//   however draws on different objects interleave.
// - its own MRG32k3a stream (OwnStream), under a plan of kind Mrg32k3a.  Seed, StartSeed
//   and GlobalSeed play no part in its draws.
//
// Both sources feed the same samplers, which see a uniform in [0, 1) either way.
//
// Arithmetic runs in long double; the logarithm is ln 2 * log2l(x), reached through quick
// bounds where they settle the result (random/Logarithm.h).  A uniform of exactly
// 0.0 (one state in 2^32 of the shared generator; MRG32k3a never gives it) is read as
// 2^-32 by the logarithm-based samplers (exponential, Erlang, normal, gamma, beta), so
// every draw is finite.
//
// Parameter setters are named ResetPar; each refuses values outside its range with an
// EKarvel "<Distribution>.ResetPar : <condition>" and then leaves every field unchanged.

inline constexpr std::string_view StreamFlagText = "Rndm.LoadStream : own-stream flag not 0 or 1";
inline constexpr std::string_view StreamStateText = "Rndm.LoadStream : not a valid MRG32k3a state";

class tRndm : public tDummy {
public:
    std::int32_t StartSeed;
    std::int32_t Seed;
    // The generator's own stream, under a plan of kind Mrg32k3a; none otherwise.
    std::optional<tMrg32k3a> OwnStream;

    // With Randomize, reseeds the shared generator from the clock first.  Takes the
    // current GlobalSeed as seed; does not step the shared generator.  Under a plan of kind
    // Mrg32k3a, also takes the plan's next stream (TakeStream), even if the construction
    // of a distribution then fails; Randomize does not change that stream.
    explicit tRndm(bool Randomize);
    // Reads StartSeed; Seed starts there too, so a loaded generator repeats its sequence
    // from the start.  A loaded generator draws from the shared generator unless a saved
    // simulation gives it its stream back (LoadStream).  The parameters of the
    // distributions are not stored: a loaded distribution has the values its class's fields
    // start with.
    explicit tRndm(tKVLStream& Stream);

    // Writes StartSeed.
    void Store(tKVLStream& Stream) const override;

    // What a resumed run needs beyond the stored form, kept with a saved simulation
    // (checkpoint/SavedSimulation.h): Seed, then the distribution's parameter fields in
    // their declaration order (tLinear's tables as arrays).
    virtual void StoreState(tKVLStream& Stream) const;
    // Reads what StoreState writes into the fields.  Refuses parameters that Generate
    // could not use with EKarvel "<Distribution>.LoadState : <condition>"; the object is
    // then to be discarded.
    virtual void LoadState(tKVLStream& Stream);
    // The source, kept with a saved simulation whose plan is Mrg32k3a: whether the object
    // has its own stream (1 byte), then, if it has, the stream's state (six 4-byte words).
    void StoreStream(tKVLStream& Stream) const;
    // Reads what StoreStream writes; refuses a flag other than 0 or 1 (StreamFlagText) and
    // an invalid state (StreamStateText).
    void LoadStream(tKVLStream& Stream);

    // Sets StartSeed and Seed.  An object with its own stream keeps drawing from it where
    // it stands: the stream is the object's, whatever seed a model gives it.
    void SetSeed(std::int32_t Value) noexcept;

    // One uniform in [0, 1).
    virtual double Generate();

protected:
    // Loads Seed into GlobalSeed for its lifetime and stores the reached state back into
    // Seed when it ends, also when the sampler raises.
    class tOwnSeed {
    public:
        explicit tOwnSeed(tRndm& R) noexcept;
        ~tOwnSeed();
        tOwnSeed(const tOwnSeed&) = delete;
        tOwnSeed& operator=(const tOwnSeed&) = delete;

    private:
        tRndm& r;
    };

    // The two sources as a sampler sees them: U() is the next uniform.
    struct tSharedUniforms {
        double operator()() const noexcept { return NextUniform(); }
    };
    struct tStreamUniforms {
        tMrg32k3a& Stream;
        double operator()() const noexcept { return Stream.NextUniform(); }
    };

    // Sampler(U) drawn from this object's source: its own stream when it has one, else
    // the shared generator under the seed-swapping protocol (tOwnSeed).  What a Generate
    // of a derived class calls, so that it serves both sources with one algorithm.
    template <class Sampler>
    double Draw(Sampler&& S)
    {
        if (OwnStream) [[unlikely]]
            return drawFromStream(S);
        tOwnSeed own(*this);
        tSharedUniforms u;
        return S(u);
    }

    // Sampler(U, Logs) drawn as Draw draws, for a sampler that takes logarithms through
    // Logs: first with a Fast, whose logarithms are quick bounds; when its Undecided is then
    // set, the bounds did not settle the result, and the sampler runs again from the same
    // state with an Exact.  The result is the Exact one either way (random/Logarithm.h).
    template <class Fast, class Exact, class Sampler>
    double DrawLogs(Sampler&& S)
    {
        if (OwnStream) [[unlikely]]
            return drawLogsFromStream<Fast, Exact>(S);
        tOwnSeed own(*this);
        tSharedUniforms u;
        Fast fast;
        const double result = S(u, fast);
        if (!fast.Undecided) [[likely]]
            return result;
        GlobalSeed = std::uint32_t(Seed); // where this draw started
        Exact exact;
        return S(u, exact);
    }

private:
    // Out of line, so that the shared generator's path stays as short as it always was.
    template <class Sampler>
    [[gnu::noinline]] double drawFromStream(Sampler S)
    {
        tStreamUniforms u{*OwnStream};
        return S(u);
    }
    template <class Fast, class Exact, class Sampler>
    [[gnu::noinline]] double drawLogsFromStream(Sampler S)
    {
        const tMrg32k3a start = *OwnStream;
        tStreamUniforms u{*OwnStream};
        Fast fast;
        const double result = S(u, fast);
        if (!fast.Undecided) [[likely]]
            return result;
        *OwnStream = start;
        Exact exact;
        return S(u, exact);
    }
};

// The longest draw of an exponential, as a multiple of its mean: -ln of the smallest
// uniform its samplers take, 2^-32 (32 ln 2).
inline constexpr double LongestExponentialDraw = 22.18070977791825;

// From the shared generator, each Generate also works out the draw after it, from the
// state it leaves in Seed, while its caller goes on with this one: the next Generate
// returns that draw at once when Seed and NegMean are still what it was worked out for.
class tExponential : public tRndm {
public:
    double NegMean = -1.0;

    explicit tExponential(tKVLStream& Stream) : tRndm(Stream) {}
    tExponential(bool Randomize, double Mean);
    // Refuses "Exponential.ResetPar : Mean <= 0".
    void ResetPar(double Mean);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;

private:
    // The draw of the uniform the shared generator gives after State.
    [[nodiscard]] double drawAfter(std::uint32_t State) const noexcept;

    // The draw worked out ahead: valid while aheadSeed == Seed and aheadMean == NegMean.
    bool ahead = false;
    std::int32_t aheadSeed = 0;
    double aheadMean = 0.0;
    double aheadDraw = 0.0;
};

// U * Width + Low: uniform on [Low, Low + Width).
class tUniform : public tRndm {
public:
    double Low = 0.0;
    double Width = 1.0;

    explicit tUniform(tKVLStream& Stream) : tRndm(Stream) {}
    tUniform(bool Randomize, double Low, double High);
    // Refuses "High < Low" and "bounds not finite" (also when High - Low overflows).
    void ResetPar(double Low, double High);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// Successes in Trials independent trials; draws one uniform per trial.
class tBinomial : public tRndm {
public:
    std::int32_t Trials = 0;
    double Probability = 0.0;

    explicit tBinomial(tKVLStream& Stream) : tRndm(Stream) {}
    tBinomial(bool Randomize, std::int32_t Trials, double Probability);
    // Refuses "Trials < 0" and "Probability outside [0, 1]".
    void ResetPar(std::int32_t Trials, double Probability);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// The most phases an Erlang or the integer part of a gamma shape may have: the running
// product of uniforms is kept in double, and beyond this it would risk underflowing to 0.
inline constexpr std::int32_t MaxPhases = 500;

// Sum of Phases exponentials, Mean overall; draws one uniform per phase.
class tErlang : public tRndm {
public:
    std::int32_t Phases = 1;
    double Factor = -1.0; // -Mean / Phases

    explicit tErlang(tKVLStream& Stream) : tRndm(Stream) {}
    tErlang(bool Randomize, std::int32_t Phases, double Mean);
    // Refuses "Phases < 1", "Phases > 500" and "Mean <= 0".
    void ResetPar(std::int32_t Phases, double Mean);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// Poisson with the given mean; draws result + 1 uniforms.
class tPoisson : public tRndm {
public:
    double Threshold = 1.0; // e^-Mean

    explicit tPoisson(tKVLStream& Stream) : tRndm(Stream) {}
    tPoisson(bool Randomize, double Mean);
    // Refuses "Mean < 0" and "Mean > 700" (beyond it e^-Mean approaches the smallest
    // normal double and a draw costs as many uniforms as its value).
    void ResetPar(double Mean);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// Normal by the cosine branch of Box-Muller; two uniforms per draw.
class tNormal : public tRndm {
public:
    double Mean = 0.0;
    double Sigma = 1.0;

    explicit tNormal(tKVLStream& Stream) : tRndm(Stream) {}
    tNormal(bool Randomize, double Mean, double Sigma);
    // Refuses "Mean not finite", "Sigma < 0" and "Sigma not finite".
    void ResetPar(double Mean, double Sigma);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// Beta(Shape1, Shape2) mapped onto [Low, High], as G1 / (G1 + G2) of two gamma variates.
class tBeta : public tRndm {
public:
    std::int32_t IntShape1 = 1;
    double FracShape1 = 0.0;
    double ExpA1 = 0.0;
    double ExpB1 = 0.0;
    std::int32_t IntShape2 = 1;
    double FracShape2 = 0.0;
    double ExpA2 = 0.0;
    double ExpB2 = 0.0;
    double Shift = 0.0;
    double Scale = 1.0;

    explicit tBeta(tKVLStream& Stream) : tRndm(Stream) {}
    tBeta(bool Randomize, double Shape1, double Shape2, double Low = 0.0, double High = 1.0);
    // Refuses "Shape1 <= 0", "Shape1 > 500" (likewise Shape2), "Shape1 and Shape2 < 0.05"
    // (both gamma variates could then round to 0), "High < Low" and "bounds not finite".
    void ResetPar(double Shape1, double Shape2, double Low, double High);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// Gamma of the given shape times Scale, clamped to MinValue, then to MaxValue.
class tGama : public tRndm {
public:
    double ExpA = 0.0;
    double ExpB = 0.0;
    double Scale = 1.0;
    double MinValue = 0.0;
    double MaxValue = std::numeric_limits<double>::infinity();
    std::int32_t IntShape = 1;
    double FracShape = 0.0;

    explicit tGama(tKVLStream& Stream) : tRndm(Stream) {}
    tGama(bool Randomize, double Shape, double Scale, double MinValue = 0.0,
          double MaxValue = std::numeric_limits<double>::infinity());
    // Refuses "Shape <= 0", "Shape > 500", "Scale <= 0", "Scale not finite" and
    // "MinValue > MaxValue".
    void ResetPar(double Shape, double Scale, double MinValue, double MaxValue);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// A gamma variate of shape IntShape + FracShape and unit scale (FracShape in [0, 1);
// ExpA = 1 / FracShape and ExpB = 1 / (1 - FracShape) when FracShape > 0), with Johnk's
// method for the fractional part.  Draws from GlobalSeed directly, so it belongs inside a
// Generate that draws from the shared generator.  Raises EKarvel "GammaVariate : no pair accepted
// in 1000 attempts" when the exponents are inconsistent (with consistent ones a pair is accepted
// with probability at least pi / 4).
[[nodiscard]] double GammaVariate(std::int32_t IntShape, double FracShape, double ExpA,
                                  double ExpB);

// Tables: dynamic arrays (persistence/DynArray.h) of doubles, Dim1 entries of 8 bytes.
// A table object owns its two arrays.  Generate reads no further than the shorter of the
// two and raises EKarvel "<Distribution>.Generate : ..." without drawing when they hold
// too few entries.

// Values[j] with probability CumProb[j] - CumProb[j - 1]: the first j with U <= CumProb[j]
// (a uniform on a breakpoint, 0.0 included, selects the lower class).
class tDiscrete : public tRndm {
public:
    double* CumProb = nullptr;
    double* Values = nullptr;

    tDiscrete(bool Randomize, const std::vector<double>& Values,
              const std::vector<double>& Probabilities);
    // Reads CumProb and Values; either coming back nil raises "Discrete.Load: Heap
    // overflow", and what was read is released.
    explicit tDiscrete(tKVLStream& Stream);
    ~tDiscrete() override;

    // Writes CumProb, then Values.
    void Store(tKVLStream& Stream) const override;

    // Refuses "no entries", "more than 65535 entries", "Values and Probabilities differ in
    // length", "Value not finite", "Probability < 0" and "Probabilities do not sum to 1"
    // (off by more than 1e-9).  The cumulative table is normalised to end at exactly 1.
    void ResetPar(const std::vector<double>& Values, const std::vector<double>& Probabilities);
    double Generate() override;
};

// Piecewise-linear distribution function through the breakpoints (Values[j], CumProb[j]);
// CumProb[0] is the probability mass at Values[0], drawn as Values[0].
class tLinear : public tRndm {
public:
    double* CumProb = nullptr;
    double* Values = nullptr;

    tLinear(bool Randomize, const std::vector<double>& Values, const std::vector<double>& CumProb);
    // Stored as tRndm: a loaded tLinear has no tables, and Generate raises until ResetPar.
    explicit tLinear(tKVLStream& Stream) : tRndm(Stream) {}
    ~tLinear() override;
    // Refuses "fewer than 2 breakpoints", "more than 65535 breakpoints", "Values and CumProb
    // differ in length", "Value not finite", "Values decreasing", "CumProb not finite",
    // "CumProb[0] < 0", "CumProb not strictly increasing" and "last CumProb < 1".
    void ResetPar(const std::vector<double>& Values, const std::vector<double>& CumProb);
    double Generate() override;
    void StoreState(tKVLStream& Stream) const override;
    void LoadState(tKVLStream& Stream) override;
};

// Registers tRndm and the ten distributions in ClassRegister.  Call once at start-up,
// before any stream is used; a second call changes nothing.
void RegisterRandomClasses();
