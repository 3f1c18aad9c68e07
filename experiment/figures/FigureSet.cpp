#include "experiment/figures/FigureSet.h"

#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

std::string suffix(const Figure& F)
{
    return F.UnitSuffix.empty() ? std::string() : "_" + F.UnitSuffix;
}

} // namespace

std::size_t UnitsAt(const Figure& F, const Scenario& Values)
{
    if (F.PerKey.empty())
        return 1;
    return static_cast<std::size_t>(std::max<std::int64_t>(0, Values.Integer(F.PerKey)));
}

// ---- FigureSet -----------------------------------------------------------------------

FigureSet::FigureSet(const std::vector<Figure>& Figures, const Scenario& Values, tSimTime Horizon,
                     bool Charts)
    : charts(Charts)
{
    layOut(Figures, Values);
    for (std::size_t i = 0; i < Figures.size(); ++i) {
        const Figure& f = Figures[i];
        for (std::size_t u = 0; u < slots[i].Units; ++u)
            switch (f.Kind) {
            case FigureKind::Count:
                counts.push_back(0);
                break;
            case FigureKind::Tally: {
                TallyFigure& tally = tallies.emplace_back();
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

void FigureSet::layOut(const std::vector<Figure>& Figures, const Scenario& Values)
{
    figures = &Figures;
    slots.clear();
    std::size_t nCounts = 0, nTallies = 0, nLevels = 0;
    for (const Figure& f : Figures) {
        std::size_t& n = f.Kind == FigureKind::Count   ? nCounts
                         : f.Kind == FigureKind::Tally ? nTallies
                                                       : nLevels;
        const std::size_t units = UnitsAt(f, Values);
        slots.push_back({n, units});
        n += units;
    }
}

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
                                                : nLevels) += slots[i].Units;
    if (counts.size() != nCounts || tallies.size() != nTallies || levels.size() != nLevels)
        throw EKarvel("FigureSet: " + std::to_string(counts.size()) + " counts, " +
                      std::to_string(tallies.size()) + " tallies and " +
                      std::to_string(levels.size()) + " levels, not the model's " +
                      std::to_string(nCounts) + ", " + std::to_string(nTallies) + " and " +
                      std::to_string(nLevels));
    constexpr std::int64_t countLimit = std::int64_t{1} << 53;
    for (std::int64_t c : counts)
        if (c < 0 || c > countLimit)
            throw EKarvel("FigureSet: a count of " + std::to_string(c));
    for (const LevelFigure& l : levels)
        if (l.Level.End != Horizon)
            throw EKarvel("FigureSet: a level measured up to " + std::to_string(l.Level.End) +
                          ", not the run's end " + std::to_string(Horizon));
}

std::size_t FigureSet::find(std::string_view Name, std::initializer_list<FigureKind> Kinds,
                            std::size_t Unit) const
{
    for (std::size_t i = 0; figures && i < figures->size(); ++i) {
        const Figure& f = (*figures)[i];
        if (f.Name != Name)
            continue;
        if (std::find(Kinds.begin(), Kinds.end(), f.Kind) == Kinds.end())
            break;
        if (Unit >= slots[i].Units)
            throw std::invalid_argument("FigureSet: figure " + std::string(Name) + " has " +
                                        std::to_string(slots[i].Units) + " units, not " +
                                        std::to_string(Unit + 1));
        return slots[i].First + Unit;
    }
    throw std::invalid_argument("FigureSet: no figure " + std::string(Name) + " of that kind");
}

std::int64_t& FigureSet::Count(std::string_view Name, std::size_t Unit)
{
    return counts[find(Name, {FigureKind::Count}, Unit)];
}

TallyFigure& FigureSet::Tally(std::string_view Name, std::size_t Unit)
{
    return tallies[find(Name, {FigureKind::Tally}, Unit)];
}

LevelFigure& FigureSet::Level(std::string_view Name, std::size_t Unit)
{
    return levels[find(Name, {FigureKind::Level, FigureKind::Busy}, Unit)];
}

std::size_t FigureSet::Units(std::string_view Name) const
{
    for (std::size_t i = 0; figures && i < figures->size(); ++i)
        if ((*figures)[i].Name == Name)
            return slots[i].Units;
    throw std::invalid_argument("FigureSet: no figure " + std::string(Name));
}

void FigureSet::Restart(tSimTime Now)
{
    std::fill(counts.begin(), counts.end(), 0);
    for (TallyFigure& t : tallies) {
        t.Tally.Clear();
        if (t.Chart)
            *t.Chart = Histogram(t.Chart->FirstWidth(), t.Chart->Counts().size());
    }
    for (LevelFigure& l : levels) {
        l.Level.Restart(Now);
        if (l.Chart)
            l.Chart->Restart(Now);
    }
}

// ---- Records -------------------------------------------------------------------------

std::vector<std::size_t> MaxUnits(const std::vector<Figure>& Figures,
                                  const std::vector<const Scenario*>& Points)
{
    std::vector<std::size_t> most(Figures.size(), 0);
    for (const Scenario* p : Points)
        for (std::size_t i = 0; i < Figures.size(); ++i)
            most[i] = std::max(most[i], UnitsAt(Figures[i], *p));
    for (std::size_t i = 0; i < Figures.size(); ++i)
        if (Figures[i].PerKey.empty())
            most[i] = 1;
    return most;
}

RecordLayout::RecordLayout(const std::vector<Figure>& Figures,
                           const std::vector<std::size_t>& MaxUnits)
    : firstField(Figures.size(), none)
{
    using H = RecordField::Holds;
    auto add = [&](std::size_t I, H What, std::string Key) {
        const bool array = !Figures[I].PerKey.empty();
        if (firstField[I] == none)
            firstField[I] = fields.size();
        const bool integral = What == H::Count || What == H::TallyCount;
        fields.push_back({I, What, std::move(Key), integral, size, MaxUnits[I], array});
        size += MaxUnits[I];
    };
    // Group 0: counts; 1: tallies; 2: levels and busy shares; 3: figures with units.
    for (int group = 0; group < 4; ++group)
        for (std::size_t i = 0; i < Figures.size(); ++i) {
            const Figure& f = Figures[i];
            if (f.Role == FigureRole::ChartOnly)
                continue;
            const int g = !f.PerKey.empty()             ? 3
                          : f.Kind == FigureKind::Count ? 0
                          : f.Kind == FigureKind::Tally ? 1
                                                        : 2;
            if (g != group)
                continue;
            switch (f.Kind) {
            case FigureKind::Count:
                add(i, H::Count, f.Name);
                break;
            case FigureKind::Tally:
                add(i, H::TallyCount, f.Name + "_count");
                add(i, H::TallySum, f.Name + "_sum" + suffix(f));
                add(i, H::TallyMax, f.Name + "_max" + suffix(f));
                break;
            case FigureKind::Level:
                add(i, H::Mean, f.Name + "_mean" + suffix(f));
                if (f.ShowMax)
                    add(i, H::Max, f.Name + "_max" + suffix(f));
                break;
            case FigureKind::Busy:
                add(i, H::Mean, f.Name + "_util");
                break;
            }
        }
}

const RecordField* RecordLayout::Find(std::string_view Key) const noexcept
{
    for (const RecordField& f : fields)
        if (f.Key == Key)
            return &f;
    return nullptr;
}

const RecordField* RecordLayout::OfFigure(std::size_t I) const noexcept
{
    return I < firstField.size() && firstField[I] != none ? &fields[firstField[I]] : nullptr;
}

Record RecordLayout::Take(FigureSet& Set) const
{
    using H = RecordField::Holds;
    Record r(size, noValue);
    for (const RecordField& field : fields) {
        const FigureSet::Slot slot = Set.Slots()[field.Figure];
        for (std::size_t u = 0; u < std::min(slot.Units, field.Units); ++u) {
            const std::size_t c = slot.First + u;
            double& value = r[field.Offset + u];
            switch (field.What) {
            case H::Count:
                value = static_cast<double>(Set.Counts()[c]);
                break;
            case H::TallyCount:
                value = static_cast<double>(Set.Tallies()[c].Tally.Count);
                break;
            case H::TallySum:
                value = Set.Tallies()[c].Tally.Sum;
                break;
            case H::TallyMax:
                value = Set.Tallies()[c].Tally.Max;
                break;
            case H::Mean:
                value = Set.Levels()[c].Level.Average();
                break;
            case H::Max:
                value = Set.Levels()[c].Level.Max;
                break;
            }
        }
    }
    return r;
}

// ---- Metrics -------------------------------------------------------------------------

std::vector<Metric> Metrics(const std::vector<Figure>& Figures, const RecordLayout& Layout)
{
    std::vector<Metric> metrics;
    for (std::size_t i = 0; i < Figures.size(); ++i) {
        const Figure& f = Figures[i];
        const RecordField* first = Layout.OfFigure(i);
        if (f.Role != FigureRole::Summary || !first)
            continue;
        for (std::size_t u = 0; u < first->Units; ++u) {
            const std::string unit = f.PerKey.empty() ? std::string() : std::to_string(u + 1);
            const std::size_t at = first->Offset + u;
            const std::size_t stride = first->Units;
            auto metric = [&](std::string Key, bool Headline, std::string Caption,
                              std::function<double(const Record&)> Get) {
                metrics.push_back({std::move(Key), f.Decimals, Headline,
                                   f.Kind == FigureKind::Count, i, std::move(Caption), f.Unit,
                                   f.PerKey.empty() ? 0 : u + 1, std::move(Get)});
            };
            const std::string name = f.Name + unit;
            switch (f.Kind) {
            case FigureKind::Count:
                metric(name, f.Headline, f.Caption, [at](const Record& r) { return r[at]; });
                break;
            case FigureKind::Tally:
                metric(name + "_mean" + suffix(f), f.Headline, "Mean " + f.Caption,
                       [at, stride](const Record& r) {
                           return r[at] > 0 ? r[at + stride] / r[at] : noValue;
                       });
                metric(name + "_max" + suffix(f), false, "Longest " + f.Caption,
                       [at, stride](const Record& r) {
                           return r[at] > 0 ? r[at + 2 * stride] : noValue;
                       });
                break;
            case FigureKind::Level:
                metric(name + "_mean" + suffix(f), f.Headline, "Mean " + f.Caption,
                       [at](const Record& r) { return r[at]; });
                if (f.ShowMax)
                    metric(name + "_max" + suffix(f), false, "Largest " + f.Caption,
                           [at, stride](const Record& r) { return r[at + stride]; });
                break;
            case FigureKind::Busy:
                metric(name + "_util", f.Headline,
                       "Busy share of " + f.Caption + (unit.empty() ? "" : " " + unit),
                       [at](const Record& r) { return r[at]; });
                break;
            }
        }
    }
    return metrics;
}
