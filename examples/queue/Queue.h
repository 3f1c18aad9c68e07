#pragma once

// An M/M/c queue on the framework.  Customers come from a source agent, whose arrivals
// assistant lets one arrive after every exponential gap.  The source's manager sends each
// one by request to the station agent.  The station's manager serves at most Servers of
// them at once through its service assistant, keeps the others in a queue of its own, and
// answers each request when the customer's service is over.  The source's manager then
// lets the customer go.  An observer of the station, if set, learns of every change the
// figures need.

#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "random/Distributions.h"

#include <cstdint>
#include <limits>
#include <string_view>

// Kernel time units per unit of model time; the rates are per unit of model time.
inline constexpr double UnitsPerTime = 1'000'000.0;

// Message codes.
inline constexpr std::int32_t CodeStart = 1;       // the first message: start the arrivals
inline constexpr std::int32_t CodeArrival = 2;     // a customer arrives at the source
inline constexpr std::int32_t CodeGap = 3;         // the arrivals assistant's wait
inline constexpr std::int32_t CodeServe = 4;       // request: serve this customer
inline constexpr std::int32_t CodeServiceTime = 5; // the service assistant's wait
inline constexpr std::int32_t CodeServed = 6;      // response: the customer was served

// Component numbers (Id): each agent's manager and assistant follow it.
inline constexpr std::int32_t IdSource = 100;
inline constexpr std::int32_t IdStation = 200;

// Start of the error raised when a handler receives a message that is not a customer; the
// code follows in decimal.
inline constexpr std::string_view TextNotCustomer = "Customer expected, got another message; code ";

// Everything that makes one run of the queue: the settings its experiment tool binds the
// scenario keys queue.servers, queue.arrival_rate and queue.service_rate to, whose
// initialisers are their defaults.
struct TQueueParameters {
    std::int32_t Servers = 2;
    double ArrivalRate = 1.4;
    double ServiceRate = 1.0;
};

// Each generator's seed is drawn below this bound from the shared generator when the
// generator is built: the arrivals' first, then the service's.
inline constexpr std::int32_t SeedBound = std::numeric_limits<std::int32_t>::max();

// A customer: a message of the model's own class, carrying its times.
class TCustomer final : public tMessageForm {
public:
    explicit TCustomer(tSimulation* Owner) : tMessageForm(Owner) {}

    [[nodiscard]] tMessageForm* NewMessage() const override { return new TCustomer(Owner); }
    // The kernel's copy, then the customer's fields.
    void CopyFrom(const tMessageForm& Source) override;

    std::int64_t Number = 0;
    tSimTime Arrived = 0;        // at the station
    tSimTime ServiceStarted = 0; // when a server took it
};

// Msg as a customer; raises EKarvel (TextNotCustomer + code) for any other class.
[[nodiscard]] TCustomer& AsCustomer(tMessageForm& Msg);
[[nodiscard]] const TCustomer& AsCustomer(const tMessageForm& Msg);

// Lets a customer arrive after every exponential gap: holds its start message for a gap,
// sends a clone of it to its manager, and holds it again.
class TArrivals : public tContinualAssistant {
public:
    TArrivals(std::int32_t Id, tAgent* Agent, double Rate);
    void ProcessMessage(tMessageForm*& Msg) override;

private:
    tExponential gaps;
    std::int64_t customers = 0;
};

// Serves one customer for an exponential time, as many at once as it is started for.
class TService : public tContinualAssistant {
public:
    TService(std::int32_t Id, tAgent* Agent, double Rate);
    void ProcessMessage(tMessageForm*& Msg) override;

private:
    tExponential durations;
};

// The source: starts the arrivals, sends each customer to be served, lets it go after.
class TSourceManager : public tManager {
public:
    TSourceManager(std::int32_t Id, tAgent* Agent) : tManager(Id, "", Agent) {}
    void ProcessMessage(tMessageForm*& Msg) override;

    TArrivals* Arrivals = nullptr;
};

class TStationManager;

// Told by the station of each change, after Busy and Waiting have changed; it reads and
// records, and changes nothing.
class TStationObserver {
public:
    virtual ~TStationObserver() = default;
    // A customer joined the queue.
    virtual void Queued(const TStationManager& Station) = 0;
    // A server took Customer, whose ServiceStarted is now.
    virtual void ServiceStarted(const TStationManager& Station, const TCustomer& Customer) = 0;
    // A service is over (before the server takes the next customer).
    virtual void ServiceEnded(const TStationManager& Station) = 0;
};

// The station: serves up to Servers customers at once and queues the others, first come
// first served.  Busy and Waiting are what an observer reads.
class TStationManager : public tManager {
public:
    // Raises EKarvel "Servers < 1" unless Servers is at least 1.
    TStationManager(std::int32_t Id, tAgent* Agent, std::int32_t Servers);
    void ProcessMessage(tMessageForm*& Msg) override;

    const std::int32_t Servers;
    std::int32_t Busy = 0;
    std::int32_t Waiting = 0; // customers in Queue
    tKVLList Queue;           // owns the waiting customers
    TService* Service = nullptr;
    TStationObserver* Observer = nullptr; // not owned; none costs one test per change

private:
    void startService(TCustomer& Customer);
};

// The whole model: the source agent (the boss) and the station agent under it.
class TQueueSimulation : public tSimulation {
public:
    explicit TQueueSimulation(const TQueueParameters& Parameters);

    TStationManager* Station;
};

// A duration drawn from Generator, in kernel time units; a draw beyond the clock's range
// raises EKarvel (kernel/Time.h).
[[nodiscard]] tSimTime DrawUnits(tRndm& Generator);
