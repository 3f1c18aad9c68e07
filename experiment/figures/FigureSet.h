#pragma once

#include "experiment/figures/ChartData.h"
#include "experiment/model/Model.h"
#include "experiment/model/Scenario.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The figures of a replication: the collectors a model records into while it runs, the
// record they leave at its end, and the figures the summary shows, each computed from the
// records by one function.

// A tally figure, with its histogram when the report's charts are collected.
struct TallyFigure {
    void Add(double Value)
    {
        Tally.Add(Value);
        if (Chart && Value >= 0.0 && std::isfinite(Value))
            Chart->Add(Value);
    }
    tTally Tally;
    std::unique_ptr<Histogram> Chart;
};

// A level (or busy) figure, with its slot averages when the report's charts are collected.
struct LevelFigure {
    void Set(tSimTime Now, double Value) noexcept
    {
        Level.Set(Now, Value);
        if (Chart)
            Chart->Set(Now, Level.End, Value);
    }
    tLevel Level;
    std::unique_ptr<SlotAverages> Chart;
};

// The collectors of one replication: per figure of the description (per unit of a figure
// with PerKey) a count, a TallyFigure or a LevelFigure.  A model finds its collectors by
// name once, when it is built, and keeps the references.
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

    // The collectors; raise std::invalid_argument for a name that is not a figure of that
    // kind, or a unit beyond its count.
    [[nodiscard]] std::int64_t& Count(std::string_view Name, std::size_t Unit = 0);
    [[nodiscard]] TallyFigure& Tally(std::string_view Name, std::size_t Unit = 0);
    // A Level or Busy figure.
    [[nodiscard]] LevelFigure& Level(std::string_view Name, std::size_t Unit = 0);
    // How many units Name has (1 without PerKey).
    [[nodiscard]] std::size_t Units(std::string_view Name) const;
    // Whether the chart collectors are on (ChartOnly figures are recorded only then).
    [[nodiscard]] bool Charts() const noexcept { return charts; }

    // The end of a warm-up at Now: counts and tallies start again from nothing, levels
    // from their current values.
    void Restart(tSimTime Now);

    // Per figure, where its collectors start and how many units it has.
    struct Slot {
        std::size_t First = 0;
        std::size_t Units = 1;
    };
    [[nodiscard]] const std::vector<Slot>& Slots() const noexcept { return slots; }
    [[nodiscard]] const std::vector<std::int64_t>& Counts() const noexcept { return counts; }
    [[nodiscard]] std::deque<TallyFigure>& Tallies() noexcept { return tallies; }
    [[nodiscard]] std::deque<LevelFigure>& Levels() noexcept { return levels; }

private:
    std::size_t find(std::string_view Name, std::initializer_list<FigureKind> Kinds,
                     std::size_t Unit) const;
    void layOut(const std::vector<Figure>& Figures, const Scenario& Values);

    const std::vector<Figure>* figures = nullptr;
    std::vector<Slot> slots;
    std::vector<std::int64_t> counts;
    // Deques: collectors are neither copied nor moved, and references to them stay valid.
    std::deque<TallyFigure> tallies;
    std::deque<LevelFigure> levels;
    bool charts = false;
};

// How many units Figure has at Values: 1, or the value of its PerKey.
[[nodiscard]] std::size_t UnitsAt(const Figure& Figure, const Scenario& Values);

// ---- Records -------------------------------------------------------------------------

// The record of one replication: every stored field of every figure that is recorded
// (not ChartOnly), as doubles, in the order of a RecordLayout.  Counts are exact (below
// 2^53); a unit a point does not have is NaN.
using Record = std::vector<double>;

// One stored field: what the shard files call it and where it stands in a record.
struct RecordField {
    // What it holds of its figure's collector.
    enum class Holds : std::uint8_t { Count, TallyCount, TallySum, TallyMax, Mean, Max };
    std::size_t Figure = 0; // index in the description
    Holds What = Holds::Count;
    std::string Key;        // in_depot_sum_s, pit_util
    bool Integral = false;  // written as an integer
    std::size_t Offset = 0; // of the first unit in a record
    std::size_t Units = 1;  // the experiment's largest count; a PerKey figure is an array
    bool Array = false;
};

// The fields of the records of an experiment whose points have, per figure, at most
// MaxUnits units.  Fields come in the order the shard files write them: counts, then
// tallies (count, sum, max), then levels and busy shares, then every figure with units
// (as arrays), each group in the description's order.
class RecordLayout {
public:
    RecordLayout() = default;
    RecordLayout(const std::vector<Figure>& Figures, const std::vector<std::size_t>& MaxUnits);

    [[nodiscard]] const std::vector<RecordField>& Fields() const noexcept { return fields; }
    [[nodiscard]] std::size_t Size() const noexcept { return size; }
    // The field called Key, or null.
    [[nodiscard]] const RecordField* Find(std::string_view Key) const noexcept;
    // The first field of figure I (its count, sum and max follow for a tally; its max
    // follows its mean for a level with ShowMax), or null for a ChartOnly figure.
    [[nodiscard]] const RecordField* OfFigure(std::size_t I) const noexcept;

    // The record of a finished replication: the collectors read at the end of the run.
    [[nodiscard]] Record Take(FigureSet& Figures) const;

private:
    std::vector<RecordField> fields;
    std::vector<std::size_t> firstField; // per figure; npos for none
    std::size_t size = 0;
};

// The largest count of units of each figure over Points.
[[nodiscard]] std::vector<std::size_t> MaxUnits(const std::vector<Figure>& Figures,
                                                const std::vector<const Scenario*>& Points);

// ---- The summary's figures -----------------------------------------------------------

// One figure of the summary, computed from a record.
struct Metric {
    // JSON key and column name.
    std::string Key;
    // Digits after the decimal point in the table.
    int Decimals = 0;
    // Shown on a sweep's one line per point.
    bool Headline = false;
    // Written as an integer.
    bool Integral = false;
    // For reports: the figure's index, its caption ("Mean time in the depot") and unit.
    std::size_t Figure = 0;
    std::string Caption;
    std::string Unit;
    // Which unit of a figure with PerKey it is (from 1); 0 for a figure without.
    std::size_t FigureUnit = 0;
    std::function<double(const Record&)> Get;
};

// Every figure the summary shows (Role Summary), in the description's order, for records
// of Layout.
[[nodiscard]] std::vector<Metric> Metrics(const std::vector<Figure>& Figures,
                                          const RecordLayout& Layout);
