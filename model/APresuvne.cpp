/*
 * Lends the single transfer table to one request at a time. The manager starts a fetch only when
 * the table is free and otherwise parks it; fetch and carry both run the shift process, which
 * holds the message for the travel time and finishes it back to the manager for the answer.
 * Manager and process share the table's Stav and Loko. Requests must come in the order fetch,
 * carry, release, since only a release frees the table.
 */
#include "model/APresuvne.h"

#include "model/Simulacia.h"

#include <cstdlib>

namespace {
constexpr float tableY = 340.0f; // pixels on the depot picture
} // namespace

TAgentPresuvne::TAgentPresuvne(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation)
    : tAgent(Id, Parent, Simulation)
{
    new TManazerPresuvne(Id + 1, this);
    RegisterService(CodeFetchTable);
    RegisterService(CodeCarryLoko);
    RegisterService(CodeReleaseTable);
    ProcesPosunu = new TProcesPosunPresuvne(Id + 2, this);
    Presuvna = std::make_unique<TPresuvna>(1);
    Presuvna->Y = tableY;
}

TManazerPresuvne::TManazerPresuvne(std::int32_t Id, TAgentPresuvne* Agent) : tManager(Id, "", Agent)
{
}

void TManazerPresuvne::ProcessMessage(tMessageForm*& Msg)
{
    handle(Msg);
    Depot(*this).OznamSpravu();
}

void TManazerPresuvne::handle(tMessageForm*& Msg)
{
    auto& agent = static_cast<TAgentPresuvne&>(*Agent);
    TPresuvna& table = *agent.Presuvna;
    switch (Msg->Code) {
    case CodeFetchTable:
        (void)AsSprava(*Msg); // only depot messages wait in Front
        if (table.Stav != StavPresuvne::Volna) {
            // Front now owns the request, so the caller's pointer is cleared through the
            // reference. Its code stays CodeFetchTable.
            Front.LastIn(Msg);
            Msg = nullptr;
            break;
        }
        table.Stav = StavPresuvne::Rezervovana;
        Msg->Addressee = agent.ProcesPosunu;
        StartAssistant(Msg);
        break;
    case CodeCarryLoko:
        // The table is already held for this locomotive: its state is not tested.
        table.Loko = AsSprava(*Msg).Loko;
        table.Stav = StavPresuvne::Obsadena;
        Msg->Addressee = agent.ProcesPosunu;
        StartAssistant(Msg);
        break;
    case CodeReleaseTable:
        table.Stav = StavPresuvne::Volna;
        // Cleared before a waiting fetch starts, or that fetch would be answered as a loaded
        // arrival.
        table.Loko = nullptr;
        delete Msg;
        Msg = nullptr;
        if (std::unique_ptr<TSprava> waiting{static_cast<TSprava*>(Front.FirstOut())}) {
            table.Stav = StavPresuvne::Rezervovana;
            waiting->Addressee = agent.ProcesPosunu;
            HandOff(std::move(waiting), [this](TSprava* w) { StartAssistant(w); });
        }
        break;
    case CodeAssistantFinished:
        // A carry sets Loko before its shift and a release clears it, so it tells the end of a
        // carry from the end of a fetch.
        Msg->Code = table.Loko ? CodeTableArrived : CodeTableReady;
        Response(Msg);
        break;
    default:
        break;
    }
}

TProcesPosunPresuvne::TProcesPosunPresuvne(std::int32_t Id, TAgentPresuvne* Agent)
    : tContinualAssistant(Id, "", Agent), ShiftSeconds(Depot(*this).Scenario.ShiftS)
{
}

void TProcesPosunPresuvne::ProcessMessage(tMessageForm*& Msg)
{
    TPresuvna& table = *static_cast<TAgentPresuvne&>(*Agent).Presuvna;
    switch (Msg->Code) {
    case CodeStartAssistant: {
        const std::int32_t target = AsSprava(*Msg).Pozicia;
        table.Stav = StavPresuvne::Pohyb;
        // Wide arithmetic: a stray target cannot overflow the distance.
        const std::int64_t positions = std::int64_t{table.Pozicia} - target;
        // From position 0 to target 3, positions is -3: at 10 s a position the hold lasts 30 s,
        // while the animation record keeps the sign for the direction.
        const double seconds = static_cast<double>(std::abs(positions)) * ShiftSeconds;
        Msg->Code = CodeTableArrived;
        Hold(Msg, SecondsToUnits(seconds));
        // Also for an instant shift: the picture then moves the table at once.
        if (positions != 0)
            Depot(*this).AnimBuffer.LastIn(
                new TAnimRecord(RecordTableMove, seconds, static_cast<double>(positions), nullptr));
        break;
    }
    case CodeTableArrived:
        // Pohyb replaced the earlier state, so it is rebuilt from the load. Neither result is
        // Volna, so new fetches keep queueing.
        table.Stav = table.Loko ? StavPresuvne::Obsadena : StavPresuvne::Rezervovana;
        table.Pozicia = AsSprava(*Msg).Pozicia;
        Finish(Msg);
        break;
    default:
        break;
    }
}
