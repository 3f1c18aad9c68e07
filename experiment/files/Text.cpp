/*
 * Turns outside text and numbers into short pieces for a one-line message. Printable walks the
 * bytes, asks characterAt whether a whole UTF-8 character starts at each, and copies that
 * character or writes an escape. ShortestNumber formats through std::to_chars, so the locale has
 * no effect.
 */
#include "experiment/files/Text.h"

#include <charconv>
#include <cmath>

namespace {

// The length of the well-formed UTF-8 character that starts Text at I, 0 when none does:
// no overlong forms, surrogates or code points above U+10FFFF.
std::size_t characterAt(std::string_view Text, std::size_t I)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(Text[I + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F a
        // surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The length is compared with the end of Text before byte(1) is read, so a character cut short
    // gives 0 without a read past the end.
    if (length == 0 || I + length > Text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    return length;
}

std::string hexEscape(unsigned char Byte)
{
    const char* digits = "0123456789abcdef";
    return {'\\', 'x', digits[Byte >> 4], digits[Byte & 15]};
}

} // namespace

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
            piece = hexEscape(u);
        } else if (u < 0x80) {
            piece = std::string(1, c);
        } else if (const std::size_t n = characterAt(Text, i);
                   n != 0 && !(u == 0xC2 && static_cast<unsigned char>(Text[i + 1]) < 0xA0)) {
            // A character of several bytes stays whole; the controls U+0080 to U+009F do not.
            piece = std::string(Text.substr(i, n));
            // The loop's own step takes the last byte: three bytes move i by 2 here and by 1
            // there.
            i += n - 1;
        } else {
            piece = hexEscape(u);
        }
        // A piece goes in whole or not at all, so no escape or character is split. With 78 bytes
        // written and a Limit of 80, "\x1b" is left out; the "…" comes on top of Limit.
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
    // Without the fixed form 100000 would come out as "1e+05". The bound keeps the digits to 15,
    // which fit in text.
    const bool whole = Value == std::trunc(Value) && std::fabs(Value) < 1e15;
    const auto result =
        whole ? std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, Value);
    return std::string(text, result.ptr);
}
