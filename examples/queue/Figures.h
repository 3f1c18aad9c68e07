#pragma once

// The three figures of an M/M/c queue in steady state, as the simulation estimates them
// and as queueing theory gives them exactly.

#include "Queue.h"

#include <cstdint>

struct TQueueFigures {
    double MeanWait = 0.0;    // time a customer waits in the queue, in model time
    double MeanWaiting = 0.0; // time-average number of customers in the queue
    double Utilisation = 0.0; // time-average share of the servers that are busy
};

// The exact values (Erlang C).  Requires a stable queue: ArrivalRate < Servers x
// ServiceRate, both rates positive, Servers >= 1.
[[nodiscard]] TQueueFigures ErlangC(const TQueueParameters& Parameters);

// Estimates the figures of one run by watching deliveries.  Between two deliveries
// nothing changes, so at each one it adds the time since the last, weighted by the
// station's Waiting and Busy, and it takes each served customer's wait from the answer
// that brings the customer back to the source.
class TQueueObserver : public tDeliveryListener {
public:
    // Watches Simulation, which must outlive the observer's use.
    explicit TQueueObserver(const TQueueSimulation& Simulation);

    void Delivered(const tMsgComponent& Receiver, const tMessageForm& Msg) override;

    // Forgets everything seen so far: the figures cover the time from now on (the end of
    // a warm-up), and the waits of customers who arrive from now on.
    void Restart();
    // The figures from the restart to the last delivery; NaN for a figure with nothing
    // to go on.
    [[nodiscard]] TQueueFigures Figures() const;

private:
    const TQueueSimulation& simulation;
    tSimTime start = 0;
    tSimTime last = 0;
    double waitingArea = 0.0;
    double busyArea = 0.0;
    double waitSum = 0.0;
    std::int64_t served = 0;
};
