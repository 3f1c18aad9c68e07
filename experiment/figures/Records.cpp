/*
 * Flattens a replication's collectors into a vector of doubles, checks such records and derives
 * the summary's metrics from them. RecordLayout decides once where each value lies; its Watch must
 * prepare a FigureSet before the run so that Take can read the service levels afterwards.
 * RecordFault and the metrics' functions address records by the same offsets, and count on the
 * fields of one figure lying in adjacent blocks. NaN marks a place without a value.
 */
#include "experiment/figures/Records.h"

#include "experiment/files/JsonInput.h"
#include "experiment/files/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Marks a figure that has no field in the layout.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

std::string numberText(double Value)
{
    char text[32];
    // The text runs up to the returned pointer, as to_chars writes no terminator; 32 characters
    // hold the shortest form of any double.
    return {text, std::to_chars(text, text + sizeof text, Value).ptr};
}

// What tLevel::Average returns, to the last bit, with the level left as it is.
double averageOf(const tLevel& L)
{
    // Area covers the time up to Last, so the present value is added for the rest. With Start 0,
    // Last 60, End 100, Area 120 and Current 3 the average is (120 + 3 * 40) / 100 = 2.4.
    double area = L.Area;
    if (L.End > L.Last)
        area += L.Current * static_cast<double>(L.End - L.Last);
    // A span of no length gives 0 instead of a division by zero.
    return L.End > L.Start ? area / static_cast<double>(L.End - L.Start) : 0.0;
}

std::string suffix(const Figure& F)
{
    return F.UnitSuffix.empty() ? std::string() : "_" + F.UnitSuffix;
}

void addFigureMetrics(std::vector<Metric>& metrics, const std::vector<Figure>& Figures,
                      const RecordLayout& Layout);
std::string thresholdText(double V);

std::string Capitalised(std::string Text)
{
    // The cast to unsigned char matters for letters outside ASCII: toupper is undefined for other
    // negative values.
    if (!Text.empty())
        Text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Text[0])));
    return Text;
}

// "90th", "1st", "99.9th".
std::string ordinal(double P)
{
    const std::string text = thresholdText(P);
    // A fraction takes "th" whatever its last digit, as in "99.1th".
    if (P != std::trunc(P))
        return text + "th";
    const auto n = static_cast<long long>(P);
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3.
    if (n % 100 >= 11 && n % 100 <= 13)
        return text + "th";
    switch (n % 10) {
    case 1:
        return text + "st";
    case 2:
        return text + "nd";
    case 3:
        return text + "rd";
    default:
        return text + "th";
    }
}

} // namespace

// ---- Records -------------------------------------------------------------------------

std::vector<std::size_t> MaxUnits(const std::vector<Figure>& Figures,
                                  const std::vector<const Scenario*>& Points)
{
    // Takes the largest unit count over the points, so that records of all points have the same
    // size: points with 2, 5 and 3 units reserve 5.
    std::vector<std::size_t> most(Figures.size(), 0);
    for (const Scenario* p : Points)
        for (std::size_t i = 0; i < Figures.size(); ++i)
            most[i] = std::max(most[i], UnitsAt(Figures[i], *p));
    // Sets 1 even when there are no points at all; a figure with a PerKey then keeps 0.
    for (std::size_t i = 0; i < Figures.size(); ++i)
        if (Figures[i].PerKey.empty())
            most[i] = 1;
    return most;
}

std::vector<WatchedLevel> WatchLevels(const std::vector<Figure>& Figures,
                                      const std::vector<ServiceLevel>& Levels)
{
    std::vector<WatchedLevel> watched;
    for (const ServiceLevel& l : Levels) {
        // A service level can watch only a summary tally without units, since its fields take a
        // single place each and the watch sits on unit 0.
        const auto f = std::find_if(Figures.begin(), Figures.end(), [&](const Figure& F) {
            return F.Name == l.Figure && F.Kind == FigureKind::Tally &&
                   F.Role == FigureRole::Summary && F.PerKey.empty();
        });
        if (f == Figures.end()) {
            // The names that would have been accepted, for the error message.
            std::string tallies;
            for (const Figure& F : Figures)
                if (F.Kind == FigureKind::Tally && F.Role == FigureRole::Summary &&
                    F.PerKey.empty())
                    tallies += (tallies.empty() ? "" : ", ") + F.Name;
            throw QuestionError(l.Place + ": service_levels." + l.Figure +
                                ": no tally figure of that name (the tallies: " + tallies + ")");
        }
        // The figure is kept as an index, which the layout and the FigureSet use to address it.
        watched.push_back({static_cast<std::size_t>(f - Figures.begin()), l});
    }
    return watched;
}

namespace {

// A limit or percentile in a key: 3600, 0.5, 99.9.
std::string thresholdText(double V)
{
    return ShortestNumber(V);
}

} // namespace

// Places the fields one after another, each with room for the figure's largest unit count. A count
// and a plain tally take offset 0 and offsets 1 to 3; a tally of up to 3 units after them has its
// counts at 4 to 6, sums at 7 to 9 and maxima at 10 to 12.
RecordLayout::RecordLayout(const std::vector<Figure>& Figures,
                           const std::vector<std::size_t>& MaxUnits,
                           const std::vector<WatchedLevel>& Levels)
    : firstField(Figures.size(), none), levels(Levels)
{
    using H = FigureField;
    auto add = [&](std::size_t I, H What, std::string Key) {
        const bool array = !Figures[I].PerKey.empty();
        // Remembers only the figure's first field: the count of a tally, the mean of a level. The
        // others are reached from it in steps of the unit count.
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
            // Each figure belongs to one group, so the four passes add it once, and within a group
            // the order of Figures is kept.
            if (g != group)
                continue;
            switch (f.Kind) {
            case FigureKind::Count:
                add(i, H::Count, f.Name);
                break;
            case FigureKind::Tally:
                // This order is relied on elsewhere: RecordFault and addFigureMetrics read the sum
                // one block and the maximum two blocks after the count.
                add(i, H::TallyCount, f.Name + "_count");
                add(i, H::TallySum, f.Name + "_sum" + suffix(f));
                add(i, H::TallyMax, f.Name + "_max" + suffix(f));
                break;
            case FigureKind::Level:
                add(i, H::Mean, f.Name + "_mean" + suffix(f));
                // Directly behind the mean, where the readers of a level's maximum look for it.
                if (f.ShowMax)
                    add(i, H::Max, f.Name + "_max" + suffix(f));
                break;
            case FigureKind::Busy:
                add(i, H::Mean, f.Name + "_util");
                break;
            }
        }
    // Group 4: the service levels.
    for (const WatchedLevel& l : levels) {
        const Figure& f = Figures[l.Figure];
        for (double limit : l.Asked.Above) {
            // Appended without add, so firstField still points to the tally's count. What repeats
            // a plain field's value here, and it is Level that tells the two apart.
            fields.push_back({l.Figure, H::TallyCount,
                              f.Name + "_over_" + thresholdText(limit) + suffix(f), true, size, 1,
                              false, LevelField::Over, limit});
            ++size;
        }
        for (double p : l.Asked.Percentiles) {
            fields.push_back({l.Figure, H::TallyMax, f.Name + "_p" + thresholdText(p) + suffix(f),
                              false, size, 1, false, LevelField::Percentile, p});
            ++size;
        }
    }
}

// Must run before the first observation: Take reads the watches made here, and values are kept for
// percentiles only if asked for now.
void RecordLayout::Watch(FigureSet& Figures) const
{
    for (const WatchedLevel& l : levels)
        Figures.WatchLevels(l.Figure, l.Asked.Above, !l.Asked.Percentiles.empty());
}

const RecordField* RecordLayout::Find(std::string_view Key) const noexcept
{
    for (const RecordField& f : fields)
        if (f.Key == Key)
            return &f;
    return nullptr;
}

const RecordField* RecordLayout::Find(std::size_t Figure, FigureField What) const noexcept
{
    // Without the test of Level, a search for a tally's count or maximum could also match a
    // service level's field.
    for (const RecordField& f : fields)
        if (f.Figure == Figure && f.What == What && f.Level == LevelField::None)
            return &f;
    return nullptr;
}

// Null for an index out of range and for a ChartOnly figure, which has no fields.
const RecordField* RecordLayout::OfFigure(std::size_t I) const noexcept
{
    return I < firstField.size() && firstField[I] != none ? &fields[firstField[I]] : nullptr;
}

Record RecordLayout::Take(const FigureSet& Set) const
{
    using H = FigureField;
    // Places that nothing fills below stay NaN, such as the units this point does not have.
    Record r(size, noValue);
    std::size_t overAt = 0;
    for (const RecordField& field : fields) {
        const FigureSet::Span slot = Set.Spans()[field.Figure];
        if (field.Level != LevelField::None) {
            // The unique_ptr does not pass on the constness of Set, so Percentile can sort the
            // kept values here.
            TallyWatch& watch = *Set.Tallies()[slot.First].Watch;
            if (field.Level == LevelField::Percentile) {
                r[field.Offset] = watch.Percentile(field.Threshold);
                overAt = 0;
            } else {
                // The limits of a level follow each other; the first after another level's
                // fields starts at 0.
                if (overAt >= watch.Limits.size() || watch.Limits[overAt] != field.Threshold)
                    overAt = static_cast<std::size_t>(
                        std::find(watch.Limits.begin(), watch.Limits.end(), field.Threshold) -
                        watch.Limits.begin());
                r[field.Offset] = static_cast<double>(watch.Over[overAt++]);
            }
            continue;
        }
        // A point with 2 units in a field of 5 fills the first 2 places.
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
                value = averageOf(Set.Levels()[c].Level);
                break;
            case H::Max:
                // The value the level ends on counts as well, whatever Max holds by then.
                value = std::max(Set.Levels()[c].Level.Max, Set.Levels()[c].Level.Current);
                break;
            }
        }
    }
    return r;
}

// Returns the cause, or an empty string when the field agrees with its tally's count and maximum.
std::string ServiceLevelFault(const RecordField& Field, double Value, double Count, double Max)
{
    const std::string key = QuotedKey(Field.Key);
    // A NaN fails this comparison as well and is reported.
    if (Field.Level == LevelField::Over)
        return Value <= Count ? std::string() : key + " counts more observations than it has";
    // Without observations a percentile must be NaN, as TallyWatch::Percentile returns it; with
    // some it must be a number.
    if (Count == 0)
        return std::isnan(Value) ? std::string() : key + " has a value, but no observations";
    if (std::isnan(Value))
        return key + " has no value, but observations";
    // The relative margin allows for rounding, and the absolute one still leaves some room when
    // Max is 0. For a maximum of 100, values up to about 100.0000001 pass.
    return Value <= Max + 1e-9 * std::fabs(Max) + 1e-12 ? std::string()
                                                        : key + " lies above the maximum";
}

std::string RecordFault(const ModelDescription& Model, const RecordLayout& Layout, const Record& R,
                        const Scenario& Scenario, double Length, bool End)
{
    using H = FigureField;
    for (const RecordField& f : Layout.Fields()) {
        const Figure& figure = Model.Figures[f.Figure];
        if (f.Level != LevelField::None) {
            // OfFigure gives the count here, because a tally's count is the first field added for
            // it.
            const RecordField* count = Layout.OfFigure(f.Figure);
            const RecordField* max = Layout.Find(f.Figure, H::TallyMax);
            if (const std::string cause =
                    ServiceLevelFault(f, R[f.Offset], R[count->Offset], R[max->Offset]);
                !cause.empty())
                return "figure '" + figure.Name + "': " + cause;
            continue;
        }
        // Only units that exist in this scenario are checked; the reserved places behind them may
        // hold NaN.
        const std::size_t units = std::min(f.Units, UnitsAt(figure, Scenario));
        for (std::size_t u = 0; u < units; ++u) {
            const double v = R[f.Offset + u];
            std::string key = f.Key;
            // Units are counted from 1 in messages, from 0 in the record.
            if (f.Array)
                key += '[' + std::to_string(u + 1) + ']';
            if (!std::isfinite(v))
                return key + " is not a number";
            // Refuses negative and fractional counts such as 2.5, as well as those beyond the
            // limit.
            if (f.Integral && !(v >= 0.0 && v <= CountLimit && v == std::floor(v)))
                return key + " is not a count from 0 to 2^53: " + numberText(v);
            if (figure.Kind == FigureKind::Busy && !(v >= 0.0 && v <= 1.0))
                return key + " is a share of time, from 0 to 1, not " + numberText(v);
            if (f.What == H::TallyCount) {
                const double sum = R[f.Offset + f.Units + u], max = R[f.Offset + 2 * f.Units + u];
                // An empty tally must have sum and maximum 0. Otherwise the mean may not exceed
                // the maximum: a count of 4 with sum 20 has mean 5, so a maximum of 4 is refused.
                const bool ok = v == 0 ? sum == 0.0 && max == 0.0
                                       : sum / v <= max + 1e-9 * std::fabs(max) + 1e-12;
                if (!ok)
                    return "figure '" + figure.Name +
                           "': a count, sum and maximum no observations can have";
            }
            if (f.What == H::Mean && figure.ShowMax &&
                v > R[f.Offset + f.Units + u] + 1e-9 * std::fabs(R[f.Offset + f.Units + u]) + 1e-12)
                return "figure '" + figure.Name + "': a mean above the maximum";
        }
    }
    // The model's own check runs only when End is set, and after every field has passed, so it can
    // rely on sound single values.
    if (!End || !Model.CheckRecord)
        return {};
    return Model.CheckRecord({Scenario, Length,
                              [&](std::size_t Figure, FigureField What, std::size_t Unit) {
                                  // The model asks by figure and kind of field. A field or unit
                                  // the layout does not have gives NaN here, and an empty key
                                  // below.
                                  const RecordField* f = Layout.Find(Figure, What);
                                  return f && Unit < f->Units ? R[f->Offset + Unit] : noValue;
                              },
                              [&](std::size_t Figure, FigureField What) {
                                  const RecordField* f = Layout.Find(Figure, What);
                                  return f ? f->Key : std::string();
                              }});
}

// ---- Metrics -------------------------------------------------------------------------

std::vector<Metric> Metrics(const std::vector<Figure>& Figures, const RecordLayout& Layout)
{
    std::vector<Metric> metrics;
    // The figures' own metrics come first, those of the service levels after them.
    addFigureMetrics(metrics, Figures, Layout);
    for (const RecordField& field : Layout.Fields()) {
        if (field.Level == LevelField::None)
            continue;
        const Figure& f = Figures[field.Figure];
        const std::size_t at = field.Offset;
        const std::string limit = thresholdText(field.Threshold);
        if (field.Level == LevelField::Over) {
            // The functions below capture offsets, not pointers, so they do not depend on the
            // layout staying alive, but fit only records laid out by it.
            const std::size_t countAt = Layout.OfFigure(field.Figure)->Offset;
            const std::string observed = f.Observed.empty() ? "observations" : f.Observed;
            metrics.push_back({f.Name + "_share_over_" + limit + suffix(f), 3, true, false,
                               field.Figure,
                               Capitalised(f.Caption) + " over " + limit +
                                   (f.Unit.empty() ? "" : " " + f.Unit) + ", share of " + observed,
                               "share", 0,
                               [at, countAt](const Record& r) {
                                   // 3 of 12 observations above the limit give 0.25; without
                                   // observations there is no share.
                                   return r[countAt] > 0 ? r[at] / r[countAt] : noValue;
                               },
                               true});
        } else {
            metrics.push_back({field.Key, f.Decimals, true, false, field.Figure,
                               ordinal(field.Threshold) + " percentile of " + f.Caption, f.Unit, 0,
                               [at](const Record& r) { return r[at]; }, true});
        }
    }
    return metrics;
}

namespace {

void addFigureMetrics(std::vector<Metric>& metrics, const std::vector<Figure>& Figures,
                      const RecordLayout& Layout)
{
    for (std::size_t i = 0; i < Figures.size(); ++i) {
        const Figure& f = Figures[i];
        const RecordField* first = Layout.OfFigure(i);
        // Skips figures that are not for the summary, and those without a field to read.
        if (f.Role != FigureRole::Summary || !first)
            continue;
        // Runs over the reserved units, so the metrics are the same for every point; where a point
        // lacks a unit, its metric reads NaN.
        for (std::size_t u = 0; u < first->Units; ++u) {
            const std::string unit = f.PerKey.empty() ? std::string() : std::to_string(u + 1);
            // For a tally at offset 4 with 3 units, the second unit has its count at 5, its sum at
            // 8 and its maximum at 11.
            const std::size_t at = first->Offset + u;
            const std::size_t stride = first->Units;
            auto metric = [&](std::string Key, bool Headline, std::string Caption,
                              std::function<double(const Record&)> Get) {
                metrics.push_back({std::move(Key), f.Decimals, Headline,
                                   f.Kind == FigureKind::Count, i, std::move(Caption), f.Unit,
                                   f.PerKey.empty() ? 0 : u + 1, std::move(Get)});
            };
            // The unit's number goes before the ending: unit 2 of a busy figure "pit" becomes
            // "pit2_util".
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
                           // The record holds 0 as the maximum of an empty tally, which must not
                           // appear as an observed value.
                           return r[at] > 0 ? r[at + 2 * stride] : noValue;
                       });
                break;
            case FigureKind::Level:
                metric(name + "_mean" + suffix(f), f.Headline, "Mean " + f.Caption,
                       [at](const Record& r) { return r[at]; });
                // The same condition as in the layout: without ShowMax the next block belongs to
                // another field.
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
}

} // namespace
