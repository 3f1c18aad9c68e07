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
    return static_cast<float>(Position) / static_cast<float>(Maximum);
}

tSimTime StepForPosition(std::int32_t Position, std::int32_t Maximum) noexcept
{
    // A frame plays Position / Maximum seconds of simulated time.
    return SecondsToUnits(static_cast<double>(Position) / static_cast<double>(Maximum));
}

std::int64_t MillisecondsOfDay(double FractionOfDay) noexcept
{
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
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c != 't')
            out += c;
    }
    // The blanks that stood before or after the zone go with it.
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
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

std::vector<StatusCell> StatusCells(const TSimulaciaOpravovne& Depot)
{
    std::vector<StatusCell> cells;
    cells.reserve(20);
    cells.push_back({1, 0, "Stav"});
    cells.push_back({2, 0, "Pozicia"});
    cells.push_back({3, 0, "Obsadena Loko"});
    const TServisneJamy& pits = Depot.AgentServisnychJam->Jamy;
    for (std::int32_t i = 0; i < 4; ++i) {
        const tServisnaJama& pit = *pits.at(static_cast<std::size_t>(i));
        const std::int32_t row = i + 1;
        cells.push_back({0, row, "Jama " + std::to_string(row)});
        cells.push_back({1, row, StavJamyText(pit.Stav)});
        cells.push_back({3, row, lokoText(pit.Loko)});
    }
    const TPresuvna& table = *Depot.AgentPresuvne->Presuvna;
    cells.push_back({0, 6, "Presuvna"});
    cells.push_back({1, 6, StavPresuvneText(table.Stav)});
    cells.push_back({2, 6, "Jama " + std::to_string(table.Pozicia + 1)});
    cells.push_back({3, 6, lokoText(table.Loko)});
    cells.push_back({0, 8, "Cakajuce Loko"});
    cells.push_back({1, 8, std::to_string(Depot.AgentServisnychJam->PocetCakajucich())});
    return cells;
}
