#pragma once

// The M/M/c queue as a model of the experiment engine (Description.cpp).

#include "experiment/model/Model.h"

// The queue's description: its keys bound to TQueueParameters, its figures, its run, how a
// replication is built and what a trace line names.
[[nodiscard]] ModelDescription QueueDescription();
