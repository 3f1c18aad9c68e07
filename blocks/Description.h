#pragma once

#include "blocks/Flow.h"
#include "experiment/model/Model.h"

#include <memory>
#include <vector>

// A block model described to the experiment engine, so that it gets every tool of the
// engine with no code: each block's settings are parameters (BLOCK.SETTING), each block's
// figures are declared by its kind, a replication builds the model's simulation, and a
// checkpoint saves and resumes it.
//
// Figures, by kind (NAME the block's name; times in the model's unit):
//   source          NAME_created   entities created
//   queue           NAME_wait      wait in the queue (tally), NAME_queue its length
//                                  (level), NAME_lost entities that found it full
//   seize, server   the same for their own queue, when no queue block leads to them
//   resource,server NAME_busy      units busy (level), NAME_util their share of capacity
//   delay           NAME_busy      entities inside (level)
//   sink            NAME_count     entities that left there, NAME_time their time in the
//                                  model (tally)
//   type TYPE       TYPE_count, TYPE_time   the same per type of entities, when the model
//                                  has more than one type
// and for each duration or gap drawn from a distribution, its negative draws taken as 0
// (shown only for a distribution that can draw them).

// The settings of a block model as the engine binds them: a value per setting, in the
// order of the model's parameters (FlowLayout::FirstSetting).
struct FlowSettings {
    std::vector<ParameterValue> Values;
};

// Completes and checks Model (CompleteFlowModel), checks its settings' values as a
// scenario file would, and describes it.  Raises FlowError naming the place and the cause.
[[nodiscard]] ModelDescription DescribeFlow(std::shared_ptr<FlowModel> Model);

// The parameters of a completed model, block by block, each bound to its place in
// FlowSettings; its settings' values as their defaults.
[[nodiscard]] std::vector<Parameter> FlowParameters(const FlowModel& Model);
