#pragma once

#include "experiment/figures/FigureSet.h"
#include "experiment/model/Model.h"
#include "experiment/model/Question.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a replication leaves and what the summary shows of it: its record, the fields a
// record holds in the order the shard files write them, and the summary's metrics, each
// computed from a record by one function.

// ---- Records -------------------------------------------------------------------------

// The record of one replication: every stored field of every figure that is recorded
// (not ChartOnly), as doubles, in the order of a RecordLayout.  Counts are exact (below
// 2^53); a unit a point does not have is NaN.
using Record = std::vector<double>;

// A service level of the question with its tally figure's index in the description.
struct WatchedLevel {
    std::size_t Figure = 0;
    ServiceLevel Asked;
};

// The service levels asked, each of a tally figure of Figures with one unit.  Raises
// QuestionError naming the level's place and its figure when there is no such tally.
[[nodiscard]] std::vector<WatchedLevel> WatchLevels(const std::vector<Figure>& Figures,
                                                    const std::vector<ServiceLevel>& Levels);

// What a field keeps beyond a figure's own fields: a service level's count of observations
// above a limit, or a percentile.
enum class LevelField : std::uint8_t { None, Over, Percentile };

// One stored field: what the shard files call it and where it stands in a record.
struct RecordField {
    std::size_t Figure = 0; // index in the description
    FigureField What = FigureField::Count;
    std::string Key;        // in_depot_sum_s, pit_util
    bool Integral = false;  // written as an integer
    std::size_t Offset = 0; // of the first unit in a record
    std::size_t Units = 1;  // the experiment's largest count; a PerKey figure is an array
    bool Array = false;
    // A service level's field: which, and its limit or percentile.
    LevelField Level = LevelField::None;
    double Threshold = 0.0;
};

// The fields of the records of an experiment whose points have, per figure, at most
// MaxUnits units.  Fields come in the order the shard files write them: counts, then
// tallies (count, sum, max), then levels and busy shares, then every figure with units
// (as arrays), each group in the description's order, then the service levels' fields in
// the order asked: per level its counts above each limit (NAME_over_LIMIT_SUFFIX), then its
// percentiles (NAME_pP_SUFFIX).
class RecordLayout {
public:
    RecordLayout() = default;
    RecordLayout(const std::vector<Figure>& Figures, const std::vector<std::size_t>& MaxUnits,
                 const std::vector<WatchedLevel>& Levels = {});

    [[nodiscard]] const std::vector<RecordField>& Fields() const noexcept { return fields; }
    [[nodiscard]] std::size_t Size() const noexcept { return size; }
    // The field called Key, or null.
    [[nodiscard]] const RecordField* Find(std::string_view Key) const noexcept;
    // The field of figure Figure that keeps What, or null.
    [[nodiscard]] const RecordField* Find(std::size_t Figure, FigureField What) const noexcept;
    // The first field of figure I (its count, sum and max follow for a tally; its max
    // follows its mean for a level with ShowMax), or null for a ChartOnly figure.
    [[nodiscard]] const RecordField* OfFigure(std::size_t I) const noexcept;

    // The record of a finished replication: the collectors read at the end of the run
    // (a level's average as tLevel::Average gives it, without changing the collector).
    [[nodiscard]] Record Take(const FigureSet& Figures) const;

    // The service levels whose fields it has.
    [[nodiscard]] const std::vector<WatchedLevel>& Levels() const noexcept { return levels; }
    // Has them watched in Figures, a replication's collectors.
    void Watch(FigureSet& Figures) const;

private:
    std::vector<RecordField> fields;
    std::vector<std::size_t> firstField; // per figure; npos for none
    std::size_t size = 0;
    std::vector<WatchedLevel> levels;
};

// Why Value, a service level's field of a tally with Count observations up to Max, is none a
// run can give ("\"wait_p50_t\" lies above the maximum"); empty when it is one.
[[nodiscard]] std::string ServiceLevelFault(const RecordField& Field, double Value, double Count,
                                            double Max);

// The largest count a run can reach: counts are exact below it.
inline constexpr double CountLimit = 9007199254740992.0; // 2^53

// Why no replication of Model can leave Record, of a point with Scenario in a run of
// Length (in the model's time, after any warm-up), or "" when one can: counts whole and
// from 0 to CountLimit, every value finite, busy shares from 0 to 1, a tally of no
// observations with sum and largest 0 and otherwise a mean at most its largest, a level's
// mean at most its largest; then, at the end of a run (End), the model's own check
// (ModelDescription::CheckRecord).  A run checks each record so as its replication ends,
// merge each record of a shard, and a checkpoint's figures are checked so, but for the
// model's check of a whole run.
[[nodiscard]] std::string RecordFault(const ModelDescription& Model, const RecordLayout& Layout,
                                      const Record& R, const Scenario& Scenario, double Length,
                                      bool End = true);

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
    // A service level's share or percentile.
    bool ServiceLevel = false;
};

// Every figure the summary shows (Role Summary), in the description's order, for records
// of Layout, then those of its service levels: per limit the share of the observations above
// it (NAME_share_over_LIMIT_SUFFIX), per percentile the record's own field.
[[nodiscard]] std::vector<Metric> Metrics(const std::vector<Figure>& Figures,
                                          const RecordLayout& Layout);
