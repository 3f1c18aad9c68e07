#include "model/APresunov.h"

#include "model/Simulacia.h"

namespace {
constexpr double legLength = 200.0; // pixels on the depot picture
constexpr double legSpeed = 5.0;    // pixels per simulated second
} // namespace

TAgentPresunov::TAgentPresunov(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation)
    : tAgent(Id, Parent, Simulation)
{
    new TManazerPresunov(Id + 1, this);
    RegisterService(CodeMoveLoko);
    ProcesPohybu = new TProcesPohybu(Id + 2, this);
}

TManazerPresunov::TManazerPresunov(std::int32_t Id, TAgentPresunov* Agent) : tManager(Id, "", Agent)
{
}

void TManazerPresunov::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeMoveLoko:
        Msg->Addressee = static_cast<TAgentPresunov&>(*Agent).ProcesPohybu;
        StartAssistant(Msg);
        break;
    case CodeAssistantFinished:
        Msg->Code = CodeLegDone;
        Response(Msg);
        break;
    default:
        break;
    }
}

TProcesPohybu::TProcesPohybu(std::int32_t Id, TAgentPresunov* Agent)
    : tContinualAssistant(Id, "", Agent)
{
}

void TProcesPohybu::ProcessMessage(tMessageForm*& Msg)
{
    handle(Msg);
    Depot(*this).OznamSpravu();
}

void TProcesPohybu::handle(tMessageForm* Msg)
{
    switch (Msg->Code) {
    case CodeStartAssistant: {
        TLoko& loko = LokoOf(AsSprava(*Msg));
        loko.VPohybe = true;
        double distance = legLength;
        const double duration = distance / legSpeed; // taken before the sign changes
        if (loko.Presun > 2)
            distance = -distance;
        Msg->Code = CodeLegDone;
        Hold(Msg, SecondsToUnits(duration));
        if (duration != 0.0)
            Depot(*this).AnimBuffer.LastIn(
                new TAnimRecord(RecordLokoMove, duration, distance, &loko));
        break;
    }
    case CodeLegDone:
        LokoOf(AsSprava(*Msg)).VPohybe = false;
        Finish(Msg);
        break;
    default:
        break;
    }
}
