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

// Value × UnitsPer rounded to the nearest time unit, a half to the even one.  Raises
// EKarvel (DurationRangeMessage) when the product is not a number or lies outside the
// clock's range, instead of a conversion whose result the language leaves undefined.
// Costs a multiplication and a few comparisons.
[[nodiscard]] tSimTime ToTimeUnits(double Value, double UnitsPer);
