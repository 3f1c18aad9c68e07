/*
 * Turns a speed bar position, a simulation time and the depot's state into the numbers and texts
 * the window shows, keeping no state between calls. ClockText scales time units to a fraction of a
 * day and goes through TimeOfDayText to MillisecondsOfDay, which does the rounding and range
 * checks. StatusCells lays out the pits and the transfer table in rows that must fit within
 * StatusRows.
 */
#include "app/Status.h"

#include "model/AJam.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double MillisecondsPerDay = 86400.0 * 1000.0;

std::string lokoText(const TLoko* Loko)
{
    return Loko ? "Loko " + std::to_string(Loko->Id) : std::string();
}

} // namespace

float SpeedForPosition(std::int32_t Position, std::int32_t Maximum) noexcept
{
    // Converting before dividing keeps the fraction: 8 of 20 gives 0.4, where integer division
    // would give 0.
    return static_cast<float>(Position) / static_cast<float>(Maximum);
}

tSimTime StepForPosition(std::int32_t Position, std::int32_t Maximum) noexcept
{
    // A frame plays Position / Maximum seconds of simulated time.
    return SecondsToUnits(static_cast<double>(Position) / static_cast<double>(Maximum));
}

std::int64_t MillisecondsOfDay(double FractionOfDay) noexcept
{
    // Rounding comes before the wrap: 0.9999999999 of a day is about 86,399,999.99 ms, rounds to
    // 86,400,000 and wraps to 0.
    const double ms = std::nearbyint(FractionOfDay * MillisecondsPerDay);
    std::int64_t ofDay = 0;
    if (std::isfinite(ms) && ms > 0)
        ofDay = static_cast<std::int64_t>(std::fmod(ms, MillisecondsPerDay));
    return ofDay;
}

std::string WithoutTimeZone(const std::string& Format)
{
    std::string out;
    bool quoted = false;
    for (char c : Format) {
        // Quotes toggle the state and are kept; a doubled quote toggles twice and leaves it
        // unchanged.
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c != 't')
            out += c;
    }
    // The blanks that stood before or after the zone go with it.
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    // A pattern of nothing but blanks and zone letters ends here, since substr would throw on
    // npos.
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

std::string TimeOfDayText(double FractionOfDay)
{
    const std::int64_t seconds = MillisecondsOfDay(FractionOfDay) / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string ClockText(double CurrentTime)
{
    return TimeOfDayText(CurrentTime / 86400.0 / static_cast<double>(UnitsPerSecond));
}

std::int32_t StatusRows(std::int32_t PitCount) noexcept
{
    // The last row written is PitCount + 4, counted from 0.
    return PitCount + 5;
}

std::vector<StatusCell> StatusCells(const TSimulaciaOpravovne& Depot)
{
    const TServisneJamy& pits = Depot.AgentServisnychJam->Jamy;
    const auto pitCount = static_cast<std::int32_t>(pits.size());
    std::vector<StatusCell> cells;
    cells.reserve(static_cast<std::size_t>(3 * pitCount + 8));
    cells.push_back({1, 0, "Stav"});
    cells.push_back({2, 0, "Pozicia"});
    cells.push_back({3, 0, "Obsadena Loko"});
    for (std::int32_t i = 0; i < pitCount; ++i) {
        const tServisnaJama& pit = *pits[static_cast<std::size_t>(i)];
        const std::int32_t row = i + 1;
        cells.push_back({0, row, "Jama " + std::to_string(row)});
        cells.push_back({1, row, StavJamyText(pit.Stav)});
        cells.push_back({3, row, lokoText(pit.Loko)});
    }
    const std::int32_t tableRow = pitCount + 2;
    const std::int32_t waitingRow = pitCount + 4;
    const TPresuvna& table = *Depot.AgentPresuvne->Presuvna;
    cells.push_back({0, tableRow, "Presuvna"});
    cells.push_back({1, tableRow, StavPresuvneText(table.Stav)});
    // Pozicia counts from 0 and pit names from 1, so position 0 reads "Jama 1".
    cells.push_back({2, tableRow, "Jama " + std::to_string(table.Pozicia + 1)});
    cells.push_back({3, tableRow, lokoText(table.Loko)});
    cells.push_back({0, waitingRow, "Cakajuce Loko"});
    cells.push_back({1, waitingRow, std::to_string(Depot.AgentServisnychJam->PocetCakajucich())});
    return cells;
}
