/*
 * Checks how nested failures become one text: the cause first, then the places from the innermost
 * outwards, separated by carriage returns.
 */
#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

namespace {

std::string messageOf(auto&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Matches no expected trace, so a body that raises nothing fails its comparison.
    return "<nothing raised>";
}

TEST(ETrace, WrappingTwiceGivesOneChainWithBothPlaces)
{
    const std::string once =
        messageOf([] { WithTrace("A", [] { throw std::runtime_error("X"); }); });
    EXPECT_EQ(once, "Trace:\rX\rin\rA");

    // The inner call already raises a trace, so the outer one appends only its place.
    const std::string twice = messageOf(
        [] { WithTrace("B", [] { WithTrace("A", [] { throw std::runtime_error("X"); }); }); });
    EXPECT_EQ(twice, "Trace:\rX\rin\rA\rB");
}

TEST(ETrace, AnEKarvelThatIsNoTraceStartsANewChain)
{
    ETrace fromKarvel(EKarvel("inner"), "Place");
    EXPECT_STREQ(fromKarvel.what(), "Trace:\rinner\rin\rPlace");
    ETrace continued(fromKarvel, "Outer");
    EXPECT_STREQ(continued.what(), "Trace:\rinner\rin\rPlace\rOuter");
}

TEST(ETrace, IsCaughtAsEKarvelAndNonStandardExceptionsPassThrough)
{
    EXPECT_THROW(WithTrace("A", [] { throw EKarvel("x"); }), EKarvel);
    // An int carries no text to wrap, so it must arrive with its type unchanged.
    EXPECT_THROW(WithTrace("A", [] { throw 42; }), int);
    EXPECT_EQ(WithTrace("A", [] { return 7; }), 7);
}

} // namespace
