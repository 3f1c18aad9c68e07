#pragma once

#include "blocks/Flow.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A block model from a model file: TOML with a table [model] (title, time_unit, length,
// warm_up, table) and a table per block, in the order of the diagram, each with its kind,
// its routes and its settings:
//
//   [model]
//   title = "M/M/3 queue"
//   time_unit = "minute"
//
//   [arrivals]
//   kind = "source"
//   gap = { distribution = "exponential", mean = 0.4166666666666667 }
//   to = "desk"
//
//   [desk]
//   kind = "server"
//   capacity = 3
//   duration = { distribution = "exponential", mean = 1 }
//   to = "out"
//
//   [out]
//   kind = "sink"
//
// A block's settings are the model's scenario keys with the file's values as defaults
// (desk.capacity, desk.duration.mean), so a scenario file for the model is a part of it.
// Besides kind and to, a block's structure: lost_to (a queue's or server's route for
// entities that find it full), resource (a seize's or release's), type (a source's type of
// entities), priority (the attribute a queue orders by), class (the attribute whose value
// chooses duration.CLASS), when (a branch's conditions), and set.ATTRIBUTE = "expression"
// (an assign's).

// Reads the model in Text, from a file called Name in messages.  Kinds: the model's own
// kinds of blocks, by name.  Completes and checks it as DescribeFlow does.  Raises
// FlowError with one line naming the file, line and column, and the block.
[[nodiscard]] std::shared_ptr<FlowModel>
ReadFlowModel(std::string_view Text, const std::string& Name,
              const std::vector<std::shared_ptr<const OwnKind>>& Kinds = {});

// Reads the model file Path (at most 1 MiB, a regular file); refuses one that cannot be read
// as ReadFlowModel refuses a bad one.
[[nodiscard]] std::shared_ptr<FlowModel>
ReadFlowModelFile(const std::string& Path,
                  const std::vector<std::shared_ptr<const OwnKind>>& Kinds = {});
