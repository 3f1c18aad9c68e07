#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The base-2 logarithm the samplers take, in extended precision.
//
// ExactLog2 is the library's log2l: the value every sampler's arithmetic is defined on.
// It costs an x87 instruction of some 40 ns.  Log2Bounds gives in a fraction of that an
// interval that contains ExactLog2(X): an approximation good to 2 units in the last place
// of a long double (a table of 256 cells and a short polynomial), widened on either side by
// 8 to 16 such units, which leaves room for the library's own error of under one.
// A sampler that evaluates its arithmetic at both ends of the interval, and finds both ends
// round to the same double, has found the value ExactLog2 gives, since that arithmetic
// is monotonic in the logarithm; otherwise it starts again with ExactLog2
// (tRndm::DrawLogs).

[[nodiscard]] inline long double ExactLog2(double X) noexcept
{
    return std::log2(static_cast<long double>(X));
}

// One cell of the table: the cell covers mantissas m in [1 + j/256, 1 + (j+1)/256), C is an
// 11-bit approximation of 1/m there (1 in the first cell, 1/2 in the last, so that X near 1
// reduces exactly), and THi + TLo = -log2(C) to 97 bits, THi with at most 44 significant
// bits so that adding an exponent to it is exact in a long double.
struct tLogCell {
    double C;
    double THi;
    double TLo;
};
extern const tLogCell LogCells[256];

struct tLog2Bounds {
    long double Low;
    long double High;
};

// An interval around log2(X) that contains ExactLog2(X), for a finite X > 0.  Subnormal
// numbers (below 2^-1022) get the exact value at both ends.
[[nodiscard]] inline tLog2Bounds Log2Bounds(double X) noexcept
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(X);
    const std::uint64_t biased = bits >> 52;
    if (biased == 0) [[unlikely]] {
        const long double exact = ExactLog2(X);
        return {exact, exact};
    }
    const tLogCell& cell = LogCells[(bits >> 44) & 255];
    // X = 2^e m with m in [1, 2); r = m C - 1 is exact in a long double (53 + 11 bits) and
    // |r| < 2^-8.  log2(X) = e - log2(C) + log2(1 + r), and
    // log2(1 + r) = (r - r^2/2) / ln 2 + r^3 Q(r), where the r^3 term, below 2^-24, needs
    // only double precision: it is worked out beside the long double part, in SSE, from r
    // rounded to double.  So is an estimate of log2(X), which sizes the margin.
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const int e = static_cast<int>(biased) - 1023;
    constexpr double i = 1.4426950408889634;
    const double rd = m * cell.C - 1.0;
    const double rd2 = rd * rd;
    const double q =
        ((i / 3 - i / 4 * rd) + rd2 * (i / 5 - i / 6 * rd)) + (rd2 * rd2) * (i / 7 - i / 8 * rd);
    const double cube = (rd2 * rd) * q;
    const double estimate = (double(e) + cell.THi) + rd * i;
    constexpr long double invLn2 = 1.442695040888963407359924681001892137L;
    const long double r = static_cast<long double>(m) * cell.C - 1.0L;
    const long double square = r * invLn2 - (r * r) * (0.5L * invLn2);
    const long double head = static_cast<long double>(e) + cell.THi; // exact
    const long double near = ((head + cell.TLo) + square) + cube;
    // The estimate is within 1% of the approximation: the margin is 8 to 16 units.
    const long double margin = std::fabs(estimate) * 0x1.04p-60;
    return {near - margin, near + margin};
}
