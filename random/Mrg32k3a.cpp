/*
 * Jumps an MRG32k3a state ahead by whole substreams or streams, applying compile-time tables of
 * repeatedly squared jumps through one common loop.
 */
#include "random/Mrg32k3a.h"

namespace {

// J^(2^k) for k = 0 to 63, computed when the program is compiled.
constexpr std::array<tMrgJump, 64> squaresOf(tMrgJump J) noexcept
{
    std::array<tMrgJump, 64> table{};
    for (tMrgJump& entry : table) {
        entry = J;
        J = J.Then(J);
    }
    return table;
}

constexpr std::array<tMrgJump, 64> substreamSquares = squaresOf(MrgSubstreamJump);
constexpr std::array<tMrgJump, 64> streamSquares = squaresOf(MrgStreamJump);

tMrgState advance(const std::array<tMrgJump, 64>& Squares, tMrgState S,
                  std::uint64_t Count) noexcept
{
    // Bit k of Count selects Squares[k]: Count = 5 applies entries 0 and 2, so 1 + 4 jumps. Zero
    // returns S unchanged, and 64 bits never index past the table.
    for (std::size_t k = 0; Count != 0; ++k, Count >>= 1)
        if (Count & 1)
            S = Squares[k].Apply(S);
    return S;
}

} // namespace

tMrgState AdvanceSubstreams(const tMrgState& S, std::uint64_t Count) noexcept
{
    return advance(substreamSquares, S, Count);
}

tMrgState AdvanceStreams(const tMrgState& S, std::uint64_t Count) noexcept
{
    return advance(streamSquares, S, Count);
}
