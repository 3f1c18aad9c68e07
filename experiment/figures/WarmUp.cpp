#include "experiment/figures/WarmUp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::size_t batch = 5;

} // namespace

tSimTime SeriesSlotLength(tSimTime Horizon) noexcept
{
    const auto slots = static_cast<tSimTime>(MostSlots);
    return std::max<tSimTime>(1, (Horizon + slots - 1) / slots);
}

std::size_t SeriesSlots(tSimTime Horizon) noexcept
{
    const tSimTime length = SeriesSlotLength(Horizon);
    return static_cast<std::size_t>((Horizon + length - 1) / length);
}

TallySeries::TallySeries(tSimTime SlotLength, std::size_t Slots)
{
    series.SlotLength = SlotLength;
    series.Sums.assign(Slots, 0.0);
    series.Weights.assign(Slots, 0.0);
}

void TallySeries::Add(tSimTime Now, double Value) noexcept
{
    if (Now < 0 || !std::isfinite(Value))
        return;
    const auto slot =
        std::min(static_cast<std::size_t>(Now / series.SlotLength), series.Sums.size() - 1);
    series.Sums[slot] += Value;
    series.Weights[slot] += 1.0;
}

WarmUpSuggestion SuggestWarmUp(const std::vector<FigureSeries>& Series)
{
    if (Series.empty())
        throw std::invalid_argument("no replication");
    const std::size_t slots = Series.front().Sums.size();
    const std::size_t m = slots / batch;
    if (m < 4)
        throw std::invalid_argument("fewer than 20 slots");
    WarmUpSuggestion s;
    s.SlotLength = Series.front().SlotLength;
    for (std::size_t j = 0; j < m; ++j) {
        double sum = 0.0, weight = 0.0;
        for (const FigureSeries& r : Series)
            for (std::size_t k = j * batch; k < (j + 1) * batch; ++k) {
                sum += r.Sums[k];
                weight += r.Weights[k];
            }
        if (!(weight > 0.0))
            throw std::invalid_argument("a batch of slots without a value");
        s.Batches.push_back(sum / weight);
    }
    // MSER(d) for d up to half the batches: beyond, too few batches are left to judge by.
    std::vector<double> mser;
    for (std::size_t d = 0; d <= m / 2; ++d) {
        const auto left = static_cast<double>(m - d);
        double mean = 0.0;
        for (std::size_t j = d; j < m; ++j)
            mean += s.Batches[j];
        mean /= left;
        double squares = 0.0;
        for (std::size_t j = d; j < m; ++j)
            squares += (s.Batches[j] - mean) * (s.Batches[j] - mean);
        mser.push_back(squares / (left * left));
    }
    const std::size_t best =
        static_cast<std::size_t>(std::min_element(mser.begin(), mser.end()) - mser.begin());
    s.Mser = mser;
    // Still falling at half the run: the pilot is too short to tell where the bias ends.
    if (best < m / 2) {
        s.Cut = best;
        s.CutTime = static_cast<tSimTime>(best * batch) * s.SlotLength;
    }
    auto meansFrom = [&](std::size_t FirstSlot) {
        std::vector<double> means;
        for (const FigureSeries& r : Series) {
            double sum = 0.0, weight = 0.0;
            for (std::size_t k = FirstSlot; k < r.Sums.size(); ++k) {
                sum += r.Sums[k];
                weight += r.Weights[k];
            }
            means.push_back(weight > 0.0 ? sum / weight : std::numeric_limits<double>::quiet_NaN());
        }
        return Summarize(means);
    };
    s.Whole = meansFrom(0);
    s.Truncated = meansFrom(s.Cut ? *s.Cut * batch : 0);
    return s;
}
