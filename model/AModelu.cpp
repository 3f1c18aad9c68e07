#include "model/AModelu.h"

#include "model/AOkolia.h"
#include "model/Simulacia.h"

TAgentModelu::TAgentModelu(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation)
    : tAgent(Id, Parent, Simulation)
{
    new TManazerModelu(Id + 1, this);
    RegisterService(CodeStartModel);
    RegisterService(CodeNewLoko);
    RegisterService(CodeLokoOut);
}

TManazerModelu::TManazerModelu(std::int32_t Id, TAgentModelu* Agent) : tManager(Id, "", Agent) {}

void TManazerModelu::ProcessMessage(tMessageForm*& Msg)
{
    TSimulaciaOpravovne& depot = Depot(*this);
    switch (Msg->Code) {
    case CodeStartModel:
        // This message becomes the arrival scheduler's timer for the whole run.
        Msg->Addressee = depot.AgentOkolia;
        Msg->Code = CodeStartArrivals;
        Send(Msg);
        break;
    case CodeNewLoko:
        Msg->Code = CodeRepairLoko;
        Msg->Addressee = depot.YellowPages->ServingAgent(CodeRepairLoko);
        // Our return address stays at the bottom of the stack until the answer 1014.
        Request(Msg);
        break;
    case CodeLokoOut:
        Msg->Addressee = nullptr;
        Msg->Code = CodeDeparture;
        Send(Msg);
        break;
    default:
        break;
    }
}
