#pragma once

#include "experiment/figures/ChartData.h"
#include "experiment/figures/Selection.h"
#include "experiment/figures/Statistics.h"
#include "experiment/model/Figure.h"
#include "experiment/results/Summary.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// The summary as JSON: written by a model's tool (--json, --report, merge) and read back by
// the report program, which draws any model's report from it.  What a report shows is in it
// when the chart figures are (--report, --charts, merge --report): the model's texts and its
// figures' captions, and per point the swept values, each summary figure's value in every
// replication and the chart figures.  Every mean, interval and paired difference a report
// shows is computed from these by the engine's functions (experiment/figures/Statistics.h),
// as the tool computes its own.

// The version of the JSON summary's layout; raised when a key changes its meaning.
// Version 2 keeps the slot profiles of its chart figures as exact sums
// (experiment/results/ChartJson.h); a summary without chart figures is the same in both and
// is written as version 1.
constexpr int JsonFormatVersion = 2;
constexpr int JsonFormatVersionWithoutCharts = 1;

// The same summary as one JSON object: numbers in the shortest form that reads back to
// the same double, a figure without a value as null.  With chart figures, each point also
// carries them ("charts") and the object what a report needs to show them ("report").
void WriteJson(std::ostream& Out, const ExperimentSummary& Summary);

// ---- Reading it back -------------------------------------------------------------------

// A figure of the model, as its captions describe it.
struct ReportFigure {
    std::string Name;
    FigureKind Kind = FigureKind::Count;
    std::string Caption;  // "time in the depot", "pit"
    std::string Observed; // a tally's observations: "departed locomotives"
    std::string Unit;     // "s"
    bool PerKey = false;  // one figure per unit of a parameter, numbered from 1
    std::string Chart;    // its histogram chart's file name: "time-in-depot"
};

// A figure of the summary (a column of the tool's table).
struct ReportMetric {
    std::string Key;            // "in_depot_mean_s"; also a file name
    std::size_t Figure = 0;     // in ReportData::Figures
    std::size_t FigureUnit = 0; // the figure's unit (from 1) when it has PerKey, else 0
    std::string Caption;        // "Mean time in the depot"
    std::string Unit;           // "s"
    int Decimals = 0;           // digits after the point in the tool's table
    bool Headline = false;      // a column of a sweep's table
    bool ServiceLevel = false;  // a service level's share or percentile
};

// The question and what its decisions gave, as a summary says them.
struct ReportObjective {
    bool Minimise = true;
    std::string Expression;
    std::string Caption; // "daily cost", or empty
    std::string Unit;
};

struct ReportSelection {
    std::optional<std::size_t> Selected; // from 0
    bool Tie = false;
    std::vector<std::size_t> Remaining;
    std::vector<Elimination> Eliminated;
    std::vector<std::int64_t> Replications;
    std::int64_t Spent = 0;
    double Indifference = 0.0;
    double Confidence = 0.95;
    std::int64_t FirstStage = 0;
    std::int64_t Most = 0;
    std::string Guarantee;
};

struct ReportPrecision {
    std::vector<PrecisionTarget> Targets;
    std::int64_t Batch = 0;
    std::int64_t Most = 0;
    bool Met = false;
    std::int64_t Replications = 0;
};

struct ReportPilot {
    std::string Figure;
    std::string Caption;
    std::string Unit;
    double BatchLength = 0.0; // in units of the run's option
    std::vector<double> Batches;
    std::vector<double> Mser;
    std::optional<std::size_t> Cut;
    double WarmUp = 0.0;
    MeanInterval Truncated;
    MeanInterval Whole;
};

// A tally figure's histogram over every replication of a point.
struct ReportHistogram {
    std::size_t Figure = 0;
    std::size_t Unit = 1;
    ::Histogram Counts;
};

// A level figure's slot averages over every replication of a point.
struct ReportProfile {
    std::size_t Figure = 0;
    std::size_t Unit = 1;
    tSimTime SlotLength = 1; // time units
    SlotProfile Slots;
};

struct ReportPoint {
    // The swept values as text (numbers in their shortest form); empty without a sweep.
    std::vector<std::string> Values;
    // Per metric, its value in each replication in order; NaN where it has none.
    std::vector<std::vector<double>> Columns;
    // The objective in each replication, with an objective.
    std::vector<double> Objective;
    std::vector<ReportHistogram> Histograms;
    std::vector<ReportProfile> Profiles;
};

struct ReportData {
    std::string Title;        // the page's
    std::string Run;          // "20 replications of 1 day"
    std::string UnitsNote;    // "times in seconds, ..."
    std::string ScenarioToml; // the first point's scenario
    std::uint32_t GlobalSeed = 0;
    std::string Seeding;
    std::size_t Replications = 0;
    std::string BusyTitle; // the chart of every Busy figure
    std::string BusyAxis;
    std::string BusyChart;    // its file name
    std::string ProfileTitle; // the chart of every profile
    std::string ProfileAxis;
    std::string SlotAxis;
    double SlotAxisUnits = 1.0; // time units per unit of the slot axis
    std::string ProfileChart;
    std::vector<std::string> SweepKeys; // empty without a sweep
    std::vector<ReportFigure> Figures;
    std::vector<ReportMetric> Metrics;
    std::vector<ReportPoint> Points; // one, or one per point of the sweep
    std::optional<ReportObjective> Objective;
    // The family-wise confidence of the all-pairs intervals.
    double Confidence = 0.95;
    std::optional<ReportSelection> Selection;
    std::optional<ReportPrecision> Precision;
    std::optional<ReportPilot> Pilot;
};

// Metric's mean across Point's replications with its 95% t interval.
[[nodiscard]] MeanInterval Across(const ReportPoint& Point, std::size_t Metric);

// Metric's mean of point Point minus the first point's in the same replication, with its 95%
// t interval.
[[nodiscard]] MeanInterval PairedToFirst(const ReportData& Data, std::size_t Point,
                                         std::size_t Metric);

// The file name of a histogram's chart: its figure's Chart, with "-UNIT" for a figure with
// PerKey.
[[nodiscard]] std::string ChartName(const ReportData& Data, const ReportHistogram& Histogram);

// The largest summary file read, and how deep its JSON may nest.
inline constexpr std::uintmax_t SummaryFileLimit = std::uintmax_t{1} << 32;
inline constexpr int SummaryNestingLimit = 32;

// A summary that cannot be read: "NAME: cause", one line.
class ReportDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The report data of the summary JSON at Path.  The file is untrusted: a directory, a FIFO,
// a device or a file above SummaryFileLimit is refused before it is read, and so is one
// nested deeper than SummaryNestingLimit, one that is not complete JSON, and one that holds
// what no run of a tool can give.  The per-replication records are taken one at a time
// while the file is parsed.  Raises ReportDataError.
[[nodiscard]] ReportData ReadReportData(const std::string& Path);
