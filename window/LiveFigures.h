#pragma once

#include "experiment/figures/ChartData.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/model/Figure.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a window shows of a replication while it runs: every collector of its figures (a
// figure of several units gives one item per unit), read after each delivery, with the
// course of each kept for a chart.  It reads the collectors and changes nothing.

// A line over the run's time (in the model's unit).  A value that changes adds two points at
// its instant, the old value and the new, so that the line is a step.  When it holds
// MaxPoints it keeps every other point from then on, so its size stays bounded however long
// the run; Thinned counts those times, so that a view can tell to draw it again.
class LiveLine {
public:
    static constexpr std::size_t MaxPoints = 200000;

    struct Point {
        double Time;
        double Value;
    };

    // The value is Value from Time on (not before the last point).
    void Step(double Time, double Value);
    // One point, for a line that is no step (a running mean).
    void Add(double Time, double Value);

    [[nodiscard]] const std::vector<Point>& Points() const noexcept { return points; }
    [[nodiscard]] std::uint64_t Thinned() const noexcept { return thinned; }

private:
    void push(Point P);

    std::vector<Point> points;
    std::uint64_t thinned = 0;
    // From the first thinning on, a point closer than this to the last is merged with it.
    double spacing = 0.0;
};

// One item of the figures: a collector of one figure's unit.
struct LiveItem {
    std::string Name; // "Time in the depot", "Busy share: pit 2"
    std::string Unit; // the figure's
    FigureKind Kind = FigureKind::Count;
    std::size_t Figure = 0;    // in the description
    std::size_t Unit1 = 0;     // the unit from 1 for a figure with PerKey, else 0
    std::size_t Collector = 0; // in the FigureSet's counts, tallies or levels by Kind
};

class LiveFigures {
public:
    // The collectors of Set, which must outlive this; times are shown in units of
    // UnitsPerTime time units.
    LiveFigures(const std::vector<Figure>& Figures, FigureSet& Set, double UnitsPerTime);

    [[nodiscard]] const std::vector<LiveItem>& Items() const noexcept { return items; }

    // Takes what changed since the last sample as changed at Now (time units).
    void Sample(tSimTime Now);

    // A count's value, a tally's last observation (NaN before one), a level's value.
    [[nodiscard]] double Current(std::size_t Item) const;
    // A tally's mean (NaN before one), a level's time average over its window up to Now;
    // NaN for a count.
    [[nodiscard]] double Mean(std::size_t Item, tSimTime Now) const;
    // A tally's number of observations; 0 for the others.
    [[nodiscard]] std::uint64_t Observations(std::size_t Item) const;

    // A count's or a level's value over time, a tally's running mean (from the end of a
    // warm-up on, as its figure).
    [[nodiscard]] const LiveLine& Line(std::size_t Item) const { return lines.at(Item); }
    // A tally's observations (one value per delivery that made some: their mean); empty
    // for the others and before the first observation.
    [[nodiscard]] const std::optional<Histogram>& HistogramOf(std::size_t Item) const
    {
        return histograms.at(Item);
    }

private:
    double time(tSimTime Now) const { return static_cast<double>(Now) / unitsPerTime; }

    FigureSet& set;
    double unitsPerTime;
    std::vector<LiveItem> items;
    std::vector<LiveLine> lines;
    std::vector<std::optional<Histogram>> histograms;
    // Per item what the last sample saw: a count's value, a tally's count and sum, a level's
    // value.
    std::vector<double> seen;
    std::vector<double> seenSum;
    std::vector<double> last;
    bool started = false;
};

// A tally's histogram's first width for a first observation Value: the power of two at or
// below a quarter of it (1 for 0), so that the first values spread over a few bins.
[[nodiscard]] double FirstBinWidth(double Value);
