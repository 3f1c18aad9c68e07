/*
 * Computes a multi-server queue's exact figures and estimates the same ones from a running
 * simulation. The observer adds to its sums at each delivery, and Figures turns them into averages
 * without changing them. Restart begins a new measuring window.
 */
#include "Figures.h"

#include <limits>

TQueueFigures ErlangC(const TQueueParameters& Parameters)
{
    const double load = Parameters.ArrivalRate / Parameters.ServiceRate; // offered, a = c rho
    const double rho = load / Parameters.Servers;
    // Erlang B by its recurrence B(k) = a B(k-1) / (k + a B(k-1)), then C from B.
    double blocking = 1.0;
    // With one server and load 0.5, blocking becomes 0.5 / 1.5 = 1/3, so waitProbability is (1/3)
    // / (2/3) = 0.5.
    for (std::int32_t k = 1; k <= Parameters.Servers; ++k)
        blocking = load * blocking / (k + load * blocking);
    const double waitProbability = blocking / (1.0 - rho * (1.0 - blocking));
    TQueueFigures exact;
    exact.MeanWaiting = waitProbability * rho / (1.0 - rho);
    exact.MeanWait = exact.MeanWaiting / Parameters.ArrivalRate;
    exact.Utilisation = rho;
    return exact;
}

TQueueObserver::TQueueObserver(const TQueueSimulation& Simulation)
    : simulation(Simulation), start(Simulation.MessageManager->Now), last(start)
{
}

void TQueueObserver::Delivered(const tMsgComponent&, const tMessageForm& Msg)
{
    const tSimTime now = simulation.MessageManager->Now;
    const auto span = static_cast<double>(now - last);
    // Waiting and Busy must still hold the counts of the elapsed span here, before this delivery
    // changes them.
    waitingArea += span * simulation.Station->Waiting;
    busyArea += span * simulation.Station->Busy;
    last = now;
    if (Msg.Code == CodeServed) {
        const TCustomer& customer = AsCustomer(Msg);
        // A customer already present at the restart may have waited partly outside the window.
        if (customer.Arrived >= start) {
            waitSum += static_cast<double>(customer.ServiceStarted - customer.Arrived);
            ++served;
        }
    }
}

void TQueueObserver::Restart()
{
    start = last = simulation.MessageManager->Now;
    waitingArea = busyArea = waitSum = 0.0;
    served = 0;
}

TQueueFigures TQueueObserver::Figures() const
{
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const auto span = static_cast<double>(last - start);
    TQueueFigures seen;
    // Only this figure needs UnitsPerTime; in the other two the time unit cancels.
    seen.MeanWait = served ? waitSum / static_cast<double>(served) / UnitsPerTime : none;
    seen.MeanWaiting = span > 0 ? waitingArea / span : none;
    seen.Utilisation = span > 0 ? busyArea / span / simulation.Station->Servers : none;
    return seen;
}
