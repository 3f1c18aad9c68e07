#include "random/Distributions.h"

#include "persistence/Exceptions.h"
#include "random/Generator.h"

#include <cmath>

namespace {

constexpr long double ln2 = 0.693147180559945309417232121458176568L;

long double lnExt(long double X) noexcept
{
    return ln2 * std::log2(X);
}

// NextUniform for samplers that take its logarithm: 0.0 becomes 2^-32, the smallest
// positive uniform, so the logarithm stays finite.
double positiveUniform() noexcept
{
    const double u = NextUniform();
    return u == 0.0 ? 0x1p-32 : u;
}

} // namespace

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
}

void tRndm::SetSeed(std::int32_t Value) noexcept
{
    StartSeed = Seed = Value;
}

double tRndm::Generate()
{
    tOwnSeed own(*this);
    return NextUniform();
}

tExponential::tExponential(bool Randomize, double Mean) : tRndm(Randomize), NegMean(-1.0)
{
    ResetPar(Mean);
}

void tExponential::ResetPar(double Mean)
{
    if (!(Mean > 0.0))
        throw EKarvel("Exponential.ResetPar : Mean <= 0");
    NegMean = -Mean;
}

double tExponential::Generate()
{
    tOwnSeed own(*this);
    return double(lnExt(positiveUniform()) * NegMean);
}
