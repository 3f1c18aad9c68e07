#include "window/LiveFigures.h"

#include <cmath>
#include <limits>

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

std::string itemName(const Figure& F, std::size_t Unit1)
{
    std::string caption = F.Caption.empty() ? F.Name : F.Caption;
    if (!caption.empty() && caption.front() >= 'a' && caption.front() <= 'z')
        caption.front() = static_cast<char>(caption.front() - 'a' + 'A');
    if (F.Kind == FigureKind::Busy) {
        std::string busy = "Busy share: ";
        busy += F.Caption.empty() ? F.Name : F.Caption;
        caption = std::move(busy);
    }
    if (Unit1 > 0) {
        caption += ' ';
        caption += std::to_string(Unit1);
    }
    return caption;
}

} // namespace

void LiveLine::push(Point P)
{
    if (spacing > 0.0 && !points.empty() && P.Time - points.back().Time < spacing) {
        points.back().Value = P.Value;
        return;
    }
    points.push_back(P);
    if (points.size() < MaxPoints)
        return;
    std::vector<Point> kept;
    kept.reserve(MaxPoints / 2 + 1);
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        kept.push_back(points[i]);
    kept.push_back(points.back());
    points = std::move(kept);
    const double span = points.back().Time - points.front().Time;
    spacing = 2.0 * span / static_cast<double>(MaxPoints);
    ++thinned;
}

void LiveLine::Step(double Time, double Value)
{
    if (!points.empty()) {
        if (points.back().Value == Value)
            return;
        push({Time, points.back().Value});
    }
    push({Time, Value});
}

void LiveLine::Add(double Time, double Value)
{
    push({Time, Value});
}

double FirstBinWidth(double Value)
{
    if (!(Value > 0.0) || !std::isfinite(Value))
        return 1.0;
    return std::exp2(std::floor(std::log2(Value / 4.0)));
}

LiveFigures::LiveFigures(const std::vector<Figure>& Figures, FigureSet& Set, double UnitsPerTime)
    : set(Set), unitsPerTime(UnitsPerTime)
{
    const auto& spans = Set.Spans();
    for (std::size_t f = 0; f < Figures.size() && f < spans.size(); ++f) {
        const Figure& figure = Figures[f];
        if (figure.Role == FigureRole::ChartOnly && !Set.Charts())
            continue;
        for (std::size_t u = 0; u < spans[f].Units; ++u) {
            const std::size_t unit1 = figure.PerKey.empty() ? 0 : u + 1;
            items.push_back(
                {itemName(figure, unit1), figure.Unit, figure.Kind, f, unit1, spans[f].First + u});
        }
    }
    lines.resize(items.size());
    histograms.resize(items.size());
    seen.assign(items.size(), 0.0);
    seenSum.assign(items.size(), 0.0);
    last.assign(items.size(), none);
}

void LiveFigures::Sample(tSimTime Now)
{
    const double t = time(Now);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LiveItem& item = items[i];
        switch (item.Kind) {
        case FigureKind::Count: {
            const auto value = static_cast<double>(set.Counts()[item.Collector]);
            if (!started || value != seen[i])
                lines[i].Step(t, value);
            seen[i] = value;
            break;
        }
        case FigureKind::Tally: {
            const tTally& tally = set.Tallies()[item.Collector].Tally;
            const auto count = static_cast<double>(tally.Count);
            if (count < seen[i]) {
                // Started again after a warm-up: so do its mean and its histogram.
                seen[i] = 0.0;
                seenSum[i] = 0.0;
                lines[i] = LiveLine();
                histograms[i].reset();
            }
            if (count > seen[i]) {
                const double value = (tally.Sum - seenSum[i]) / (count - seen[i]);
                last[i] = value;
                if (value >= 0.0 && std::isfinite(value)) {
                    if (!histograms[i])
                        histograms[i].emplace(FirstBinWidth(value));
                    histograms[i]->Add(value);
                }
                lines[i].Add(t, tally.Mean());
            }
            seen[i] = count;
            seenSum[i] = tally.Sum;
            break;
        }
        case FigureKind::Level:
        case FigureKind::Busy: {
            const double value = set.Levels()[item.Collector].Level.Current;
            if (!started || value != seen[i])
                lines[i].Step(t, value);
            seen[i] = value;
            break;
        }
        }
    }
    started = true;
}

double LiveFigures::Current(std::size_t Item) const
{
    const LiveItem& item = items.at(Item);
    switch (item.Kind) {
    case FigureKind::Count:
        return static_cast<double>(set.Counts()[item.Collector]);
    case FigureKind::Tally:
        return last[Item];
    default:
        return set.Levels()[item.Collector].Level.Current;
    }
}

double LiveFigures::Mean(std::size_t Item, tSimTime Now) const
{
    const LiveItem& item = items.at(Item);
    switch (item.Kind) {
    case FigureKind::Count:
        return none;
    case FigureKind::Tally:
        return set.Tallies()[item.Collector].Tally.Mean();
    default: {
        const tLevel& level = set.Levels()[item.Collector].Level;
        const tSimTime end = Now < level.End ? Now : level.End;
        if (end <= level.Start)
            return level.Current;
        const double area =
            level.Area +
            (end > level.Last ? level.Current * static_cast<double>(end - level.Last) : 0.0);
        return area / static_cast<double>(end - level.Start);
    }
    }
}

std::uint64_t LiveFigures::Observations(std::size_t Item) const
{
    const LiveItem& item = items.at(Item);
    return item.Kind == FigureKind::Tally ? set.Tallies()[item.Collector].Tally.Count : 0;
}
