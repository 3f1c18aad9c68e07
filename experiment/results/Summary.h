#pragma once

#include "experiment/figures/ChartData.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/figures/Objective.h"
#include "experiment/figures/Records.h"
#include "experiment/figures/Selection.h"
#include "experiment/figures/Statistics.h"
#include "experiment/figures/WarmUp.h"
#include "experiment/model/Model.h"
#include "experiment/model/Scenario.h"
#include "experiment/run/Seeding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The figures of an experiment.  Every number that the table, the JSON and the reports
// show is computed here, by one function over the per-replication records in replication
// order, so that the same records always give the same figures to the last bit.

// The chart figures of one point over all its replications: per tally collector its
// histogram, per level collector its slot profile (empty where the figure has none).
struct PointCharts {
    std::vector<std::optional<Histogram>> Histograms;
    std::vector<std::optional<SlotProfile>> Profiles;

    // Adds one replication's chart collectors (in replication order).
    void Add(FigureSet& Figures, tSimTime Horizon);
    // Adds another part of the point's replications (a shard's).
    void Merge(const PointCharts& Other);
};

// One point of an experiment: the scenario it ran and its records in replication order.
struct PointResult {
    // The swept values as written, one per swept key; empty without a sweep.
    std::vector<std::string> Values;
    ::Scenario Scenario;
    std::vector<Record> Records;
    PointCharts Charts;
};

// A half-width asked of a figure of the summary (a metric's key, or the objective's): an
// absolute one in the figure's unit, or one relative to the mean's magnitude.
struct PrecisionTarget {
    std::string Figure;
    double HalfWidth = 0.0;
    bool Relative = false;
    bool operator==(const PrecisionTarget&) const = default;
};

// How a run to a precision ended.
struct PrecisionOutcome {
    std::vector<PrecisionTarget> Targets;
    // The replications added at a time after the first, and the most allowed.
    std::int64_t Batch = 0;
    std::int64_t Most = 0;
    // Whether every target was met at every point (else the most were reached).
    bool Met = false;
};

// Everything the summary reports.
struct ExperimentSummary {
    explicit ExperimentSummary(const ModelDescription& Model) : Model(&Model) {}

    const ModelDescription* Model;
    // The run: its length and warm-up in units of the model's run option.
    double Length = 1.0;
    double WarmUp = 0.0;
    // The shared generator's state before the first replication.
    std::uint32_t StartSeed = 0;
    Seeding Mode = Seeding::Consecutive;
    // The swept keys; empty without a sweep, which has exactly one point.
    std::vector<std::string> SweepKeys;
    std::vector<PointResult> Points;
    // The records' fields, for the largest units of every point.
    RecordLayout Layout;
    // Whether the points hold chart figures.
    bool Charts = false;
    double WallSeconds = 0.0;

    // The question asked beside the scenario, and its objective compiled (null without one).
    Question Asked;
    std::shared_ptr<const Objective> Goal;
    // What the decisions gave: the selection of the best point (whose points may then hold
    // different numbers of replications), the run to a precision and the warm-up a pilot
    // suggests.
    std::optional<SelectionOutcome> Selection;
    std::optional<PrecisionOutcome> Precision;
    std::optional<WarmUpSuggestion> Pilot;

    // The records' layout for the points and the service levels asked (call once the points
    // are known); raises QuestionError for a service level of no tally.
    void LayOut();
    // Compiles the question's objective against the layout's figures and the parameters
    // (after LayOut); raises QuestionError.
    void CompileObjective();
    // The summary's figures.
    [[nodiscard]] std::vector<Metric> Figures() const { return ::Metrics(Model->Figures, Layout); }
};

// Figure M of every record, in replication order.
[[nodiscard]] std::vector<double> Column(const PointResult& Point, const Metric& M);

// The objective of every record of a point, in replication order (Summary has one).
[[nodiscard]] std::vector<double> ObjectiveColumn(const ExperimentSummary& Summary,
                                                  const PointResult& Point);

// The family-wise confidence of the all-pairs intervals (the question's, else 95%), and the
// objective's pairs of points at it (Summary has an objective).
[[nodiscard]] double FamilyConfidence(const ExperimentSummary& Summary) noexcept;
[[nodiscard]] std::vector<PairInterval> ObjectivePairs(const ExperimentSummary& Summary);

// The half-width a target asks at a point whose interval is S; whether S meets it.
[[nodiscard]] double TargetHalfWidth(const PrecisionTarget& Target, const MeanInterval& S) noexcept;
[[nodiscard]] bool Meets(const PrecisionTarget& Target, const MeanInterval& S) noexcept;

// A target's figure at a point: its mean with its 95% interval.  Raises std::invalid_argument
// for a figure the summary does not have.
[[nodiscard]] MeanInterval TargetInterval(const ExperimentSummary& Summary,
                                          const PrecisionTarget& Target, const PointResult& Point);

// The replications of the point with the fewest (all points have as many, but after a
// selection).
[[nodiscard]] std::size_t FewestReplications(const ExperimentSummary& Summary) noexcept;

// Figure M's mean across the replications with its 95% t interval.
[[nodiscard]] MeanInterval Across(const PointResult& Point, const Metric& M);

// The mean of Point's figure M minus Base's in the same replication, with its 95% t
// interval (replications where either has no value are left out).
[[nodiscard]] MeanInterval PairedToBase(const PointResult& Base, const PointResult& Point,
                                        const Metric& M);

// Whether a point draws from a distribution whose negative draws are taken as 0 and
// counted (its CutDraws figures are then shown).
[[nodiscard]] bool CutsDraws(const Scenario& Scenario);

// A CutDraws figure's total over the records of a point.
[[nodiscard]] std::int64_t TotalOf(const PointResult& Point, const RecordField& Field);
