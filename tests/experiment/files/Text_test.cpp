// Texts from outside as one line of a message: nothing a terminal could take as a command
// gets through, and what is well-formed text stays as it is.

#include "experiment/files/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesControlsAndBytesOutsideWellFormedText)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "depot replication", "depot replication"},
        {"newline, carriage return, escape, delete", "a\nb\rc\x1b[2Jd\x7f",
         "a\\nb\\x0dc\\x1b[2Jd\\x7f"},
        {"letters of two, three and four bytes", "Opravovňa € 𝄞", "Opravovňa € 𝄞"},
        {"a lone continuation byte (an 8-bit CSI)",
         "\x9b"
         "2J",
         "\\x9b2J"},
        {"a C1 control written in UTF-8",
         "a\xc2\x9b"
         "b",
         "a\\xc2\\x9bb"},
        {"the first character after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
        {"a lead byte cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"a lead byte before a plain letter",
         "\xc3"
         "a",
         "\\xc3a"},
        {"an overlong form of '/'", "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a byte that never starts anything", "\xff", "\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printable(c.in), c.out);
    }
}

TEST(Printable, CutsAtTheLimitWithoutSplittingACharacterOrAnEscape)
{
    EXPECT_EQ(Printable("abcdef", 4), "abcd…");
    EXPECT_EQ(Printable("abc€", 5), "abc…");    // € takes three bytes
    EXPECT_EQ(Printable("abc\x01", 5), "abc…"); // \x01 takes four
    EXPECT_EQ(Printable("abc\x01", 7), "abc\\x01");
}

} // namespace
