#pragma once

// A small savable model, for the checkpoint tests and for model writers: a shop with a few
// servers (two as it stands).  Customers arrive at exponential gaps; one in ten, drawn from
// the shared generator, leaves at once; the others are served for a uniform time (or wait in
// the shop's queue), then pay at the cashier, whose till takes a fixed time, and leave.
// Departures are routed by code to the boss, who counts them.  Durations are whole multiples
// of 10 units, so many events share an instant.  What a shop is built from is ShopSettings,
// whose initialisers are the shop as it stands; an observer of the shop, if set, learns of
// every change of its servers and queue.
//
// Codes: 1 start, 2 arrival, 3 service wait, 4 payment request, 5 departure, 6 paid,
// 7 till wait.

#include "checkpoint/SavedSimulation.h"
#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "random/Distributions.h"
#include "random/Generator.h"

#include <cmath>
#include <memory>
#include <vector>

namespace shop {

constexpr std::int32_t Start = 1, Arrival = 2, ServiceWait = 3, Pay = 4, Departure = 5, Paid = 6,
                       TillWait = 7;

inline tSimTime units(double X)
{
    return std::max<tSimTime>(10, 10 * static_cast<tSimTime>(std::llround(X / 10.0)));
}

// What a shop is built from, in time units; its experiment tool binds its keys to these.
struct ShopSettings {
    double GapMean = 70.0;
    double ServiceLow = 50.0;
    double ServiceHigh = 150.0;
    std::int32_t Servers = 2;
    // Of every hundred customers, how many leave at once.
    std::int32_t LeavePercent = 10;
};

class Arrivals : public tContinualAssistant {
public:
    Arrivals(std::int32_t Id, tAgent* Agent, double GapMean)
        : tContinualAssistant(Id, "", Agent), Gaps(std::make_unique<tExponential>(false, GapMean))
    {
        Gaps->SetSeed(RandomBelow(99991));
    }
    explicit Arrivals(tKVLStream& Stream) : tContinualAssistant(Stream)
    {
        Stream.LoadOwned(Gaps, "Arrivals.Gaps", false);
        Stream.Load(NextCustomer);
    }
    void Store(tKVLStream& Stream) const override
    {
        tContinualAssistant::Store(Stream);
        Stream.SaveObject(Gaps.get());
        Stream.Save(NextCustomer);
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Msg->Code == CodeStartAssistant) {
            Msg->Code = Arrival;
            Hold(Msg, 0);
        } else if (Msg->Code == Arrival) {
            std::unique_ptr<tMessageForm> customer(Msg->Clone());
            customer->Param1 = ++NextCustomer;
            Send(customer.get()); // queued from here on, unless it raises
            (void)customer.release();
            // Now and then a second customer comes along at the same instant.
            if (Msg->Param2 == 0 && RandomBelow(4) == 0) {
                Msg->Param2 = 1;
                Hold(Msg, 0);
                if (StopAtPair && --StopAtPair == 0)
                    Simulation->Stop();
            } else {
                Msg->Param2 = 0;
                Hold(Msg, units(Gaps->Generate()));
            }
        }
    }

    // Set by a test: stop the run at this many more pairs of customers (the first's
    // arrival then waits in a mailbox, the second's in the immediate list).
    int StopAtPair = 0;

    std::unique_ptr<tExponential> Gaps;
    std::int32_t NextCustomer = 0;
};

class Service : public tContinualAssistant {
public:
    Service(std::int32_t Id, tAgent* Agent, double Low, double High)
        : tContinualAssistant(Id, "", Agent),
          Durations(std::make_unique<tUniform>(false, Low, High))
    {
        Durations->SetSeed(RandomBelow(77773));
    }
    explicit Service(tKVLStream& Stream) : tContinualAssistant(Stream)
    {
        Stream.LoadOwned(Durations, "Service.Durations", false);
    }
    void Store(tKVLStream& Stream) const override
    {
        tContinualAssistant::Store(Stream);
        Stream.SaveObject(Durations.get());
    }
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Msg->Code == CodeStartAssistant) {
            Msg->Code = ServiceWait;
            Hold(Msg, units(Durations->Generate()));
        } else if (Msg->Code == ServiceWait) {
            Finish(Msg);
        }
    }

    std::unique_ptr<tUniform> Durations;
};

class Shop;

// Told of each change of the shop's busy servers or queue, after it; it reads and records,
// and changes nothing.
class ShopObserver {
public:
    virtual ~ShopObserver() = default;
    virtual void Changed(const Shop& Shop) = 0;
};

class Shop : public tAgent {
public:
    using tAgent::tAgent;
    explicit Shop(tKVLStream& Stream) : tAgent(Stream)
    {
        Stream.Load(Servers);
        Stream.Load(LeavePercent);
        Stream.Load(LeftAtOnce);
        Stream.Load(Busy);
        Stream.LoadReference(ArrivalProcess, "Shop.ArrivalProcess");
        Stream.LoadReference(ServiceProcess, "Shop.ServiceProcess");
        Stream.LoadEmbedded(Queue, "Shop.Queue",
                            [&] { Queue.LoadItems(Stream, "Shop.Queue", MessageItems); });
    }
    void Store(tKVLStream& Stream) const override
    {
        tAgent::Store(Stream);
        Stream.Save(Servers);
        Stream.Save(LeavePercent);
        Stream.Save(LeftAtOnce);
        Stream.Save(Busy);
        Stream.SaveObject(ArrivalProcess);
        Stream.SaveObject(ServiceProcess);
        Stream.SaveEmbedded(Queue, "Shop.Queue");
    }

    void Tell() const
    {
        if (Observer)
            Observer->Changed(*this);
    }

    std::int32_t Servers = 2;
    std::int32_t LeavePercent = 10;
    std::int32_t LeftAtOnce = 0;
    std::int32_t Busy = 0;
    Arrivals* ArrivalProcess = nullptr;
    Service* ServiceProcess = nullptr;
    tKVLList Queue;
    ShopObserver* Observer = nullptr; // not owned, not saved: its owner sets it again
};

class Till : public tContinualAssistant {
public:
    using tContinualAssistant::tContinualAssistant;
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Msg->Code == CodeStartAssistant) {
            Msg->Code = TillWait;
            Hold(Msg, 30);
        } else if (Msg->Code == TillWait) {
            Finish(Msg);
        }
    }
};

class BossManager : public tManager {
public:
    BossManager(std::int32_t Id, tAgent* Agent) : tManager(Id, "", Agent) {}
    explicit BossManager(tKVLStream& Stream) : tManager(Stream) { Stream.Load(Departed); }
    void Store(tKVLStream& Stream) const override
    {
        tManager::Store(Stream);
        Stream.Save(Departed);
    }
    void ProcessMessage(tMessageForm*& Msg) override;

    std::int32_t Departed = 0;
};

class ShopManager : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*& Msg) override
    {
        auto& shop = static_cast<Shop&>(*Agent);
        switch (Msg->Code) {
        case Arrival:
            Msg->Param2 = RandomBelow(100);
            if (Msg->Param2 < shop.LeavePercent) {
                ++shop.LeftAtOnce;
                leave(Msg);
            } else if (shop.Busy < shop.Servers) {
                ++shop.Busy;
                Msg->Addressee = shop.ServiceProcess;
                StartAssistant(Msg);
            } else {
                shop.Queue.LastIn(Msg);
                Msg = nullptr;
            }
            shop.Tell();
            break;
        case CodeAssistantFinished:
            --shop.Busy;
            Msg->Code = Pay;
            Msg->Addressee = shop.Children.front();
            Request(Msg);
            if (auto* next = static_cast<tMessageForm*>(shop.Queue.FirstOut())) {
                ++shop.Busy;
                next->Addressee = shop.ServiceProcess;
                StartAssistant(next);
            }
            shop.Tell();
            break;
        case Paid:
            leave(Msg);
            break;
        default:
            break;
        }
    }
    void leave(tMessageForm* Msg)
    {
        Msg->Code = Departure;
        Msg->Addressee = nullptr;
        Send(Msg);
    }
};

class CashierManager : public tManager {
public:
    using tManager::tManager;
    void ProcessMessage(tMessageForm*& Msg) override
    {
        if (Msg->Code == Pay) {
            Msg->Addressee = static_cast<tSimComponent*>(Agent->Assistants.First());
            StartAssistant(Msg);
        } else if (Msg->Code == CodeAssistantFinished) {
            Msg->Code = Paid;
            Response(Msg);
        }
    }
};

class ShopSimulation : public tSimulation {
public:
    explicit ShopSimulation(const ShopSettings& Settings = {})
    {
        auto* boss = new tAgent(100, nullptr, this);
        Boss = new BossManager(101, boss);
        boss->RegisterService(Start);
        boss->RegisterService(Departure);
        TheShop = new Shop(200, boss, this);
        TheShop->Servers = Settings.Servers;
        TheShop->LeavePercent = Settings.LeavePercent;
        new ShopManager(201, "", TheShop);
        TheShop->RegisterService(Arrival);
        TheShop->RegisterService(Paid);
        TheShop->ArrivalProcess = new Arrivals(202, TheShop, Settings.GapMean);
        TheShop->ServiceProcess =
            new Service(203, TheShop, Settings.ServiceLow, Settings.ServiceHigh);
        auto* cashier = new tAgent(300, TheShop, this);
        new CashierManager(301, "", cashier);
        cashier->RegisterService(Pay);
        new Till(302, "", cashier);
        RegisterMessageForm(new tMessageForm(this));
        auto* start = new tMessageForm(this);
        start->Code = Start;
        start->Addressee = boss;
        Boss->Send(start);
    }
    explicit ShopSimulation(tKVLStream& Stream) : tSimulation(Stream)
    {
        Stream.LoadReference(Boss, "ShopSimulation.Boss");
        Stream.LoadReference(TheShop, "ShopSimulation.TheShop");
    }
    void Store(tKVLStream& Stream) const override
    {
        tSimulation::Store(Stream);
        Stream.SaveObject(Boss);
        Stream.SaveObject(TheShop);
    }
    void AfterLoad() override
    {
        if (!TheShop || TheShop->Simulation != this || !Boss || Boss->Simulation != this)
            throw EKarvel("ShopSimulation: shop or boss missing");
    }

    BossManager* Boss = nullptr;
    Shop* TheShop = nullptr;
};

inline void BossManager::ProcessMessage(tMessageForm*& Msg)
{
    auto& sim = static_cast<ShopSimulation&>(*Simulation);
    if (Msg->Code == Start) {
        Msg->Addressee = sim.TheShop->ArrivalProcess;
        StartAssistant(Msg);
    } else if (Msg->Code == Departure) {
        ++Departed;
        delete Msg;
        Msg = nullptr;
    }
}

inline void RegisterShopClasses()
{
    RegisterCheckpointClasses();
    ClassRegister.Insert(ClassRefOf<ShopSimulation, true>("ShopSimulation"));
    ClassRegister.Insert(ClassRefOf<Shop>("Shop"));
    ClassRegister.Insert(ClassRefOf<Arrivals>("Arrivals"));
    ClassRegister.Insert(ClassRefOf<Service>("Service"));
    ClassRegister.Insert(ClassRefOf<Till>("Till"));
    ClassRegister.Insert(ClassRefOf<BossManager>("BossManager"));
    ClassRegister.Insert(ClassRefOf<ShopManager>("ShopManager"));
    ClassRegister.Insert(ClassRefOf<CashierManager>("CashierManager"));
}

} // namespace shop
