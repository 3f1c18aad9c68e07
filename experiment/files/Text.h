#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts taken from outside (values, keys, file names) as one line of an error message.

// Text with its control characters written as \n or \xHH, so that a message stays on
// one line and a terminal takes none of it as a command: each byte below 0x20, 0x7F, a
// byte that is not part of a well-formed UTF-8 character and the two bytes of each of
// U+0080 to U+009F as \xHH.  Cut after Limit bytes of the result with "…".
[[nodiscard]] std::string Printable(std::string_view Text, std::size_t Limit = 80);

// The longest file name an error message repeats whole.
inline constexpr std::size_t PathLimit = 240;

// A file name for a message: Printable with PathLimit.
[[nodiscard]] std::string PrintablePath(std::string_view Path);

// A number as a reader writes it: 20000, 0.5 (the shortest form that reads back the same;
// whole numbers below 10^15 without an exponent).
[[nodiscard]] std::string ShortestNumber(double Value);
