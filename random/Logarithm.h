#pragma once

#include <array>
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

// The exponential's logarithm, in double-double arithmetic (sums of two doubles, with no
// extended-precision operation): what a draw of the exponential costs most.
//
// A cell of the natural-logarithm table: C as in LogCells, and Hi + Lo = -ln(C) to some
// 100 bits, Hi a multiple of 2^-37 so that adding a multiple of the high part of ln 2 to
// it is exact.  Worked out from LogCells when the program starts.
struct tLnCell {
    double C;
    double Hi;
    double Lo;
};
extern const std::array<tLnCell, 256> LnCells;

struct tLnPair {
    double Hi;
    double Lo;
};

// Hi + Lo within LnPairError * |ln X| of ln 2 * ExactLog2(X) (the natural logarithm the
// samplers take, rounded to a long double), for X a multiple of 2^-32 in [2^-32, 1): checked
// for every uniform of the shared generator by bench/random/LogCheck.cpp.  Hi is exact, and
// |Lo| is below 2^-8 |Hi|.
inline constexpr double LnPairError = 0x1p-62;

namespace logarithm_detail {

// a + b as an unevaluated sum (Knuth's TwoSum): exact.
inline tLnPair twoSum(double A, double B) noexcept
{
    const double s = A + B;
    const double b = s - A;
    return {s, (A - (s - b)) + (B - b)};
}

// A * B as an unevaluated sum (Dekker's product, with 26-bit halves): exact for
// products well inside the range of doubles.
inline tLnPair twoProduct(double A, double B) noexcept
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double p = A * B;
    const double ca = splitter * A;
    const double ah = ca - (ca - A);
    const double al = A - ah;
    const double cb = splitter * B;
    const double bh = cb - (cb - B);
    const double bl = B - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// A's top 27 significant bits, by a mask: one operation where Dekker's split takes three.
inline double top27(double A) noexcept
{
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(A) & ~((std::uint64_t(1) << 26) - 1));
}

// A * B as an unevaluated sum, exact like twoProduct: A in halves of 27 and 26 bits by a
// mask, B in Dekker's; what A's value waits for is one operation shorter.
inline tLnPair twoProductMasked(double A, double B) noexcept
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double p = A * B;
    const double ah = top27(A);
    const double al = A - ah;
    const double cb = splitter * B;
    const double bh = cb - (cb - B);
    const double bl = B - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// ln 2 as a multiple of 2^-37 and the rest: e * ln2High is exact for any exponent e.
inline constexpr double ln2High = 0x1.62e42fefap-1;
inline constexpr double ln2Low = 0x1.cf79abc9e3b3ap-40;

} // namespace logarithm_detail

[[nodiscard]] inline tLnPair LnPair(double X) noexcept
{
    using namespace logarithm_detail;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(X);
    const tLnCell& cell = LnCells[(bits >> 44) & 255];
    // X = 2^e m with m in [1, 2) and r = m C - 1, |r| < 2^-8: ln X = e ln 2 - ln C +
    // ln(1 + r).  X, a multiple of 2^-32, has at most 32 significant bits, so m C and r
    // are exact, and so is Hi = e ln2High - ln C rounded + r (a multiple of 2^-43 below
    // 2^5).  Lo holds the rest: -r^2/2 (from three exact terms) and r^3 (1/3 - r/4 + ...
    // - r^5/8), and the low parts of ln 2 and ln C.
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const double e = static_cast<double>(static_cast<int>(bits >> 52) - 1023);
    const double r = m * cell.C - 1.0;
    const double hi = (e * ln2High + cell.Hi) + r;
    // r^2 = rh^2 + 2 rh rl + rl^2, r in halves of at most 26 and 17 bits: each term exact.
    const double rh =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(r) & ~((std::uint64_t(1) << 27) - 1));
    const double rl = r - rh;
    const double r2 = r * r;
    constexpr double c3 = 1.0 / 3, c4 = -1.0 / 4, c5 = 1.0 / 5, c6 = -1.0 / 6, c7 = 1.0 / 7,
                     c8 = -1.0 / 8;
    const double tail =
        (r2 * r) * (((c3 + c4 * r) + r2 * (c5 + c6 * r)) + (r2 * r2) * (c7 + c8 * r));
    const double lo =
        ((tail + (e * ln2Low + cell.Lo)) - (rh * rl + 0.5 * (rl * rl))) - 0.5 * (rh * rh);
    return {hi, lo};
}

// The double that ln 2 * ExactLog2(X) * Scale gives in extended precision (the product
// rounded to a long double, then to a double), for X a multiple of 2^-32 in [2^-32, 1) (a
// uniform of the shared generator): true with Result set when the double-double
// evaluation settles it, which it does but for some 2 draws in 100; false otherwise, and
// for a Scale beyond 2^+-900.
[[nodiscard]] inline bool QuickScaledLn(double X, double Scale, double& Result) noexcept
{
    using namespace logarithm_detail;
    const double size = std::fabs(Scale);
    if (!(size <= 0x1p900 && size >= 0x1p-900)) [[unlikely]]
        return false;
    const tLnPair ln = LnPair(X);
    // (Hi + Lo) Scale: the product of the exact Hi as a pair, Lo's in double.
    const tLnPair product = twoProductMasked(ln.Hi, Scale);
    const double low = product.Lo + ln.Lo * Scale;
    const double r = product.Hi + low;
    const double beyond = low - (r - product.Hi); // the value is r + beyond
    // The extended-precision value lies within 2^-59 |r| of r + beyond: the logarithm's
    // error (2^-62), the rounding of its product to a long double (2^-64), and the two
    // roundings of low, below 2^-8 |r| (2^-61 each).  It rounds to r when that whole
    // interval lies closer to r than half the smaller gap between r and its neighbours.
    const double magnitude = std::fabs(r);
    const double gap =
        magnitude - std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) - 1);
    if (std::fabs(beyond) + magnitude * 0x1p-59 < 0.5 * gap) [[likely]] {
        Result = r;
        return true;
    }
    return false;
}
