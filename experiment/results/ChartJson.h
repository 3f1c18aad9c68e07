#pragma once

#include "experiment/results/Summary.h"

#include <nlohmann/json.hpp>

#include <string>

// A point's chart figures in JSON, as the summary (for a report) and the shard files
// carry them: {"histograms": [{"figure", "unit", "first_width", "width", "counts"}],
// "profiles": [{"figure", "unit", "slot_length", "slots": [[count, sum, squares], ...]}]},
// where a slot's sum of its values and of their squares are each an array of the numbers
// whose exact sum it is (ExactSum::Parts), so that merged shards give one process's
// figures to the last bit.

[[nodiscard]] nlohmann::ordered_json ChartsJson(const ModelDescription& Model,
                                                const PointResult& Point);

// A slot of a profile as ChartsJson writes it, and read back; the reading raises
// std::runtime_error for a slot no replications can give.
[[nodiscard]] nlohmann::ordered_json SlotJson(const SlotProfile::Moments& Slot);
[[nodiscard]] SlotProfile::Moments SlotFromJson(const nlohmann::ordered_json& Json);

// The chart figures Json describes for a point of Scenario.  Raises std::runtime_error
// with the cause when Json is not what ChartsJson writes for such a point.
[[nodiscard]] PointCharts ChartsFromJson(const ModelDescription& Model, const Scenario& Scenario,
                                         const nlohmann::ordered_json& Json);
