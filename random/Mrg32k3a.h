#pragma once

#include <array>
#include <cstdint>

// L'Ecuyer's combined multiple recursive generator MRG32k3a: two recurrences of order 3,
//   x[n] = (1403580 x[n-2] - 810728 x[n-3]) mod m1,   m1 = 2^32 - 209,
//   y[n] = (527612 y[n-1] - 1370589 y[n-3]) mod m2,   m2 = 2^32 - 22853,
// combined as u[n] = (x[n] - y[n]) mod m1, with a period of about 2^191.  The recurrences
// run in exact 64-bit integer arithmetic: every product and sum stays below 2^54.
//
// The period is cut into streams 2^127 steps apart, each stream into substreams 2^76
// steps apart; both jumps are matrix products (tMrgJump) taken from precomputed tables.

// The state: x[n-3], x[n-2], x[n-1], then y[n-3], y[n-2], y[n-1].  Valid when the first
// three lie below m1 and are not all 0, and the last three lie below m2 and are not all 0.
using tMrgState = std::array<std::uint32_t, 6>;

inline constexpr std::uint64_t MrgModulus1 = 4294967087u;
inline constexpr std::uint64_t MrgModulus2 = 4294944443u;

// The published default seed: 12345 in all six components.
inline constexpr tMrgState MrgDefaultSeed{12345, 12345, 12345, 12345, 12345, 12345};

[[nodiscard]] constexpr bool IsValidMrgState(const tMrgState& S) noexcept
{
    return S[0] < MrgModulus1 && S[1] < MrgModulus1 && S[2] < MrgModulus1 &&
           (S[0] | S[1] | S[2]) != 0 && S[3] < MrgModulus2 && S[4] < MrgModulus2 &&
           S[5] < MrgModulus2 && (S[3] | S[4] | S[5]) != 0;
}

class tMrg32k3a {
public:
    // 1 / (m1 + 1): outputs are k / (m1 + 1) for k in 1 to m1, so never 0 nor 1.
    static constexpr double Norm = 1.0 / double(MrgModulus1 + 1);

    constexpr tMrg32k3a() noexcept = default;
    // Requires IsValidMrgState(State).
    constexpr explicit tMrg32k3a(const tMrgState& State) noexcept : s(State) {}

    // Steps both recurrences once and returns the combined output in (0, 1).
    constexpr double NextUniform() noexcept
    {
        const std::uint64_t x =
            (1403580u * std::uint64_t(s[1]) + 810728u * (MrgModulus1 - s[0])) % MrgModulus1;
        const std::uint64_t y =
            (527612u * std::uint64_t(s[5]) + 1370589u * (MrgModulus2 - s[3])) % MrgModulus2;
        s = {s[1], s[2], std::uint32_t(x), s[4], s[5], std::uint32_t(y)};
        // (x - y) mod m1, with m1 in place of 0; below 2^32, so exact through int64.
        const std::uint64_t z = x + (x > y ? 0 : MrgModulus1) - y;
        return double(std::int64_t(z)) * Norm;
    }

    [[nodiscard]] constexpr const tMrgState& State() const noexcept { return s; }

    friend constexpr bool operator==(const tMrg32k3a&, const tMrg32k3a&) = default;

private:
    tMrgState s = MrgDefaultSeed;
};

// A number of steps of both recurrences as the pair of 3x3 matrices that map a state's
// three words of each component to those so many steps later (mod m1 and mod m2).
struct tMrgJump {
    using tMatrix = std::array<std::array<std::uint32_t, 3>, 3>;
    tMatrix A1;
    tMatrix A2;

    // The state J steps after S.
    [[nodiscard]] constexpr tMrgState Apply(const tMrgState& S) const noexcept
    {
        tMrgState r{};
        for (std::size_t i = 0; i < 3; ++i) {
            r[i] = dot(A1[i], S[0], S[1], S[2], MrgModulus1);
            r[i + 3] = dot(A2[i], S[3], S[4], S[5], MrgModulus2);
        }
        return r;
    }

    // This jump followed by Next (the matrices commute, so the order does not matter).
    [[nodiscard]] constexpr tMrgJump Then(const tMrgJump& Next) const noexcept
    {
        tMrgJump r{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) {
                r.A1[i][j] = dot(Next.A1[i], A1[0][j], A1[1][j], A1[2][j], MrgModulus1);
                r.A2[i][j] = dot(Next.A2[i], A2[0][j], A2[1][j], A2[2][j], MrgModulus2);
            }
        return r;
    }

    // Row . (V0, V1, V2) mod M, each product reduced before the sum so nothing overflows.
    static constexpr std::uint32_t dot(const std::array<std::uint32_t, 3>& Row, std::uint64_t V0,
                                       std::uint64_t V1, std::uint64_t V2, std::uint64_t M) noexcept
    {
        return std::uint32_t((Row[0] * V0 % M + Row[1] * V1 % M + Row[2] * V2 % M) % M);
    }

    friend constexpr bool operator==(const tMrgJump&, const tMrgJump&) = default;
};

// One step.
inline constexpr tMrgJump MrgStep{
    {{{0, 1, 0}, {0, 0, 1}, {std::uint32_t(MrgModulus1 - 810728), 1403580, 0}}},
    {{{0, 1, 0}, {0, 0, 1}, {std::uint32_t(MrgModulus2 - 1370589), 0, 527612}}}};

// 2^76 steps: from one substream to the next (L'Ecuyer's published matrices).
inline constexpr tMrgJump MrgSubstreamJump{{{{82758667u, 1871391091u, 4127413238u},
                                             {3672831523u, 69195019u, 1871391091u},
                                             {3672091415u, 3528743235u, 69195019u}}},
                                           {{{1511326704u, 3759209742u, 1610795712u},
                                             {4292754251u, 1511326704u, 3889917532u},
                                             {3859662829u, 4292754251u, 3708466080u}}}};

// 2^127 steps: from one stream to the next (L'Ecuyer's published matrices).
inline constexpr tMrgJump MrgStreamJump{{{{2427906178u, 3580155704u, 949770784u},
                                          {226153695u, 1230515664u, 3580155704u},
                                          {1988835001u, 986791581u, 1230515664u}}},
                                        {{{1464411153u, 277697599u, 1610723613u},
                                          {32183930u, 1464411153u, 1022607788u},
                                          {2824425944u, 32183930u, 2093834863u}}}};

// J taken Count times, by squaring.
[[nodiscard]] constexpr tMrgJump MrgPower(tMrgJump J, std::uint64_t Count) noexcept
{
    tMrgJump result{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    for (; Count != 0; Count >>= 1) {
        if (Count & 1)
            result = result.Then(J);
        J = J.Then(J);
    }
    return result;
}

// The state Count substreams (Count x 2^76 steps) after S.  Costs one matrix-vector
// product per set bit of Count.
[[nodiscard]] tMrgState AdvanceSubstreams(const tMrgState& S, std::uint64_t Count) noexcept;
// The state Count streams (Count x 2^127 steps) after S; the same cost.
[[nodiscard]] tMrgState AdvanceStreams(const tMrgState& S, std::uint64_t Count) noexcept;
