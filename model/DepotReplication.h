#pragma once

#include "experiment/model/Model.h"
#include "model/DepotDescription.h"

#include <memory>

// One replication of the depot for the experiment engine: the depot simulation and its
// observer, which turns milestones and status notifications into the figures and the
// per-locomotive rows.

// The depot replication: builds TSimulaciaOpravovne for the context's scenario (or takes
// over a loaded one) and records into the context's figures and rows through Figures.
[[nodiscard]] std::unique_ptr<Replication> BuildDepotReplication(const ReplicationContext& Context,
                                                                 const DepotFigures& Figures);
// Refuses a loaded depot that its scenario did not build, or whose figures no run reaches.
[[nodiscard]] std::unique_ptr<Replication>
ResumeDepotReplication(std::unique_ptr<tSimulation> Simulation, std::unique_ptr<tDummy> State,
                       const ReplicationContext& Context, const DepotFigures& Figures);
