#include "Queue.h"

#include "kernel/Time.h"
#include "persistence/Exceptions.h"
#include "random/Generator.h"

#include <cmath>
#include <string>

void TCustomer::CopyFrom(const tMessageForm& Source)
{
    const TCustomer& source = AsCustomer(Source);
    tMessageForm::CopyFrom(Source);
    Number = source.Number;
    Arrived = source.Arrived;
    ServiceStarted = source.ServiceStarted;
}

TCustomer& AsCustomer(tMessageForm& Msg)
{
    if (typeid(Msg) != typeid(TCustomer))
        throw EKarvel(std::string(TextNotCustomer) + std::to_string(Msg.Code));
    return static_cast<TCustomer&>(Msg);
}

const TCustomer& AsCustomer(const tMessageForm& Msg)
{
    return AsCustomer(const_cast<tMessageForm&>(Msg));
}

tSimTime DrawUnits(tRndm& Generator)
{
    return ToTimeUnits(Generator.Generate(), UnitsPerTime);
}

// ---- Assistants ---------------------------------------------------------------------

TArrivals::TArrivals(std::int32_t Id, tAgent* Agent, double Rate)
    : tContinualAssistant(Id, "", Agent), gaps(false, 1.0 / Rate)
{
    gaps.SetSeed(RandomBelow(SeedBound));
}

void TArrivals::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeStartAssistant: // started: wait for the first customer
        Msg->Code = CodeGap;
        Hold(Msg, DrawUnits(gaps));
        break;
    case CodeGap: { // the gap is over: a customer arrives; wait for the next one
        auto* customer = static_cast<TCustomer*>(AsCustomer(*Msg).Clone());
        customer->Code = CodeArrival;
        customer->Number = ++customers;
        Send(customer); // to the manager that started this assistant
        Hold(Msg, DrawUnits(gaps));
        break;
    }
    default:
        break;
    }
}

TService::TService(std::int32_t Id, tAgent* Agent, double Rate)
    : tContinualAssistant(Id, "", Agent), durations(false, 1.0 / Rate)
{
    durations.SetSeed(RandomBelow(SeedBound));
}

void TService::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeStartAssistant: // a server takes the customer
        Msg->Code = CodeServiceTime;
        Hold(Msg, DrawUnits(durations));
        break;
    case CodeServiceTime: // done: back to the station's manager, with code 65535
        Finish(Msg);
        break;
    default:
        break;
    }
}

// ---- Managers -----------------------------------------------------------------------

void TSourceManager::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeStart: // the arrivals keep this message for good, as their pattern
        Msg->Addressee = Arrivals;
        StartAssistant(Msg);
        break;
    case CodeArrival: // ask whoever serves CodeServe to serve the customer
        Msg->Code = CodeServe;
        Msg->Addressee = Simulation->YellowPages->ServingAgent(CodeServe);
        Request(Msg);
        break;
    case CodeServed: // the customer leaves
        delete Msg;
        break;
    default:
        break;
    }
}

TStationManager::TStationManager(std::int32_t Id, tAgent* Agent, std::int32_t Servers)
    : tManager(Id, "", Agent), Servers(Servers)
{
    if (Servers < 1)
        throw EKarvel("Servers < 1");
}

void TStationManager::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeServe: { // a customer arrives: a free server takes it, or it waits
        TCustomer& customer = AsCustomer(*Msg);
        customer.Arrived = Engine().Now;
        if (Busy < Servers) {
            startService(customer);
        } else {
            Queue.LastIn(&customer);
            ++Waiting;
            if (Observer)
                Observer->Queued(*this);
        }
        break;
    }
    case CodeAssistantFinished: { // a service is over: answer the request, serve the next
        --Busy;
        if (Observer)
            Observer->ServiceEnded(*this);
        Msg->Code = CodeServed;
        Response(Msg);
        if (tNode* next = Queue.FirstOut()) {
            --Waiting;
            startService(AsCustomer(*static_cast<tMessageForm*>(next)));
        }
        break;
    }
    default:
        break;
    }
}

void TStationManager::startService(TCustomer& Customer)
{
    ++Busy;
    Customer.ServiceStarted = Engine().Now;
    if (Observer)
        Observer->ServiceStarted(*this, Customer);
    Customer.Addressee = Service;
    StartAssistant(&Customer);
}

// ---- The simulation -----------------------------------------------------------------

TQueueSimulation::TQueueSimulation(const TQueueParameters& Parameters)
{
    // The simulation owns its agents; an agent owns its manager and its assistants.
    auto* source = new tAgent(IdSource, nullptr, this);
    auto* sourceManager = new TSourceManager(IdSource + 1, source);
    source->RegisterService(CodeStart);
    source->RegisterService(CodeServed); // the answer it expects
    sourceManager->Arrivals = new TArrivals(IdSource + 2, source, Parameters.ArrivalRate);

    auto* station = new tAgent(IdStation, source, this);
    Station = new TStationManager(IdStation + 1, station, Parameters.Servers);
    station->RegisterService(CodeServe);
    Station->Service = new TService(IdStation + 2, station, Parameters.ServiceRate);

    // The first message waits in the source manager's mailbox until the first Run.
    auto* start = new TCustomer(this);
    start->Code = CodeStart;
    start->Addressee = source;
    sourceManager->Send(start);
}
