/*
 * Shares the scenario's service pits among locomotives and times the work done in them. The agent
 * owns the pits and the queue of requests, its manager decides every pit change, and the two
 * assistants only let time pass. A locomotive's message asks for a pit, comes back for service,
 * passes through preparation and then repair, and is answered. The pit stays taken after that
 * answer until a separate release message arrives.
 */
#include "model/AJam.h"

#include "model/Simulacia.h"
#include "random/Generator.h"

namespace {
constexpr std::int32_t repairSeedBound = 1234567;
} // namespace

// Takes four Ids in a row, from Id for the agent to Id + 3 for the preparation, so the next
// component must start at Id + 4 or later.
TAgentServisnychJam::TAgentServisnychJam(std::int32_t Id, tAgent* Parent,
                                         TSimulaciaOpravovne* Simulation)
    : tAgent(Id, Parent, Simulation)
{
    new TManazerServisnychJam(Id + 1, this);
    RegisterService(CodeAssignPit);
    RegisterService(CodeServiceLoko);
    RegisterService(CodeReleasePit);
    ProcesOpravy = new TProcesOpravy(Id + 2, this);
    ProcesPripravy = new TProcesPripravy(Id + 3, this);
    const std::int32_t pitCount = Depot(*this).Scenario.PitCount;
    Jamy.reserve(static_cast<std::size_t>(pitCount));
    for (std::int32_t i = 0; i < pitCount; ++i)
        Jamy.push_back(std::make_unique<tServisnaJama>(i));
}

TAgentServisnychJam::~TAgentServisnychJam()
{
    Jamy.clear();
    Cakajuce.Clear();
}

void TAgentServisnychJam::Zarad(TSprava* Request)
{
    Cakajuce.LastIn(Request);
    ++waitingCount;
}

// On an empty queue FirstOut gives null and the counter stays as it is, so it cannot go below
// zero.
std::unique_ptr<TSprava> TAgentServisnychJam::VyberNajstarsiu() noexcept
{
    std::unique_ptr<TSprava> oldest{static_cast<TSprava*>(Cakajuce.FirstOut())};
    if (oldest)
        --waitingCount;
    return oldest;
}

TManazerServisnychJam::TManazerServisnychJam(std::int32_t Id, TAgentServisnychJam* Agent)
    : tManager(Id, "", Agent)
{
    Simulation->RegisterAddress(this, "ManagerServisnychJam", Id);
}

void TManazerServisnychJam::ProcessMessage(tMessageForm*& Msg)
{
    // Msg may be null or already passed on after this call, so nothing below reads it.
    handle(Msg);
    Depot(*this).OznamSpravu();
}

void TManazerServisnychJam::handle(tMessageForm*& Msg)
{
    auto& agent = static_cast<TAgentServisnychJam&>(*Agent);
    switch (Msg->Code) {
    case CodeAssignPit: {
        TSprava& sprava = AsSprava(*Msg);
        TLoko& loko = LokoOf(sprava); // checked before the request may wait
        for (auto& jama : agent.Jamy) {
            if (jama->Stav != StavJamy::Volna)
                continue;
            // Reserving at once keeps a second request from getting the same pit before this
            // locomotive's CodeServiceLoko arrives.
            jama->Stav = StavJamy::Rezervovana;
            sprava.Jama = jama.get();
            loko.Jama = jama.get();
            sprava.Code = CodePitAssigned;
            Response(Msg);
            return;
        }
        agent.Zarad(&sprava);
        Msg = nullptr;
        break;
    }
    case CodeServiceLoko: {
        TSprava& sprava = AsSprava(*Msg);
        tServisnaJama& jama = JamaOf(sprava);
        jama.Stav = StavJamy::Obsadena;
        jama.Loko = sprava.Loko;
        sprava.Addressee = agent.ProcesPripravy;
        StartAssistant(Msg);
        break;
    }
    case CodeReleasePit: {
        tServisnaJama& jama = JamaOf(AsSprava(*Msg));
        jama.Stav = StavJamy::Volna;
        jama.Loko = nullptr;
        // Only checked depot messages with a locomotive wait in the queue.
        if (std::unique_ptr<TSprava> waiting = agent.VyberNajstarsiu()) {
            // The pit turns from free to reserved within one message, so a newer request cannot
            // overtake the queue. With four pits taken and requests A and B waiting, releasing pit
            // 2 gives it to A, and B waits on.
            jama.Stav = StavJamy::Rezervovana;
            waiting->Jama = &jama;
            waiting->Loko->Jama = &jama;
            waiting->Code = CodePitAssigned;
            // The repair shop's address has stayed on top of its stack while it waited.
            HandOff(std::move(waiting), [this](TSprava* w) { Response(w); });
        }
        delete Msg;
        Msg = nullptr;
        break;
    }
    case CodeAssistantFinished:
        // Both assistants report with the same code, so the sender tells which stage has ended.
        if (Msg->Sender == agent.ProcesPripravy) {
            Msg->Addressee = agent.ProcesOpravy;
            StartAssistant(Msg);
        } else if (Msg->Sender == agent.ProcesOpravy) {
            Msg->Code = CodeServiceDone;
            Response(Msg);
        }
        break;
    default:
        break;
    }
}

TProcesOpravy::TProcesOpravy(std::int32_t Id, TAgentServisnychJam* Agent)
    : tContinualAssistant(Id, "", Agent)
{
    Simulation->RegisterAddress(this, "ProcesOpravy", Id);
    Rozdelenie = MakeGenerator(Depot(*this).Scenario.Repair);
    Rozdelenie->SetSeed(RandomBelow(repairSeedBound));
}

void TProcesOpravy::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeStartAssistant:
        // The message is its own timer: returning with CodeStartAssistant, it would start another
        // hold instead of finishing.
        Msg->Code = CodeServiceDone;
        Hold(Msg, SecondsToUnits(DrawSeconds(*Rozdelenie, CutDraws)));
        break;
    case CodeServiceDone:
        Finish(Msg);
        break;
    default:
        break;
    }
}

TProcesPripravy::TProcesPripravy(std::int32_t Id, TAgentServisnychJam* Agent)
    : tContinualAssistant(Id, "", Agent),
      PreparationUnits(SecondsToUnits(Depot(*this).Scenario.PreparationS))
{
    Simulation->RegisterAddress(this, "ProcesPripravy", Id);
}

void TProcesPripravy::ProcessMessage(tMessageForm*& Msg)
{
    switch (Msg->Code) {
    case CodeStartAssistant:
        Msg->Code = CodePreparationWait;
        Hold(Msg, PreparationUnits);
        break;
    case CodePreparationWait:
        Finish(Msg);
        break;
    default:
        break;
    }
}
