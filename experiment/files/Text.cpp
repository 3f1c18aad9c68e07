#include "experiment/files/Text.h"

#include <charconv>
#include <cmath>

std::string Printable(std::string_view Text, std::size_t Limit)
{
    std::string out;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        const auto u = static_cast<unsigned char>(c);
        std::string piece;
        if (c == '\n') {
            piece = "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            const char* digits = "0123456789abcdef";
            piece = {'\\', 'x', digits[u >> 4], digits[u & 15]};
        } else {
            piece = std::string(1, c);
            // A character of several bytes stays whole.
            while (i + 1 < Text.size() && (static_cast<unsigned char>(Text[i + 1]) & 0xC0) == 0x80)
                piece += Text[++i];
        }
        if (out.size() + piece.size() > Limit) {
            out += "…";
            return out;
        }
        out += piece;
    }
    return out;
}

std::string PrintablePath(std::string_view Path)
{
    return Printable(Path, PathLimit);
}

std::string ShortestNumber(double Value)
{
    char text[32];
    const bool whole = Value == std::trunc(Value) && std::fabs(Value) < 1e15;
    const auto result =
        whole ? std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, Value);
    return std::string(text, result.ptr);
}
