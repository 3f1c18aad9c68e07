#pragma once

// What the main window shows, computed without the window: the speed bar's mapping to the
// animation's pace, the clock text and the texts of the status grid.

#include "kernel/Message.h"

#include <cstdint>
#include <string>
#include <vector>

class TSimulaciaOpravovne;

// The speed handed to a new animator: Position / Maximum in single precision.
[[nodiscard]] float SpeedForPosition(std::int32_t Position, std::int32_t Maximum) noexcept;

// Time units per frame for a speed bar at Position: the nearest integer to
// Position / Maximum x 10000 (halves to even); 500 x Position with the maximum of 20.
[[nodiscard]] tSimTime StepForPosition(std::int32_t Position, std::int32_t Maximum) noexcept;

// A fraction of a day as a time of day, "H:MM:SS" on a 24-hour clock ("0:00:00",
// "13:05:09"), counted in whole milliseconds as a date-time value keeps them, so that a
// value a rounding error below a whole second shows that second.  Whole days drop out;
// a negative or non-finite value shows "0:00:00".
[[nodiscard]] std::string TimeOfDayText(double FractionOfDay);

// The clock text for a simulation time in time units (10000 a second).
[[nodiscard]] std::string ClockText(double CurrentTime);

// The milliseconds since midnight that TimeOfDayText shows, for formatting in another way.
[[nodiscard]] std::int64_t MillisecondsOfDay(double FractionOfDay) noexcept;

// A time format pattern (Qt's tokens: h, m, s, AP, t, '...' quoting) without its time-zone
// parts, since a simulated time of day has no zone: "HH:mm:ss t" gives "HH:mm:ss".
[[nodiscard]] std::string WithoutTimeZone(const std::string& Format);

struct StatusCell {
    std::int32_t Column = 0;
    std::int32_t Row = 0;
    std::string Text;
    bool operator==(const StatusCell&) const = default;
};

// The rows of the status grid of a depot with PitCount pits: the header, one per pit, an
// empty one, the transfer table, an empty one and the waiting requests (9 for four pits).
[[nodiscard]] std::int32_t StatusRows(std::int32_t PitCount) noexcept;

// The cells of the status grid that a refresh writes, in the order it writes them: the
// header row, one row per pit (rows 1 to n; 1 to 4 in the standard depot), the transfer
// table (row n + 2) and the number of pit requests waiting (row n + 4).  The empty rows,
// column 0 of row 0 and column 2 of the pit rows are never written.
[[nodiscard]] std::vector<StatusCell> StatusCells(const TSimulaciaOpravovne& Depot);
