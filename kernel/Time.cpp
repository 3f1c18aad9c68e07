#include "kernel/Time.h"

#include "persistence/Exceptions.h"

#include <charconv>

std::string DurationRangeMessage(double Units)
{
    char shown[32];
    const auto end =
        std::to_chars(shown, shown + sizeof shown, Units, std::chars_format::general, 6).ptr;
    return std::string(DurationRangeText) + std::string(shown, end) +
           std::string(DurationRangeEndText);
}

void RefuseTimeUnits(double Units)
{
    throw EKarvel(DurationRangeMessage(Units));
}
