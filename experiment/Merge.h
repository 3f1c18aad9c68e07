#pragma once

#include "experiment/Shard.h"

#include <ostream>
#include <string>
#include <vector>

// rendova-batch merge: the shard files of one experiment turned into the summary that one
// process running every replication gives, by the same code and to the last bit.

// The records of the shard files at Paths, which must form one experiment and hold each
// of its shards exactly once, as the summary of the whole experiment (wall time 0).
// Reads each file twice: once to check it and the set, once to take its records, so that
// no more than the records themselves is kept.  Raises ShardError naming the file and the
// cause, or the missing shards and their replications.  ShardOrder receives the paths
// in shard order.
[[nodiscard]] BatchSummary MergeShards(const std::vector<std::string>& Paths,
                                       std::vector<std::string>& ShardOrder);

// The per-locomotive table the shard run wrote beside its shard file, by the convention
// merge relies on: NAME.csv for NAME.json, else the shard file's name with ".csv" added.
[[nodiscard]] std::string ShardCsvPath(const std::string& ShardPath);

// The whole of "rendova-batch merge": Args are the arguments after "merge".  Out stands
// for standard output, Err for standard error.  Returns the exit status: 0 done, 1 an
// output could not be written, 2 a bad command line or refused shard files (one line on
// Err; nothing of the summary is written).
int RunMerge(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);
