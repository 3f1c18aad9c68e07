/*
 * Plays one leg of a locomotive's route as a timed delay. The manager passes a move request to the
 * movement process, which marks the locomotive as moving, holds the message for the leg time and
 * then finishes it, whereupon the manager answers the request. The requester must set Presun
 * beforehand, since it is only read here.
 */
#include "model/APresunov.h"

#include "model/Simulacia.h"

namespace {
constexpr double legLength = 200.0; // pixels on the depot picture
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
    : tContinualAssistant(Id, "", Agent), LegSeconds(Depot(*this).Scenario.LegS)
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
        // Presun 1 or 2 gives 200, 3 or 4 gives -200.
        const double distance = loko.Presun > 2 ? -legLength : legLength;
        // Recoded before the hold, so that the same message comes back into the CodeLegDone case
        // when the time is up.
        Msg->Code = CodeLegDone;
        Hold(Msg, SecondsToUnits(LegSeconds));
        // Also for an instant leg: the picture then moves the locomotive at once.
        Depot(*this).AnimBuffer.LastIn(
            new TAnimRecord(RecordLokoMove, LegSeconds, distance, &loko));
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
