/*
 * Keeps the collectors of one replication in three sequences, for counts, tallies and levels (busy
 * figures among the levels), and finds a figure's collectors through a span of first position and
 * unit count. Building a set makes layout and collectors together; loading brings back only the
 * collectors, so Bind must supply the layout before a handle can be used. The watches are added to
 * a laid-out set before the run. At the end of a warm-up Restart clears the collectors in place,
 * since a model holds references to them.
 */
#include "experiment/figures/FigureSet.h"

#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

std::size_t UnitsAt(const Figure& F, const Scenario& Values)
{
    if (F.PerKey.empty())
        return 1;
    // A negative value becomes 0 before the cast, which would otherwise turn -1 into a huge
    // unsigned number.
    return static_cast<std::size_t>(std::max<std::int64_t>(0, Values.Integer(F.PerKey)));
}

// ---- FigureSet -----------------------------------------------------------------------

FigureSet::FigureSet(const std::vector<Figure>& Figures, const Scenario& Values, tSimTime Horizon,
                     bool Charts)
    : charts(Charts)
{
    // The spans must exist first: they say how many collectors each figure gets. Appending in the
    // order of Figures then puts each one at the position its span gives.
    layOut(Figures, Values);
    for (std::size_t i = 0; i < Figures.size(); ++i) {
        const Figure& f = Figures[i];
        for (std::size_t u = 0; u < spans[i].Units; ++u)
            switch (f.Kind) {
            case FigureKind::Count:
                counts.push_back(0);
                break;
            case FigureKind::Tally: {
                TallyFigure& tally = tallies.emplace_back();
                // Without a positive width Chart stays null, and TallyFigure::Add skips it.
                if (Charts && f.HistogramWidth > 0.0)
                    tally.Chart = std::make_unique<Histogram>(f.HistogramWidth);
                break;
            }
            case FigureKind::Level:
            case FigureKind::Busy: {
                LevelFigure& level = levels.emplace_back();
                level.Level.End = Horizon;
                if (Charts && f.SlotLength > 0)
                    level.Chart = std::make_unique<SlotAverages>(f.SlotLength, f.SlotPeriod);
                break;
            }
            }
    }
}

// Gives each figure the next free positions in the sequence of its kind. A count, a tally of 3
// units, a second count and a level get the spans {0, 1}, {0, 3}, {1, 1} and {0, 1}.
void FigureSet::layOut(const std::vector<Figure>& Figures, const Scenario& Values)
{
    // Only the address is kept, so the vector must outlive this set and stay where it is.
    figures = &Figures;
    spans.clear();
    std::size_t nCounts = 0, nTallies = 0, nLevels = 0;
    for (const Figure& f : Figures) {
        std::size_t& n = f.Kind == FigureKind::Count   ? nCounts
                         : f.Kind == FigureKind::Tally ? nTallies
                                                       : nLevels;
        const std::size_t units = UnitsAt(f, Values);
        spans.push_back({n, units});
        n += units;
    }
}

// Leaves figures null and spans empty until Bind; charts, watches and series are not restored.
FigureSet::FigureSet(tKVLStream& Stream) : tDummy(Stream)
{
    // Read one by one: a count the file cannot back fails at its end.
    std::uint32_t n = 0;
    Stream.Load(n);
    for (std::uint32_t k = 0; k < n; ++k)
        Stream.Load(counts.emplace_back());
    Stream.Load(n);
    for (std::uint32_t k = 0; k < n; ++k)
        tallies.emplace_back().Tally.LoadFields(Stream);
    Stream.Load(n);
    for (std::uint32_t k = 0; k < n; ++k)
        levels.emplace_back().Level.LoadFields(Stream);
}

void FigureSet::Store(tKVLStream& Stream) const
{
    // The base comes first, then counts, tallies and levels: the order in which the loading
    // constructor reads them.
    tDummy::Store(Stream);
    Stream.Save(static_cast<std::uint32_t>(counts.size()));
    for (std::int64_t c : counts)
        Stream.Save(c);
    Stream.Save(static_cast<std::uint32_t>(tallies.size()));
    for (const TallyFigure& t : tallies)
        t.Tally.SaveFields(Stream);
    Stream.Save(static_cast<std::uint32_t>(levels.size()));
    for (const LevelFigure& l : levels)
        l.Level.SaveFields(Stream);
}

void FigureSet::Bind(const std::vector<Figure>& Figures, const Scenario& Values, tSimTime Horizon)
{
    layOut(Figures, Values);
    std::size_t nCounts = 0, nTallies = 0, nLevels = 0;
    for (std::size_t i = 0; i < Figures.size(); ++i)
        (Figures[i].Kind == FigureKind::Count   ? nCounts
         : Figures[i].Kind == FigureKind::Tally ? nTallies
                                                : nLevels) += spans[i].Units;
    if (counts.size() != nCounts || tallies.size() != nTallies || levels.size() != nLevels)
        throw EKarvel("FigureSet: " + std::to_string(counts.size()) + " counts, " +
                      std::to_string(tallies.size()) + " tallies and " +
                      std::to_string(levels.size()) + " levels, not the model's " +
                      std::to_string(nCounts) + ", " + std::to_string(nTallies) + " and " +
                      std::to_string(nLevels));
    // Up to 2^53 every whole number has an exact double, and a record holds its counts as doubles.
    constexpr std::int64_t countLimit = std::int64_t{1} << 53;
    for (std::int64_t c : counts)
        if (c < 0 || c > countLimit)
            throw EKarvel("FigureSet: a count of " + std::to_string(c));
    for (const LevelFigure& l : levels)
        if (l.Level.End != Horizon)
            throw EKarvel("FigureSet: a level measured up to " + std::to_string(l.Level.End) +
                          ", not the run's end " + std::to_string(Horizon));
}

const FigureSet::Span& FigureSet::span(std::size_t Figure) const
{
    if (Figure >= spans.size())
        throw std::invalid_argument("FigureSet: no figure " + std::to_string(Figure) +
                                    " in a set of " + std::to_string(spans.size()));
    return spans[Figure];
}

std::size_t FigureSet::find(std::size_t Figure, FigureKind Kind, std::size_t Unit) const
{
    const Span& s = span(Figure);
    // The keyword struct is needed because the parameter Figure hides the type of that name.
    const struct Figure& f = (*figures)[Figure];
    if (f.Kind != Kind)
        throw std::invalid_argument("FigureSet: figure " + f.Name + " is of another kind");
    if (Unit >= s.Units)
        throw std::invalid_argument("FigureSet: figure " + f.Name + " has " +
                                    std::to_string(s.Units) + " units, not " +
                                    std::to_string(Unit + 1));
    return s.First + Unit;
}

void FigureSet::Restart(tSimTime Now)
{
    std::fill(counts.begin(), counts.end(), 0);
    for (TallyFigure& t : tallies) {
        t.Tally.Clear();
        if (t.Chart)
            *t.Chart = Histogram(t.Chart->FirstWidth(), t.Chart->Counts().size());
        if (t.Watch)
            t.Watch->Restart();
    }
    for (LevelFigure& l : levels) {
        // A level goes on from Now with its present value, whereas a tally starts empty.
        l.Level.Restart(Now);
        if (l.Chart)
            l.Chart->Restart(Now);
    }
}

// ---- What the question watches -------------------------------------------------------

void TallyWatch::Restart()
{
    // The limits, Keep and the series stay as they are; only the counters and kept values are
    // reset.
    std::fill(Over.begin(), Over.end(), 0);
    Values.clear();
    Sorted = false;
}

// Sorts on the first call and reuses that order for further percentiles, so all observations must
// be in by then.
double TallyWatch::Percentile(double P)
{
    if (Values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    if (!Sorted) {
        std::sort(Values.begin(), Values.end());
        Sorted = true;
    }
    const auto n = static_cast<double>(Values.size());
    // The k-th smallest, k = ceil(P n / 100) from 1; a product that is whole within rounding
    // counts as whole.
    const double rank = P * n / 100.0;
    // For 7 observations and P = 90 the rank 6.3 gives k = 7. A rank of 9.000000000000002 gives 9,
    // not 10, because the small deduction brings it below 9 before rounding up.
    double k = std::ceil(rank - 1e-9 * std::max(1.0, rank));
    // A tiny P can bring k down to 0, which would make the index below wrap.
    k = std::clamp(k, 1.0, n);
    return Values[static_cast<std::size_t>(k) - 1];
}

void FigureSet::WatchLevels(std::size_t Figure, const std::vector<double>& Limits, bool Percentiles)
{
    TallyFigure& t = tallies[find(Figure, FigureKind::Tally, 0)];
    // WatchLevels and WatchSeries share one watch, so whichever comes second must not replace it.
    if (!t.Watch)
        t.Watch = std::make_unique<TallyWatch>();
    t.Watch->Limits = Limits;
    // One counter per limit at the same index, as TallyWatch::Add expects.
    t.Watch->Over.assign(Limits.size(), 0);
    t.Watch->Keep = Percentiles;
}

void FigureSet::WatchSeries(std::size_t Figure, tSimTime Horizon, const tSimTime* Clock)
{
    const tSimTime length = SeriesSlotLength(Horizon);
    const std::size_t slots = SeriesSlots(Horizon);
    seriesFigure = Figure;
    const struct Figure& f = (*figures)[Figure];
    if (f.Kind == FigureKind::Tally) {
        TallyFigure& t = tallies[find(Figure, FigureKind::Tally, 0)];
        if (!t.Watch)
            t.Watch = std::make_unique<TallyWatch>();
        t.Watch->Series = std::make_unique<TallySeries>(length, slots);
        // The clock is read through this pointer at each observation, so it must live as long as
        // the tally records.
        t.Watch->Clock = Clock;
    } else if (f.Kind == FigureKind::Level || f.Kind == FigureKind::Busy) {
        LevelFigure& l = levels[find(Figure, f.Kind, 0)];
        l.Series = std::make_unique<SlotAverages>(length, length * static_cast<tSimTime>(slots));
    } else {
        throw std::invalid_argument("FigureSet: a count has no course over the run");
    }
}

std::optional<FigureSeries> FigureSet::Series(tSimTime Horizon)
{
    if (seriesFigure == NoFigure)
        return std::nullopt;
    const struct Figure& f = (*figures)[seriesFigure];
    if (f.Kind == FigureKind::Tally)
        return tallies[find(seriesFigure, FigureKind::Tally, 0)].Watch->Series->Take();
    SlotAverages& slots = *levels[find(seriesFigure, f.Kind, 0)].Series;
    FigureSeries series;
    series.SlotLength = slots.Length();
    // A slot without a finite average gets weight 0 and so does not pass for a real 0: averages 2,
    // NaN, 4 become sums 2, 0, 4 with weights 1, 0, 1.
    for (double a : slots.Averages(Horizon)) {
        series.Sums.push_back(std::isfinite(a) ? a : 0.0);
        series.Weights.push_back(std::isfinite(a) ? 1.0 : 0.0);
    }
    return series;
}
