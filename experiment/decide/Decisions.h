#pragma once

#include "experiment/results/Summary.h"
#include "experiment/run/Replication.h"
#include "experiment/run/Runner.h"

#include <cstdint>
#include <functional>
#include <vector>

// The experiments whose replications depend on what earlier ones gave: the selection of the
// best point with its guarantee, and replications added until the figures reach a
// precision.  Both run their replications in fixed steps that depend on nothing but the
// results, so that what they keep is the same whatever the threads; a replication is
// seeded by the global seed and its number alone, so a point's replication r is the same
// whenever it runs.

// Runs Tasks, on whatever threads the caller chooses, and hands each result to Done in task
// order.  Raises what a replication raises.
using RunTasks = std::function<void(
    std::vector<Task> Tasks, const std::function<void(const Task&, ReplicationResult&&)>& Done)>;

// Takes a replication the procedure keeps, in the order it keeps them (by stage, and within
// a stage by point): its record into its point (appended to Records), its rows and trace to
// the outputs.
using KeepResult = std::function<void(const Task&, ReplicationResult&&)>;

// The selection of the best point of Summary by its objective (Summary.Goal, Minimise as it
// says), with Settings' indifference zone and confidence, Settings.FirstStage replications at
// every point first.  LookAhead (the threads, usually) lets a round run several stages of
// the points still in at once; the stages beyond the decision are dropped, so what is kept
// does not depend on it.  Summary's points are to hold no records yet.  Raises
// std::invalid_argument for an objective without a value in a replication (with the point
// and replication) and what Run raises.
[[nodiscard]] SelectionOutcome RunSelection(ExperimentSummary& Summary, SelectionSettings Settings,
                                            unsigned LookAhead, const RunTasks& Run,
                                            const KeepResult& Keep);

// Replications at every point of Summary in batches, First then Batch at a time, until every
// target is met at every point or Most are reached.  Raises what Run raises.
[[nodiscard]] PrecisionOutcome RunToPrecision(ExperimentSummary& Summary,
                                              const std::vector<PrecisionTarget>& Targets,
                                              std::int64_t First, std::int64_t Batch,
                                              std::int64_t Most, const RunTasks& Run,
                                              const KeepResult& Keep);

// The runner of the replications of Plan at Summary's points on Jobs threads, as RunTasks;
// Failed is set to the task that failed when one raises.
[[nodiscard]] RunTasks RunnerOf(const ExperimentSummary& Summary, const RunPlan& Plan,
                                unsigned Jobs, Task& Failed);

// A selection as one call, for a program that holds its points itself (a window): Summary's
// points (laid out, its objective compiled) run by Plan on Jobs threads until one is chosen;
// their records are kept in the points, the outcome in Summary.Selection as well.
SelectionOutcome SelectBest(ExperimentSummary& Summary, const RunPlan& Plan,
                            SelectionSettings Settings, unsigned Jobs);
