#pragma once

#include "kernel/Message.h"

#include <string>
#include <string_view>

// Converting a model's time (seconds, hours, any unit) into the kernel's time units.

inline constexpr std::string_view DurationRangeText = "ORV Kernel - Duration Out Of Range: ";
inline constexpr std::string_view DurationRangeEndText =
    " time units (the clock counts from -9223372036854775808 to 9223372036854775807)";
// DurationRangeText, the value in time units (6 significant digits), DurationRangeEndText.
[[nodiscard]] std::string DurationRangeMessage(double Units);

// Raises EKarvel (DurationRangeMessage) for Units.
[[noreturn]] void RefuseTimeUnits(double Units);

// Value × UnitsPer rounded to the nearest time unit, a half to the even one, whatever the
// floating-point rounding mode.  Raises EKarvel (DurationRangeMessage) when the product is
// not a number or lies outside the clock's range, instead of a conversion whose result the
// language leaves undefined.  Costs a multiplication, a conversion and a few comparisons.
[[nodiscard]] inline tSimTime ToTimeUnits(double Value, double UnitsPer)
{
    const double x = Value * UnitsPer;
    // 2^63 as a double: every double from -2^63 up to below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    if (!(x < limit && x >= -limit)) [[unlikely]]
        RefuseTimeUnits(x);
    auto result = static_cast<tSimTime>(x); // toward zero
    // Exact for every double: the fraction lies strictly between -1 and 1, with the sign of x.
    const double fraction = x - static_cast<double>(result);
    // Neither step overflows: a double with a fraction lies below 2^52.
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0))
        ++result;
    else if (fraction < -0.5 || (fraction == -0.5 && (result & 1) != 0))
        --result;
    return result;
}
