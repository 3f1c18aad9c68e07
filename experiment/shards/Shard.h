#pragma once

#include "experiment/results/Summary.h"
#include "experiment/run/Replication.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Shards: an experiment's replications split into contiguous blocks, each run by its own
// process (on this machine or another) and written to a shard file that the merge reads.
// Every shard runs every point of the sweep grid for its block, with per-replication
// seeding, so a replication's record is the same whichever shard runs it.

// Shard Index of Count, 1 <= Index <= Count.
struct ShardSpec {
    std::int64_t Index = 1;
    std::int64_t Count = 1;
    bool operator==(const ShardSpec&) const = default;
};

// "I/N" with 1 <= I <= N <= MaxReplications, digits only; nullopt otherwise.
[[nodiscard]] std::optional<ShardSpec> ParseShard(std::string_view Text);

// Replications First to Last, counted from 1.
struct ReplicationBlock {
    std::int64_t First = 1;
    std::int64_t Last = 0;
    [[nodiscard]] std::int64_t Size() const noexcept { return Last - First + 1; }
};

// The block of Shard among Replications: floor((I - 1) R / N) + 1 to floor(I R / N).  The
// blocks of shards 1 to N follow each other and cover 1 to R, each of floor(R / N) or
// ceil(R / N) replications.  Requires 1 <= I <= N <= R <= MaxReplications.
[[nodiscard]] ReplicationBlock ShardBlock(ShardSpec Shard, std::int64_t Replications) noexcept;

// The layout of shard files; raised when a key changes its meaning or one is added.  A file
// is written at the lowest version that holds what it carries, so that a run without the
// newer options writes the file it wrote before and every earlier file is read as before.
constexpr int ShardFormatVersion = 3;
// The first version that carries the question (its objective and service levels, and the
// service levels' fields in the records).
constexpr int ShardQuestionVersion = 2;
// The first version whose chart figures keep a slot profile's sums exact
// (experiment/results/ChartJson.h); an earlier file's chart figures are refused.
constexpr int ShardChartsVersion = 3;

// The deepest a shard file's JSON may nest (a shard file itself nests 4 levels).
constexpr int ShardNestingLimit = 64;

// Writes the shard file of Summary, whose points hold the records of Shard's block of
// Replications in replication order: the format ("PROGRAM shard") and its version, the
// run's length, R, I and N, the global seed and the seeding, the swept keys, the question
// asked (when there is one), and per point its values, its scenario and the records at full
// precision (and, when Summary holds them, the block's chart figures).  Nothing in it
// depends on the machine or the time.  One record per line.
void WriteShard(std::ostream& Out, const ExperimentSummary& Summary, std::int64_t Replications,
                ShardSpec Shard);

// One point of a shard file: the swept values as written and the scenario it ran.
struct ShardPoint {
    std::vector<std::string> Values;
    ::Scenario Scenario;
    // The block's chart figures, when the shard carries them.
    std::optional<PointCharts> Charts;
};

// What a shard file says about its experiment and its place in it.
struct ShardHeader {
    double Length = 1.0;
    double WarmUp = 0.0;
    std::int64_t Replications = 1;
    ShardSpec Shard;
    std::uint32_t GlobalSeed = 0;
    std::vector<std::string> SweepKeys;
    // The objective and service levels asked; empty in a file without them.
    Question Asked;
    std::vector<ShardPoint> Points;
    // Whether every point carries chart figures.
    bool Charts = false;
};

// A shard file refused; what() is one line naming the file and the cause.
class ShardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record as a shard file holds it: per field of the layout its values (one, or one per
// unit of an array field).
using ShardRecord = std::vector<std::vector<double>>;

// Receives a record of a shard file as it is read: the point's index (from 0), the
// replication (from 1) and the record.
using ShardRecordSink =
    std::function<void(std::size_t Point, std::int64_t Replication, ShardRecord&& Record)>;

// Reads the shard file at Path, of an experiment of Model with Parameters, handing each
// record to Records (when set) as it is read, and checks it whole: its format and version,
// every key and value (the question as a scenario's, its objective compiled against the
// figures; each record's figures within what their kinds allow), and that each point holds
// exactly the shard's block of replications in order.  Keeps no more than one
// record at a time.  Raises ShardError; records handed over before the error was found are
// then not to be used.
[[nodiscard]] ShardHeader ReadShard(const ModelDescription& Model, const ParameterList& Parameters,
                                    const std::string& Path, const ShardRecordSink& Records);

// The fields of a shard file's records, for Model (without their units) and the service
// levels asked.
[[nodiscard]] RecordLayout ShardFields(const ModelDescription& Model,
                                       const std::vector<WatchedLevel>& Levels = {});

// The record of a point (of Layout's experiment) from what a shard file holds.
[[nodiscard]] Record RecordFrom(const RecordLayout& Layout, const ShardRecord& Raw);

// The line a shard run prints in place of the summary, and its wall time.
void WriteShardNote(std::ostream& Out, const ExperimentSummary& Summary, std::int64_t Replications,
                    ShardSpec Shard);
