#pragma once

#include "experiment/figures/ChartData.h"
#include "experiment/figures/WarmUp.h"
#include "experiment/model/Model.h"
#include "kernel/Collectors.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The collectors of a replication: what a model records into while it runs, through the
// handles its description's declarations gave (experiment/model/Figure.h).

// What an experiment's question watches of a tally beyond its count, sum and maximum: how
// many observations lie above each limit of its service level, every observation when it
// asks for percentiles (8 bytes each while the replication runs), and its course over a
// pilot run.
struct TallyWatch {
    void Add(double Value)
    {
        for (std::size_t j = 0; j < Limits.size(); ++j)
            Over[j] += Value > Limits[j];
        if (Keep)
            Values.push_back(Value);
        if (Series)
            Series->Add(*Clock, Value);
    }
    // Forgets every observation (the end of a warm-up).
    void Restart();
    // The P-th percentile (0 < P < 100) of the observations: the smallest one that at least
    // P per cent of them do not exceed, exactly; NaN without observations.
    [[nodiscard]] double Percentile(double P);

    std::vector<double> Limits;
    std::vector<std::int64_t> Over;
    bool Keep = false;
    std::vector<double> Values;
    bool Sorted = false;
    std::unique_ptr<TallySeries> Series;
    const tSimTime* Clock = nullptr;
};

// A tally figure, with its histogram when the report's charts are collected and what the
// question watches of it.
struct TallyFigure {
    void Add(double Value)
    {
        Tally.Add(Value);
        if (Chart && Value >= 0.0 && std::isfinite(Value))
            Chart->Add(Value);
        if (Watch)
            Watch->Add(Value);
    }
    tTally Tally;
    std::unique_ptr<Histogram> Chart;
    std::unique_ptr<TallyWatch> Watch;
};

// A level (or busy) figure, with its slot averages when the report's charts are collected,
// and its course over a pilot run.
struct LevelFigure {
    void Set(tSimTime Now, double Value) noexcept
    {
        Level.Set(Now, Value);
        if (Chart)
            Chart->Set(Now, Level.End, Value);
        if (Series)
            Series->Set(Now, Level.End, Value);
    }
    tLevel Level;
    std::unique_ptr<SlotAverages> Chart;
    std::unique_ptr<SlotAverages> Series;
};

// The collectors of one replication: per figure of the description (per unit of a figure
// with PerKey) a count, a TallyFigure or a LevelFigure.  A model takes its collectors
// through the figures' handles once, when it is built, and keeps the references.
//
// Stored form: the number of counts (4) and each (8), the number of tallies (4) and each
// tally's fields, the number of levels (4) and each level's fields (kernel/Collectors.h).
// Loading reads only these; Bind then checks them against the description.
class FigureSet : public tDummy {
public:
    // Every figure of Figures with its units at Values, levels over [0, Horizon]; with
    // Charts, the chart collectors too (ChartOnly figures are recorded only then).
    FigureSet(const std::vector<Figure>& Figures, const Scenario& Values, tSimTime Horizon,
              bool Charts);
    explicit FigureSet(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // After a load: takes the description as at construction.  Raises EKarvel when the
    // loaded collectors do not fit it or hold what no run of Horizon can reach.
    void Bind(const std::vector<Figure>& Figures, const Scenario& Values, tSimTime Horizon);

    // The collectors of a figure (of its unit Unit, from 0); raise std::invalid_argument for
    // a handle of another description or a unit beyond the figure's count.
    [[nodiscard]] std::int64_t& operator[](CountHandle F) { return At(F, 0); }
    [[nodiscard]] TallyFigure& operator[](TallyHandle F) { return At(F, 0); }
    [[nodiscard]] LevelFigure& operator[](LevelHandle F) { return At(F, 0); }
    [[nodiscard]] LevelFigure& operator[](BusyHandle F) { return At(F, 0); }
    [[nodiscard]] std::int64_t& At(CountHandle F, std::size_t Unit)
    {
        return counts[find(F.Index, FigureKind::Count, Unit)];
    }
    [[nodiscard]] TallyFigure& At(TallyHandle F, std::size_t Unit)
    {
        return tallies[find(F.Index, FigureKind::Tally, Unit)];
    }
    [[nodiscard]] LevelFigure& At(LevelHandle F, std::size_t Unit)
    {
        return levels[find(F.Index, FigureKind::Level, Unit)];
    }
    [[nodiscard]] LevelFigure& At(BusyHandle F, std::size_t Unit)
    {
        return levels[find(F.Index, FigureKind::Busy, Unit)];
    }
    // How many units a figure has (1 without PerKey).
    template <FigureKind Kind>
    [[nodiscard]] std::size_t Units(FigureHandle<Kind> F) const
    {
        return span(F.Index).Units;
    }
    // Whether the chart collectors are on (ChartOnly figures are recorded only then).
    [[nodiscard]] bool Charts() const noexcept { return charts; }

    // The end of a warm-up at Now: counts and tallies start again from nothing, levels
    // from their current values.
    void Restart(tSimTime Now);

    // What the question watches: the limits and percentiles of the tally figure with index
    // Figure (one unit), read into the record by RecordLayout::Take.
    void WatchLevels(std::size_t Figure, const std::vector<double>& Limits, bool Percentiles);
    // The course of the figure with index Figure (a tally or a level of one unit) over the
    // run up to Horizon, in the slots of SeriesSlotLength; Clock is the simulation's clock,
    // read when a tally's observation comes.
    void WatchSeries(std::size_t Figure, tSimTime Horizon, const tSimTime* Clock);
    // That course at the end of the run; empty without one.
    [[nodiscard]] std::optional<FigureSeries> Series(tSimTime Horizon);

    // Per figure, where its collectors start and how many units it has.
    struct Span {
        std::size_t First = 0;
        std::size_t Units = 1;
    };
    [[nodiscard]] const std::vector<Span>& Spans() const noexcept { return spans; }
    [[nodiscard]] const std::vector<std::int64_t>& Counts() const noexcept { return counts; }
    [[nodiscard]] std::deque<TallyFigure>& Tallies() noexcept { return tallies; }
    [[nodiscard]] std::deque<LevelFigure>& Levels() noexcept { return levels; }
    [[nodiscard]] const std::deque<TallyFigure>& Tallies() const noexcept { return tallies; }
    [[nodiscard]] const std::deque<LevelFigure>& Levels() const noexcept { return levels; }

private:
    const Span& span(std::size_t Figure) const;
    std::size_t find(std::size_t Figure, FigureKind Kind, std::size_t Unit) const;
    void layOut(const std::vector<Figure>& Figures, const Scenario& Values);

    const std::vector<Figure>* figures = nullptr;
    std::vector<Span> spans;
    std::vector<std::int64_t> counts;
    // Deques: collectors are neither copied nor moved, and references to them stay valid.
    std::deque<TallyFigure> tallies;
    std::deque<LevelFigure> levels;
    bool charts = false;
    std::size_t seriesFigure = NoFigure;
};

// How many units Figure has at Values: 1, or the value of its PerKey.
[[nodiscard]] std::size_t UnitsAt(const Figure& Figure, const Scenario& Values);
