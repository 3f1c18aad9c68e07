#include "experiment/ChartData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

Histogram::Histogram(double FirstWidth, std::size_t Bins) : width(FirstWidth), counts(Bins)
{
    if (!(FirstWidth > 0.0) || !std::isfinite(FirstWidth) || Bins < 2 || Bins % 2 != 0)
        throw std::invalid_argument("Histogram: needs a positive width and an even bin count");
}

void Histogram::Add(double Value)
{
    if (!(Value >= 0.0) || !std::isfinite(Value))
        throw std::invalid_argument("Histogram: values must be finite and not negative");
    const std::size_t bins = counts.size();
    while (Value >= width * static_cast<double>(bins)) {
        for (std::size_t i = 0; i < bins / 2; ++i)
            counts[i] = counts[2 * i] + counts[2 * i + 1];
        std::fill(counts.begin() + static_cast<std::ptrdiff_t>(bins / 2), counts.end(), 0);
        width *= 2.0;
    }
    // A value just below the top may round up to the bin past the last.
    ++counts[std::min(static_cast<std::size_t>(Value / width), bins - 1)];
    ++total;
}

void DaySlots::Set(tSimTime Now, tSimTime Horizon, double Value) noexcept
{
    const tSimTime until = std::min(Now, Horizon);
    while (last < until) {
        const tSimTime intoSlot = last % SlotUnits;
        const tSimTime end = std::min(until, last - intoSlot + SlotUnits);
        const auto slot = static_cast<std::size_t>(last % UnitsPerDay / SlotUnits);
        const auto length = static_cast<double>(end - last);
        area[slot] += current * length;
        span[slot] += length;
        last = end;
    }
    current = Value;
}

std::array<double, SlotsPerDay> DaySlots::Averages(tSimTime Horizon) noexcept
{
    Set(Horizon, Horizon, current);
    std::array<double, SlotsPerDay> averages;
    for (std::size_t s = 0; s < SlotsPerDay; ++s)
        averages[s] = span[s] > 0.0 ? area[s] / span[s] : std::numeric_limits<double>::quiet_NaN();
    return averages;
}

void DayProfile::Add(const std::array<double, SlotsPerDay>& Averages) noexcept
{
    for (std::size_t s = 0; s < SlotsPerDay; ++s) {
        if (!std::isfinite(Averages[s]))
            continue;
        Moments& m = slots[s];
        ++m.Count;
        const double delta = Averages[s] - m.Mean;
        m.Mean += delta / static_cast<double>(m.Count);
        m.Squares += delta * (Averages[s] - m.Mean);
    }
}

MeanInterval DayProfile::Slot(std::size_t Index) const
{
    const Moments& m = slots.at(Index);
    MeanInterval result;
    result.Count = m.Count;
    if (m.Count == 0)
        return result;
    result.Mean = m.Mean;
    if (m.Count < 2)
        return result;
    const double n = static_cast<double>(m.Count);
    result.HalfWidth = StudentQuantile(0.975, n - 1.0) * std::sqrt(m.Squares / (n - 1.0) / n);
    return result;
}
