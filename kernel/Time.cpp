#include "kernel/Time.h"

#include "persistence/Exceptions.h"

#include <charconv>
#include <cmath>

std::string DurationRangeMessage(double Units)
{
    char shown[32];
    const auto end =
        std::to_chars(shown, shown + sizeof shown, Units, std::chars_format::general, 6).ptr;
    return std::string(DurationRangeText) + std::string(shown, end) +
           std::string(DurationRangeEndText);
}

tSimTime ToTimeUnits(double Value, double UnitsPer)
{
    const double x = Value * UnitsPer;
    // 2^63 as a double: every double from -2^63 up to below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    if (!(x < limit && x >= -limit)) [[unlikely]]
        throw EKarvel(DurationRangeMessage(x));
    const double below = std::floor(x);
    const double fraction = x - below; // exact for every double
    auto result = static_cast<tSimTime>(below);
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0))
        ++result; // cannot overflow: a double with a fraction lies below 2^52
    return result;
}
