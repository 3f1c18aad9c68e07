#pragma once

// One replication of the queue for the experiment engine: the simulation, and an observer
// of its station that records the figures into the engine's collectors.

#include "Queue.h"

#include "experiment/model/Model.h"

#include <memory>

// The queue that a scenario's keys queue.servers, queue.arrival_rate and
// queue.service_rate describe.
[[nodiscard]] TQueueParameters QueueParametersOf(const Scenario& Values);

// Builds the queue of Context's scenario; its generators take their seeds from the shared
// generator as the engine has set it for the replication.  Records the figures "wait"
// (a tally of waits in the queue, in model time), "waiting" (the level of the number
// waiting), "servers" (the busy share of the servers) and "served" (customers whose
// service ended), each up to the context's horizon.
[[nodiscard]] std::unique_ptr<Replication> BuildQueueReplication(const ReplicationContext& Context);
