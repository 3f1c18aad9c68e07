#pragma once

#include "persistence/Dummy.h"

#include <cstdint>

// Generator objects.  Each owns a seed and draws through the shared generator
// (random/Generator.h): a Generate loads Seed into GlobalSeed, steps the shared generator
// as often as its distribution needs, and stores the state it reached back into Seed.
// GlobalSeed keeps that state afterwards.  An object's sequence therefore depends only on
// its own seed, however draws on different objects interleave.
//
// Arithmetic runs in long double; the logarithm is ln 2 * log2l(x).  A uniform of exactly
// 0.0 (one state in 2^32) is read as 2^-32 by the logarithm-based samplers (exponential,
// Erlang, normal, gamma, beta), so every draw is finite.
//
// Parameter setters are named ResetPar; each refuses values outside its range with an
// EKarvel "<Distribution>.ResetPar : <condition>" and then leaves every field unchanged.

class tRndm : public tDummy {
public:
    std::int32_t StartSeed;
    std::int32_t Seed;

    // With Randomize, reseeds the shared generator from the clock first.  Takes the
    // current GlobalSeed as seed; does not step the shared generator.
    explicit tRndm(bool Randomize);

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
};

class tExponential : public tRndm {
public:
    double NegMean;

    tExponential(bool Randomize, double Mean);
    // Refuses "Exponential.ResetPar : Mean <= 0".
    void ResetPar(double Mean);
    double Generate() override;
};
