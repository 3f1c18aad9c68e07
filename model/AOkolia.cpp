#include "model/AOkolia.h"

#include "model/AModelu.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

namespace {
constexpr std::int32_t arrivalSeedBound = 7654321;
} // namespace

TAgentOkolia::TAgentOkolia(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation)
    : tAgent(Id, Parent, Simulation)
{
    new TManazerOkolia(Id + 1, this);
    RegisterService(CodeStartArrivals);
    RegisterService(CodeArrival);
    RegisterService(CodeDeparture);
    PlanovacPrichodov = new TPlanovacPrichodov(Id + 2, this);
}

TManazerOkolia::TManazerOkolia(std::int32_t Id, TAgentOkolia* Agent) : tManager(Id, "", Agent) {}

void TManazerOkolia::ProcessMessage(tMessageForm*& Msg)
{
    TSimulaciaOpravovne& depot = Depot(*this);
    auto& agent = static_cast<TAgentOkolia&>(*Agent);
    switch (Msg->Code) {
    case CodeStartArrivals:
        Msg->Addressee = agent.PlanovacPrichodov;
        StartAssistant(Msg);
        break;
    case CodeArrival: {
        TSprava& sprava = AsSprava(*Msg);
        // Wraps instead of overflowing in a run of billions of arrivals.
        PocetPrichodov = static_cast<std::int32_t>(static_cast<std::uint32_t>(PocetPrichodov) + 1u);
        auto* loko = new TLoko(PocetPrichodov);
        loko->Stav = StavLoko::NaVstupe;
        agent.ZoznamLoko.LastIn(loko);
        sprava.Loko = loko;
        sprava.Addressee = depot.AgentModelu;
        sprava.Code = CodeNewLoko;
        Send(Msg);
        depot.AnimBuffer.LastIn(new TAnimRecord(RecordLokoArrives, 0.0, 0.0, loko));
        depot.ReportMilestone(Milestone::Arrived, *loko);
        break;
    }
    case CodeDeparture: {
        TLoko* loko = AsSprava(*Msg).Loko;
        // A locomotive that is not (or no longer) ours is neither drawn out nor destroyed;
        // its fields are not read, since it may not exist.  The walk is over the
        // locomotives present, a handful at a time.
        tBase* present = agent.ZoznamLoko.First();
        while (present && static_cast<TLoko*>(present) != loko)
            present = present->NextItem();
        if (present) {
            depot.AnimBuffer.LastIn(new TAnimRecord(RecordLokoLeaves, 0.0, 0.0, loko->Tvar));
            depot.ReportMilestone(Milestone::Departed, *loko);
            delete loko; // leaves ZoznamLoko
        }
        delete Msg;
        Msg = nullptr;
        break;
    }
    default:
        break;
    }
}

TPlanovacPrichodov::TPlanovacPrichodov(std::int32_t Id, TAgentOkolia* Agent)
    : tContinualAssistant(Id, "", Agent), Rozdelenie(MakeGenerator(Depot(*this).Scenario.Arrivals))
{
    Rozdelenie->SetSeed(RandomBelow(arrivalSeedBound));
}

void TPlanovacPrichodov::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeStartAssistant:
        // A zero hold goes through the immediate list: the first locomotive arrives at 0.
        Msg->Code = CodeArrival;
        Hold(Msg, 0);
        break;
    case CodeArrival:
        // The clone carries a copy of the return stack, so the environment manager stays
        // on this message for the next arrival.
        SendOwned(*this, CloneSpravu(AsSprava(*Msg)));
        Hold(Msg, SecondsToUnits(DrawSeconds(*Rozdelenie, CutDraws)));
        break;
    default:
        break;
    }
}
