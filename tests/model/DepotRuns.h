// The depot as the experiment engine runs it, for the tests of its description: one
// replication alone, its record's fields by name, and the summary's figures.
#pragma once

#include "experiment/figures/FigureSet.h"
#include "experiment/figures/Records.h"
#include "experiment/run/Replication.h"
#include "experiment/scenario/ScenarioFile.h"
#include "model/DepotDescription.h"
#include "model/DepotReplication.h"

#include <string_view>
#include <vector>

// The scenario of a depot, as the engine holds it.
inline Scenario depotValues(const DepotScenario& Depot = {})
{
    return Scenario::Of(DepotParameters(), Depot);
}

// The records' layout of an experiment whose depots have at most Pits pits.
inline RecordLayout depotLayout(std::int32_t Pits = 4)
{
    DepotScenario d;
    d.PitCount = Pits;
    const Scenario values = depotValues(d);
    return RecordLayout(DepotDescription().Figures,
                        MaxUnits(DepotDescription().Figures, {&values}));
}

// The summary's figures for depots of at most Pits pits.
inline std::vector<Metric> depotMetrics(std::int32_t Pits = 4)
{
    return Metrics(DepotDescription().Figures, depotLayout(Pits));
}

// Field Key (unit Unit of an array field) of a record of depotLayout(Pits).
inline double fieldOf(const Record& R, std::string_view Key, std::size_t Unit = 0,
                      std::int32_t Pits = 4)
{
    const RecordLayout layout = depotLayout(Pits);
    return R.at(layout.Find(Key)->Offset + Unit);
}

// One replication of Depot for Horizon time units, drawing from the shared generator as
// it stands; its rows go to Rows (when set).
inline Record runDepot(tSimTime Horizon, const std::function<void(const TableRow&)>& Rows = {},
                       const DepotScenario& Depot = {})
{
    RunPlan plan;
    plan.Model = &DepotDescription();
    plan.Horizon = Horizon;
    const Scenario values = depotValues(Depot);
    FigureSet figures(DepotDescription().Figures, values, Horizon, false);
    EntityRows rows(*DepotDescription().Table, Rows);
    const ReplicationContext context{values, figures, Horizon, &rows};
    const auto replication = DepotDescription().Build(context);
    replication->Simulation().Run(Horizon);
    replication->Finish();
    rows.Finish();
    return depotLayout(Depot.PitCount).Take(figures);
}
