#pragma once

#include "experiment/model/Model.h"
#include "experiment/model/Scenario.h"
#include "model/Scenario.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The depot as a model of the experiment engine: its parameters, figures, per-locomotive
// table, trace and checkpoints (experiment/Model.h).  rendova-batch is the engine's tool
// with this description.

// The description; built once, shared by every thread.
[[nodiscard]] const ModelDescription& DepotDescription();

// The depot's parameters with the engine's own.
[[nodiscard]] const ParameterList& DepotParameters();

// The depot a scenario of DepotParameters describes, and back.
[[nodiscard]] DepotScenario DepotScenarioOf(const Scenario& Values);
[[nodiscard]] Scenario ScenarioOfDepot(const DepotScenario& Depot);

// The kind and version of a depot replication's checkpoint file.
inline constexpr std::string_view ReplicationCheckpointKind = "depot replication";
inline constexpr std::uint32_t ReplicationCheckpointVersion = 2;

// The whole of rendova-batch (RunExperiment with the depot's description): Args without
// the program name.
int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress);
