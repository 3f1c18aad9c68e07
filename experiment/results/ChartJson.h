#pragma once

#include "experiment/results/Summary.h"

#include <nlohmann/json.hpp>

#include <string>

// A point's chart figures in JSON, as the summary (for a report) and the shard files
// carry them: {"histograms": [{"figure", "unit", "first_width", "width", "counts"}],
// "profiles": [{"figure", "unit", "slot_length", "slots": [[count, mean, squares], ...]}]}.

[[nodiscard]] nlohmann::ordered_json ChartsJson(const ModelDescription& Model,
                                                const PointResult& Point);

// The chart figures Json describes for a point of Scenario.  Raises std::runtime_error
// with the cause when Json is not what ChartsJson writes for such a point.
[[nodiscard]] PointCharts ChartsFromJson(const ModelDescription& Model, const Scenario& Scenario,
                                         const nlohmann::ordered_json& Json);
