#pragma once

// What the fuzz targets share: cutting an input into parts, and stopping on a broken rule.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

// Stops the run with a crash the fuzzer reports, and keeps the input, when Holds is false.
inline void Require(bool Holds)
{
    if (!Holds)
        std::abort();
}

// Input cut at its NUL bytes into at most Most parts (the last keeps any NUL bytes left);
// an input without NUL bytes is one part.
[[nodiscard]] inline std::vector<std::string_view>
SplitAtNul(std::string_view Input, std::size_t Most = std::numeric_limits<std::size_t>::max())
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t nul; parts.size() + 1 < Most && (nul = Input.find('\0', from)) != Input.npos;
         from = nul + 1)
        parts.push_back(Input.substr(from, nul - from));
    parts.push_back(Input.substr(from));
    return parts;
}
