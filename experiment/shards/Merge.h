#pragma once

#include "experiment/shards/Shard.h"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

// merge: the shard files of one experiment turned into the summary that one process
// running every replication gives, by the same code and to the last bit.

// The records of the shard files at Paths, which must form one experiment of Model and
// hold each of its shards exactly once, as the summary of the whole experiment (wall time
// 0).  Reads each file twice: once to check it and the set, once to take its records (and
// check each against what a run can produce), so that no more than the records themselves
// is kept.  Raises ShardError naming the file and the cause, or the missing shards and
// their replications.  ShardOrder receives the paths in shard order.  Raises RunStopped
// (experiment/run/Runner.h) as soon as Stop is set.
[[nodiscard]] ExperimentSummary MergeShards(const ModelDescription& Model,
                                            const ParameterList& Parameters,
                                            const std::vector<std::string>& Paths,
                                            std::vector<std::string>& ShardOrder,
                                            const std::atomic<bool>* Stop = nullptr);

// The per-entity table the shard run wrote beside its shard file, by the convention
// merge relies on: NAME.csv for NAME.json, else the shard file's name with ".csv" added.
[[nodiscard]] std::string ShardCsvPath(const std::string& ShardPath);

// Checks the shards' tables (beside the files in ShardOrder) against Summary's records
// row by row and field by field, then writes them under one header in replication order:
// the one process's table.  Raises ShardError naming the file, the line and the cause, and
// RunStopped as soon as Stop is set.
void MergeTables(const ExperimentSummary& Summary, const std::vector<std::string>& ShardOrder,
                 std::ostream& Out, const std::atomic<bool>* Stop = nullptr);
