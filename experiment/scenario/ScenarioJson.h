#pragma once

#include "experiment/scenario/ScenarioFile.h"

#include <nlohmann/json.hpp>

#include <string>

// The scenario in JSON, as the summary and the shard files write it: one object per table
// of the scenario file, {"pits": {"count": 4}, ...}, every key of ScenarioEntries.

[[nodiscard]] nlohmann::ordered_json ScenarioValueJson(const ScenarioValue& Value);

[[nodiscard]] nlohmann::ordered_json ScenarioJson(const Scenario& Scenario);

// The scenario Tables describe, checked as a scenario file is.  Raises ScenarioError
// whose place starts with Place: "Place KEY=VALUE: cause", or "Place: cause" when
// Tables is not an object of objects.
[[nodiscard]] Scenario ScenarioFromJson(ParameterList Parameters,
                                        const nlohmann::ordered_json& Tables,
                                        const std::string& Place);

// The question in JSON, as the shard files write it: its tables as a scenario file holds them,
// {"objective": {"minimise": "EXPR", "caption": ..., "confidence": 95}, "service_levels":
// {"pit_wait": {"above": [3600], "percentiles": [50, 90]}}}, with only the keys it sets.
[[nodiscard]] nlohmann::ordered_json QuestionJson(const Question& Question);

// The question Tables describe, checked as a scenario file's is.  Raises ScenarioError whose
// place starts with Place: "Place KEY=VALUE: cause", or "Place: cause" for a table that is
// none of the question's.  Its objective and service levels are not compiled against a model.
[[nodiscard]] Question QuestionFromJson(ParameterList Parameters,
                                        const nlohmann::ordered_json& Tables,
                                        const std::string& Place);
