#pragma once

#include "kernel/Simulation.h"
#include "model/Simulacia.h"
#include "experiment/Statistics.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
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

// Runs one depot of Scenario as the window's Start does, without an animator: builds a
// TSimulaciaOpravovne, runs it for Horizon time units and destroys it (also when the run
// fails; the error then passes on).  Draws continue from the shared generator's current
// state.  Trace may be null.
[[nodiscard]] ReplicationResult RunReplication(const DepotScenario& Scenario, tSimTime Horizon,
                                               const RowSink& Rows, tDeliveryListener* Trace);
