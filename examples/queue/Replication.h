#pragma once

// One replication of the queue for the experiment engine: the simulation, and an observer
// of its station that records the figures into the engine's collectors.

#include "Queue.h"

#include "experiment/model/Model.h"

#include <memory>

// The queue's figures, as its description declares them: the waits in the queue (in model
// time), the number waiting, the servers' busy share and the customers whose service ended.
struct QueueFigures {
    TallyHandle Wait;
    LevelHandle Waiting;
    BusyHandle Servers;
    CountHandle Served;
};

// Builds the queue of Context's scenario (its TQueueParameters); its generators take their
// seeds from the shared generator as the engine has set it for the replication.  Records
// into Figures up to the context's horizon.
[[nodiscard]] std::unique_ptr<Replication> BuildQueueReplication(const ReplicationContext& Context,
                                                                 const QueueFigures& Figures);
