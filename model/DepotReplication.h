#pragma once

#include "experiment/figures/FigureSet.h"
#include "experiment/model/Model.h"
#include "model/Simulacia.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// One replication of the depot for the experiment engine: the depot simulation and its
// observer, which turns milestones and status notifications into the figures and the
// per-locomotive rows.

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

    // The table's row: loco, arrival, pit (empty before one is assigned), pit_assigned,
    // in_pit, repaired, departed.
    [[nodiscard]] TableRow Row() const;
};

// What the observer keeps of a replication beside the figures' collectors: the busy state
// it last saw and the rows not given out yet; a checkpoint keeps it beside the depot.
//
// Stored form: the busy state (for each of MaxPits pits a flag (1), the table's flag (1),
// the waiting count (8)); the locomotives still open and the rows already given out (each
// a count (4), then per row Loko and Pit (4 each) and each milestone as a flag (1) and,
// when set, its time (8)).
class DepotProgress final : public tDummy {
public:
    // What the observed figures were after the last status notification.
    struct BusyState {
        std::array<bool, MaxPits> PitBusy{};
        bool TableBusy = false;
        std::int64_t Waiting = 0;
        bool operator==(const BusyState&) const = default;
    };

    DepotProgress() = default;
    // Refuses an open row without its arrival and a negative waiting count.
    explicit DepotProgress(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // Whether every instant the progress holds is from 0 to Now.
    [[nodiscard]] bool SampledBy(tSimTime Now) const;

    BusyState Last; // all free, nobody waiting: the depot as built
    // Locomotives whose row is not given out yet: those still in the depot and those that
    // arrived after them, in order of arrival.
    std::deque<LokoMilestones> Window;
    // While set, the rows given out are kept in Emitted too (for a checkpoint).
    bool KeepEmitted = false;
    std::vector<LokoMilestones> Emitted;
};

// The depot replication: builds TSimulaciaOpravovne for the context's scenario (or takes
// over a loaded one) and records into the context's figures.
[[nodiscard]] std::unique_ptr<Replication> BuildDepotReplication(const ReplicationContext& Context);
[[nodiscard]] std::unique_ptr<Replication>
ResumeDepotReplication(std::unique_ptr<tSimulation> Simulation, std::unique_ptr<tDummy> Progress,
                       const ReplicationContext& Context);
