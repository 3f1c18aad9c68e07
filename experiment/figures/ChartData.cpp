/*
 * Collects chart data in a size that does not grow with the number of values. Histogram counts
 * values in bins that double in width when needed, and SlotAverages integrates a level over time
 * into the slots of a repeating period. SlotProfile then takes one such list of averages per
 * replication and gives a mean and interval for each slot from exact sums.
 */
#include "experiment/figures/ChartData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

// The bin count must be even because widening joins bins in pairs.
Histogram::Histogram(double FirstWidth, std::size_t Bins)
    : firstWidth(FirstWidth), width(FirstWidth), counts(Bins)
{
    if (!(FirstWidth > 0.0) || !std::isfinite(FirstWidth) || Bins < 2 || Bins % 2 != 0)
        throw std::invalid_argument("Histogram: needs a positive width and an even bin count");
}

Histogram::Histogram(double FirstWidth, double Width, std::vector<std::uint64_t> Counts)
    : Histogram(FirstWidth, Counts.size())
{
    // Doubling a double is exact short of overflow, so the widths can be compared for equality.
    // From 60, a Width of 240 is reached in two steps, while 200 is passed at 240 and refused.
    while (width < Width && std::isfinite(width))
        width *= 2.0;
    if (width != Width)
        throw std::invalid_argument("Histogram: a width that is not the first width doubled");
    counts = std::move(Counts);
    for (std::uint64_t c : counts) {
        if (c > std::numeric_limits<std::uint64_t>::max() - total)
            throw std::invalid_argument("Histogram: more values than it can count");
        total += c;
    }
}

void Histogram::widen()
{
    const std::size_t bins = counts.size();
    // Works in place because bin i is written only after the bins it reads, 2i and 2i + 1, can no
    // longer be needed in their old form: {1, 2, 3, 4} becomes {3, 7, 0, 0}.
    for (std::size_t i = 0; i < bins / 2; ++i)
        counts[i] = counts[2 * i] + counts[2 * i + 1];
    std::fill(counts.begin() + static_cast<std::ptrdiff_t>(bins / 2), counts.end(), 0);
    width *= 2.0;
}

void Histogram::Add(double Value)
{
    if (!(Value >= 0.0) || !std::isfinite(Value))
        throw std::invalid_argument("Histogram: values must be finite and not negative");
    const std::size_t bins = counts.size();
    // With 40 bins of 60 the top is 2400; a value of 5000 widens twice to 240 and lands in bin 20.
    while (Value >= width * static_cast<double>(bins))
        widen();
    // A value just below the top may round up to the bin past the last.
    ++counts[std::min(static_cast<std::size_t>(Value / width), bins - 1)];
    ++total;
}

void Histogram::Merge(const Histogram& Other)
{
    if (Other.firstWidth != firstWidth || Other.counts.size() != counts.size())
        throw std::invalid_argument("Histogram: merging histograms of other bins");
    // Widening is done on a copy, so Other stays unchanged. Equal first widths guarantee that
    // doubling the narrower one meets the other exactly.
    Histogram other = Other;
    while (width < other.width)
        widen();
    while (other.width < width)
        other.widen();
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] += other.counts[i];
    total += other.total;
}

// The slot count is rounded up: a period of 100 in slots of 30 gives 4, the last only 10 long. Bad
// arguments give 0 slots, which avoids a division by zero before the body raises.
SlotAverages::SlotAverages(tSimTime Length, tSimTime Period)
    : length(Length), period(Period),
      area(Length > 0 && Period >= Length ? static_cast<std::size_t>((Period + Length - 1) / Length)
                                          : 0),
      span(area.size())
{
    if (area.empty())
        throw std::invalid_argument("SlotAverages: needs 0 < slot length <= period");
}

// Books the old value from last up to now, split at slot ends, and only then takes the new one.
void SlotAverages::Set(tSimTime Now, tSimTime Horizon, double Value) noexcept
{
    const tSimTime until = std::min(Now, Horizon);
    while (last < until) {
        const tSimTime intoPeriod = last % period;
        const tSimTime intoSlot = intoPeriod % length;
        // The period's end also closes a slot: with length 30 and period 100, time 95 stops at
        // 100, not 120.
        const tSimTime slotEnd = std::min(last - intoSlot + length, last - intoPeriod + period);
        const tSimTime end = std::min(until, slotEnd);
        const auto slot = static_cast<std::size_t>(intoPeriod / length);
        const auto duration = static_cast<double>(end - last);
        area[slot] += current * duration;
        span[slot] += duration;
        last = end;
    }
    current = Value;
}

// Time since the last Set is not booked but discarded, along with everything collected so far.
void SlotAverages::Restart(tSimTime Now) noexcept
{
    std::fill(area.begin(), area.end(), 0.0);
    std::fill(span.begin(), span.end(), 0.0);
    last = std::max(last, Now);
}

std::vector<double> SlotAverages::Averages(tSimTime Horizon) noexcept
{
    // Setting the current value again books the stretch still open; repeating the call with the
    // same horizon adds nothing.
    Set(Horizon, Horizon, current);
    std::vector<double> averages(area.size());
    for (std::size_t s = 0; s < area.size(); ++s)
        averages[s] = span[s] > 0.0 ? area[s] / span[s] : std::numeric_limits<double>::quiet_NaN();
    return averages;
}

void SlotProfile::Add(const std::vector<double>& Averages)
{
    if (slots.empty())
        slots.resize(Averages.size());
    for (std::size_t s = 0; s < slots.size() && s < Averages.size(); ++s) {
        if (!std::isfinite(Averages[s]))
            continue;
        Moments& m = slots[s];
        ++m.Count;
        m.Sum.Add(Averages[s]);
        m.Squares.AddProduct(Averages[s], Averages[s]);
    }
}

void SlotProfile::Merge(const SlotProfile& Other)
{
    if (slots.empty())
        slots.resize(Other.slots.size());
    for (std::size_t s = 0; s < slots.size() && s < Other.slots.size(); ++s) {
        Moments& a = slots[s];
        const Moments& b = Other.slots[s];
        a.Count += b.Count;
        a.Sum.Add(b.Sum);
        a.Squares.Add(b.Squares);
    }
}

// Squares the sum by multiplying its partials pairwise, so nothing is rounded before Value. For
// the values 1 and 3 it gives 2 × 10 - 4 × 4 = 4, which is the count 2 times the squared
// deviations 2.
double ScaledDeviations(const SlotProfile::Moments& M)
{
    ExactSum d;
    const auto n = static_cast<double>(M.Count);
    for (double q : M.Squares.Partials())
        d.AddProduct(n, q);
    for (double a : M.Sum.Partials())
        for (double b : M.Sum.Partials())
            d.AddProduct(-a, b);
    return d.Value();
}

MeanInterval SlotProfile::Slot(std::size_t Index) const
{
    const Moments& m = slots.at(Index);
    MeanInterval result;
    result.Count = static_cast<std::size_t>(m.Count);
    if (m.Count == 0)
        return result;
    const double n = static_cast<double>(m.Count);
    result.Mean = m.Sum.Value() / n;
    if (m.Count < 2)
        return result;
    // Dividing by n leaves the sum of squared deviations; the max keeps a negative result out of
    // the square root.
    const double squares = std::max(ScaledDeviations(m), 0.0) / n;
    result.HalfWidth = StudentQuantile(0.975, n - 1.0) * std::sqrt(squares / (n - 1.0) / n);
    return result;
}
