/*
 * Checks the generator's outputs, states and jump matrices against the same values worked out a
 * second way. Reference steps the recurrences in signed arithmetic, while product and squaredStep
 * build long jumps by repeated squaring, and published numbers check the results from outside.
 * Comparisons are exact, doubles included, so one wrong bit in a state or output fails a test.
 */
#include "random/Mrg32k3a.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// The recurrences written out with signed 128-bit arithmetic, independently of the
// generator's unsigned form: the next state and the combined output's numerator.
struct Reference {
    // Words 0 to 2 belong to the first recurrence and 3 to 5 to the second, oldest first in each.
    tMrgState s;

    std::int64_t step()
    {
        using i128 = __int128;
        // % keeps the sign of its left side, so a negative remainder is lifted by m and reduced
        // again: -3 modulo 7 gives -3, then 4.
        const auto mod = [](i128 v, i128 m) { return std::int64_t(((v % m) + m) % m); };
        const std::int64_t x = mod(i128(1403580) * s[1] - i128(810728) * s[0], MrgModulus1);
        const std::int64_t y = mod(i128(527612) * s[5] - i128(1370589) * s[3], MrgModulus2);
        s = {s[1], s[2], std::uint32_t(x), s[4], s[5], std::uint32_t(y)};
        const std::int64_t z = mod(x - y, MrgModulus1);
        // A zero difference becomes m1, so the numerator runs from 1 to m1 and the scaled output
        // is neither 0 nor 1.
        return z == 0 ? std::int64_t(MrgModulus1) : z;
    }
};

using Matrix = tMrgJump::tMatrix;

Matrix product(const Matrix& A, const Matrix& B, std::uint64_t M)
{
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Three products of 32-bit entries can add up to more than 2^64, so the sum needs the
            // wider type; one reduction at the end is then enough.
            unsigned __int128 sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += (unsigned __int128)A[i][k] * B[k][j];
            c[i][j] = std::uint32_t(sum % M);
        }
    return c;
}

// The one-step matrices squared Times times: the jump of 2^Times steps.
tMrgJump squaredStep(int Times)
{
    tMrgJump j = MrgStep;
    // Each pass doubles the steps, so Times = 3 goes from 1 to 2, 4 and 8.
    for (int t = 0; t < Times; ++t)
        j = {product(j.A1, j.A1, MrgModulus1), product(j.A2, j.A2, MrgModulus2)};
    return j;
}

TEST(Mrg32k3a, FromTheDefaultSeedGivesThePublishedOutputs)
{
    tMrg32k3a g;
    EXPECT_EQ(g.State(), MrgDefaultSeed);
    const double published[] = {0.12701112204657714, 0.3185275653967945, 0.3091860155832701,
                                0.8258468629271136, 0.2216299157820229};
    for (double u : published)
        EXPECT_EQ(g.NextUniform(), u);

    // And a long run agrees with the recurrences computed another way.
    tMrg32k3a fast;
    Reference slow{MrgDefaultSeed};
    for (int n = 0; n < 100000; ++n) {
        const std::int64_t k = slow.step();
        // ASSERT ends the test here, since one wrong state spoils those that follow.
        ASSERT_EQ(fast.NextUniform(), double(k) * tMrg32k3a::Norm) << n;
        ASSERT_EQ(fast.State(), slow.s) << n;
    }
}

TEST(Mrg32k3a, OutputsStayInsideTheOpenInterval)
{
    // States whose next step gives x = y (the largest output, m1 / (m1 + 1)), x = y + 1
    // (the smallest, 1 / (m1 + 1)) and x = 0, y = 1.
    struct Case {
        tMrgState state;
        double expected;
    };
    // The third and fifth words do not enter the first output. In the last case the first two are
    // 0, so x = 0, and x - y = -1 wraps to m1 - 1.
    const Case cases[] = {
        {{1135920491u, 0, 1, 3948080868u, 1, 0}, double(MrgModulus1) * tMrg32k3a::Norm},
        {{3081091424u, 0, 1, 3948080868u, 1, 0}, tMrg32k3a::Norm},
        {{0, 0, 1, 4225571728u, 1, 0}, double(MrgModulus1 - 1) * tMrg32k3a::Norm},
    };
    for (const Case& c : cases) {
        tMrg32k3a g(c.state);
        const double u = g.NextUniform();
        EXPECT_EQ(u, c.expected);
        EXPECT_GT(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    EXPECT_EQ(tMrg32k3a::Norm, 2.328306549295727688e-10);
}

TEST(Mrg32k3a, ValidStatesExcludeZeroComponentsAndWordsAtTheModulus)
{
    const std::uint32_t m1 = std::uint32_t(MrgModulus1), m2 = std::uint32_t(MrgModulus2);
    struct Case {
        tMrgState state;
        bool valid;
    };
    // A state needs a nonzero word in each triple, as a triple of zeros would stay zero for good,
    // and every word must be below its own modulus.
    const Case cases[] = {
        {MrgDefaultSeed, true},
        {{0, 0, 1, 0, 1, 0}, true},
        {{m1 - 1, m1 - 1, m1 - 1, m2 - 1, m2 - 1, m2 - 1}, true},
        {{0, 0, 0, 1, 1, 1}, false},
        {{1, 1, 1, 0, 0, 0}, false},
        {{m1, 1, 1, 1, 1, 1}, false},
        {{1, 1, 1, 1, 1, m2}, false},
        {{1, 1, 1, m2 - 1, m2, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidMrgState(c.state), c.valid) << c.state[0] << ' ' << c.state[5];
}

TEST(Mrg32k3a, SubstreamAndStreamJumpsAreTheStepSquared)
{
    EXPECT_EQ(squaredStep(76), MrgSubstreamJump);
    EXPECT_EQ(squaredStep(127), MrgStreamJump);

    // The published states of the next substream and the next stream of the default seed.
    const tMrgState nextSubstream{870504860u, 2641697727u, 884013853u,
                                  339352413u, 2374306706u, 3651603887u};
    const tMrgState nextStream{3692455944u, 1366884236u, 2968912127u,
                               335948734u,  4161675175u, 475798818u};
    EXPECT_EQ(AdvanceSubstreams(MrgDefaultSeed, 1), nextSubstream);
    EXPECT_EQ(AdvanceStreams(MrgDefaultSeed, 1), nextStream);
    EXPECT_EQ(squaredStep(76).Apply(MrgDefaultSeed), nextSubstream);
    // 2^51 substreams make one stream.
    EXPECT_EQ(AdvanceSubstreams(MrgDefaultSeed, std::uint64_t(1) << 51), nextStream);
}

TEST(Mrg32k3a, ShorterJumpsEqualSteppingOneByOne)
{
    const tMrgState start{1, 2, 3, 4, 5, 6};
    tMrg32k3a stepped(start);
    // The stepped generator carries on from one count to the next, so the counts must rise: from
    // 1000 it takes 64536 more steps to reach 65536.
    std::uint64_t done = 0;
    for (std::uint64_t n : {1u, 2u, 3u, 1000u, 65536u, 99999u}) {
        while (done < n) {
            (void)stepped.NextUniform();
            ++done;
        }
        EXPECT_EQ(MrgPower(MrgStep, n).Apply(start), stepped.State()) << n;
    }
    EXPECT_EQ(MrgPower(MrgStep, 0).Apply(start), start);
}

TEST(Mrg32k3a, CountsOfJumpsComposeFromTheirBits)
{
    const tMrgState start{12, 34, 56, 78, 90, 11};
    // From no bits to all 64, with counts whose bits lie in the low half, the high half or both.
    for (std::uint64_t n :
         {std::uint64_t(0), std::uint64_t(5), std::uint64_t(0x1234567), std::uint64_t(1) << 32,
          (std::uint64_t(7) << 32) + 3, ~std::uint64_t(0)}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(AdvanceSubstreams(start, n), MrgPower(MrgSubstreamJump, n).Apply(start));
        EXPECT_EQ(AdvanceStreams(start, n), MrgPower(MrgStreamJump, n).Apply(start));
    }
    EXPECT_EQ(AdvanceStreams(AdvanceStreams(start, 3), std::uint64_t(1) << 40),
              AdvanceStreams(start, (std::uint64_t(1) << 40) + 3));
}

} // namespace
