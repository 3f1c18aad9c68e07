#pragma once

#include "experiment/model/Model.h"
#include "model/Scenario.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The depot as a model of the experiment engine: its parameters (bound to DepotScenario),
// figures, per-locomotive table, trace and checkpoints (experiment/model/Model.h).
// rendova-batch is the engine's tool with this description.

// What a depot replication records into: the handles of the depot's figures and of its
// table's columns, as the description declares them.
struct DepotFigures {
    CountHandle Arrivals, Departures, Present, CutArrivals, CutRepairs;
    TallyHandle InDepot, PitWait;
    BusyHandle Pit, Table;
    LevelHandle Waiting, InDepotLevel;
    struct {
        ColumnHandle Arrival, Pit, PitAssigned, InPit, Repaired, Departed;
    } Columns;
};

// The description and its handles; built once, shared by every thread.
[[nodiscard]] const ModelDescription& DepotDescription();
[[nodiscard]] const DepotFigures& DepotFiguresOf();

// The depot's parameters with the engine's own: a scenario of them is a DepotScenario
// (Scenario::As, Scenario::Of).
[[nodiscard]] const ParameterList& DepotParameters();

// The kind and version of a depot replication's checkpoint file.
inline constexpr std::string_view ReplicationCheckpointKind = "depot replication";
inline constexpr std::uint32_t ReplicationCheckpointVersion = 3;

// The whole of rendova-batch (RunExperiment with the depot's description): Args without
// the program name.
int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress);
