#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts taken from outside (values, keys, file names) as one line of an error message.

// Text with its control characters written as \n or \xHH, so that a message stays on
// one line, and cut after Limit characters of the result with "…".
[[nodiscard]] std::string Printable(std::string_view Text, std::size_t Limit = 80);

// The longest file name an error message repeats whole.
inline constexpr std::size_t PathLimit = 240;

// A file name for a message: Printable with PathLimit.
[[nodiscard]] std::string PrintablePath(std::string_view Path);

// A number as a reader writes it: 20000, 0.5 (the shortest form that reads back the same;
// whole numbers below 10^15 without an exponent).
[[nodiscard]] std::string ShortestNumber(double Value);
