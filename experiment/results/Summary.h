#pragma once

#include "experiment/figures/ChartData.h"
#include "experiment/figures/FigureSet.h"
#include "experiment/figures/Records.h"
#include "experiment/figures/Statistics.h"
#include "experiment/model/Model.h"
#include "experiment/model/Scenario.h"
#include "experiment/run/Seeding.h"

#include <cstdint>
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

    // The records' layout for the points (call once the points are known).
    void LayOut();
    // The summary's figures.
    [[nodiscard]] std::vector<Metric> Figures() const { return ::Metrics(Model->Figures, Layout); }
};

// Figure M of every record, in replication order.
[[nodiscard]] std::vector<double> Column(const PointResult& Point, const Metric& M);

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
