#pragma once

#include "experiment/ChartData.h"
#include "experiment/Seeding.h"
#include "experiment/Statistics.h"
#include "kernel/Simulation.h"
#include "model/Simulacia.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The milestones of one locomotive in one replication, in time units; unset when the run
// ended before the milestone.
struct LokoMilestones {
    std::int32_t Loko = 0;
    // 1 to the pit count once a pit is assigned, 0 before.
    std::int32_t Pit = 0;
    std::optional<tSimTime> Arrival;
    std::optional<tSimTime> PitAssigned;
    std::optional<tSimTime> InPit;
    std::optional<tSimTime> Repaired;
    std::optional<tSimTime> Departed;
};

// What one replication gives the summary.  Times are in seconds; shares of time are over
// the run's length (later events of the last instant are not counted).
struct ReplicationResult {
    std::int64_t Arrivals = 0;
    std::int64_t Departures = 0;
    std::int64_t Present = 0;
    // Over the locomotives that departed.
    RunningStat DepotTime;
    // Over the locomotives that got a pit.
    RunningStat PitWait;
    // Share of time each pit was reserved or occupied, one entry per pit.
    std::vector<double> PitUtilisation;
    // Share of time the transfer table was not free.
    double TableUtilisation = 0.0;
    // Time-average number of pit requests waiting.
    double MeanWaiting = 0.0;
    // Negative arrival gaps and repair times drawn and taken as 0.
    std::int64_t CutArrivalDraws = 0;
    std::int64_t CutRepairDraws = 0;
};

// Writes one line "time,receiver_id,code,loco" per message handed to a ProcessMessage.
class TraceWriter : public tDeliveryListener {
public:
    explicit TraceWriter(std::ostream& Out) : out(Out) {}
    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override;

private:
    std::ostream& out;
};

// Receives each locomotive's row once it is final (departed, or at the end of the run),
// in order of arrival.
using RowSink = std::function<void(const LokoMilestones&)>;

// The part of a replication already run, as its figures and rows need it: what the
// replication's observer keeps while the depot runs, and what a checkpoint keeps beside
// the depot.
//
// Stored form: Horizon (8), StartSeed (4), Mode (1); Arrivals, Departures (8 each); DepotTime and
// PitWait (Count, Sum, Max, 8 each); the busy state last seen (for each of MaxPits pits a
// flag (1), the table's flag (1), the waiting count (4)); the time averages of the
// MaxPits pits, the table and the waiting count (Area, Current, Last, 8 each); the
// locomotives still open and the rows already given out (each a count (4), then per row
// Loko and Pit (4 each) and each milestone as a flag (1) and, when set, its time (8)).
class ReplicationProgress final : public tDummy {
public:
    // Time integral of a piecewise-constant value, sampled after each change, up to the
    // horizon.
    struct TimeAverage {
        void Sample(tSimTime Now, tSimTime Horizon, double Value) noexcept;
        [[nodiscard]] double Over(tSimTime Horizon) noexcept;

        double Area = 0.0;
        double Current = 0.0;
        tSimTime Last = 0;
    };
    // What the observed figures were after the last status notification.
    struct BusyState {
        std::array<bool, MaxPits> PitBusy{};
        bool TableBusy = false;
        std::int32_t Waiting = 0;
        bool operator==(const BusyState&) const = default;
    };

    ReplicationProgress() = default;
    // Refuses a horizon outside 1 to MaxDays days, an unknown seeding, an open row
    // without its arrival, counts a run cannot reach (departures outside 0 to the
    // arrivals, more than 2^53 of anything) and instants outside the run.
    explicit ReplicationProgress(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // Whether every instant the progress holds (samples and milestones) is at or before Now.
    [[nodiscard]] bool SampledBy(tSimTime Now) const;

    tSimTime Horizon = 0;
    // What the summary shows of the run's seeding: the shared generator's state before
    // the first replication, and how replications were seeded.
    std::uint32_t StartSeed = 0;
    Seeding Mode = Seeding::Consecutive;
    // Arrivals, departures and the two running statistics so far; the rest is filled at
    // the end.
    ReplicationResult Result;
    BusyState Last; // all free, nobody waiting: the depot as built
    std::array<TimeAverage, MaxPits> Pits;
    TimeAverage Table;
    TimeAverage Waiting;
    // Locomotives whose row is not given out yet: those still in the depot and those that
    // arrived after them, in order of arrival.
    std::deque<LokoMilestones> Window;
    // While set, the rows given out are kept in Emitted too (for a checkpoint).
    bool KeepEmitted = false;
    std::vector<LokoMilestones> Emitted;

private:
    void ForEachInstant(const std::function<void(tSimTime)>& Visit) const;
};

// Where a replication stops for a checkpoint: after every message due at or before At,
// it writes the depot and its progress to the checkpoint file Path, then goes on.  The
// summary's seed at start and seeding go into the progress.
struct CheckpointPlan {
    tSimTime At = 0;
    std::string Path;
    std::uint32_t StartSeed = 0;
    Seeding Mode = Seeding::Consecutive;
};

// Runs one depot of Scenario as the window's Start does, without an animator: builds a
// TSimulaciaOpravovne, runs it for Horizon time units and destroys it (also when the run
// fails; the error then passes on).  Draws continue from the shared generator's current
// state.  Trace and Checkpoint may be null; At must lie below Horizon.  A checkpoint
// changes nothing of what the run gives out.  Charts, when not null, gets this
// replication's departed locomotives and slot averages; without it nothing is collected
// for charts.
[[nodiscard]] ReplicationResult RunReplication(const DepotScenario& Scenario, tSimTime Horizon,
                                               const RowSink& Rows, tDeliveryListener* Trace,
                                               const CheckpointPlan* Checkpoint = nullptr,
                                               PointCharts* Charts = nullptr);

// What a checkpoint file of a replication holds: the depot, ready to go on, and the
// replication's progress.
struct SavedReplication {
    std::unique_ptr<TSimulaciaOpravovne> Depot;
    std::unique_ptr<ReplicationProgress> Progress;
};

// The kind and version of a replication's checkpoint file (checkpoint/CheckpointFile.h).
inline constexpr std::string_view ReplicationCheckpointKind = "depot replication";
inline constexpr std::uint32_t ReplicationCheckpointVersion = 1;

// Registers what a replication's checkpoint holds: the framework's, the depot's and the
// progress's classes.  A second call changes nothing.
void RegisterReplicationClasses();

// Reads a replication's checkpoint file.  Refuses anything else with one line: "cannot be
// opened: " and the system's reason, the checkpoint file's refusals, the stream's trace
// chain, and "the checkpoint lies after the end of its run".
[[nodiscard]] SavedReplication LoadReplication(const std::string& Path);
// The same from bytes in memory.
[[nodiscard]] SavedReplication LoadReplicationBytes(std::string_view Bytes);

// Runs a saved replication on to its end, for at most Limit more time units: Rows first
// receives the rows given out before the checkpoint, then the others as the run gives
// them; the result is that of the whole replication.  Trace may be null.
[[nodiscard]] ReplicationResult
ResumeReplication(SavedReplication Saved, const RowSink& Rows, tDeliveryListener* Trace,
                  tSimTime Limit = std::numeric_limits<tSimTime>::max());
