#include "model/Persistent.h"

#include "checkpoint/Structure.h"
#include "kernel/Persistent.h"
#include "kernel/Waiting.h"
#include "model/AJam.h"
#include "model/AModelu.h"
#include "model/AOkolia.h"
#include "model/AOpravovne.h"
#include "model/APresunov.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"
#include "petri/Components.h"
#include "random/Streams.h"

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace {

template <class T>
tNode* castItem(tDummy* Object)
{
    return dynamic_cast<T*>(Object);
}

// The lists below only ever destroy their items, so a plain node holds a place well.
tNode* newStandIn()
{
    return new tNode;
}

const tItemClass lokoItems{typeid(TLoko), &castItem<TLoko>, &newStandIn};
const tItemClass spravaItems{typeid(TSprava), &castItem<TSprava>, &newStandIn};

// A count loaded as What: from 0 to 2^53, as a run's counts are.
void requireCount(std::int64_t Count, const char* What)
{
    if (Count < 0 || Count > (std::int64_t{1} << 53))
        throw EKarvel(std::string(What) + ": a count of " + std::to_string(Count));
}

} // namespace

// ---- entities and the message --------------------------------------------------------

TMobilnaEntita::TMobilnaEntita(tKVLStream& Stream) : tEntity(Stream)
{
    Stream.Load(X);
    Stream.Load(Y);
}

void TMobilnaEntita::Store(tKVLStream& Stream) const
{
    tEntity::Store(Stream);
    Stream.Save(X);
    Stream.Save(Y);
}

TLoko::TLoko(tKVLStream& Stream) : TMobilnaEntita(Stream)
{
    Stream.Load(VPohybe);
    Stream.LoadReference(Jama, "TLoko.Jama");
    Stream.Load(Stav);
    Stream.Load(Presun);
}

void TLoko::Store(tKVLStream& Stream) const
{
    TMobilnaEntita::Store(Stream);
    Stream.Save(VPohybe);
    Stream.SaveObject(Jama);
    Stream.Save(Stav);
    Stream.Save(Presun);
}

TPresuvna::TPresuvna(tKVLStream& Stream) : TMobilnaEntita(Stream)
{
    Stream.LoadReference(Loko, "TPresuvna.Loko");
    Stream.Load(Stav);
    Stream.Load(Pozicia);
}

void TPresuvna::Store(tKVLStream& Stream) const
{
    TMobilnaEntita::Store(Stream);
    Stream.SaveObject(Loko);
    Stream.Save(Stav);
    Stream.Save(Pozicia);
}

tServisnaJama::tServisnaJama(tKVLStream& Stream) : tEntity(Stream)
{
    Stream.LoadReference(Loko, "tServisnaJama.Loko");
    Stream.Load(Stav);
}

void tServisnaJama::Store(tKVLStream& Stream) const
{
    tEntity::Store(Stream);
    Stream.SaveObject(Loko);
    Stream.Save(Stav);
}

TSprava::TSprava(tKVLStream& Stream) : tMessageForm(Stream)
{
    Stream.LoadReference(Loko, "TSprava.Loko");
    Stream.LoadReference(Jama, "TSprava.Jama");
    Stream.Load(Pozicia);
}

void TSprava::Store(tKVLStream& Stream) const
{
    tMessageForm::Store(Stream);
    Stream.SaveObject(Loko);
    Stream.SaveObject(Jama);
    Stream.Save(Pozicia);
}

// ---- agents, managers, assistants -----------------------------------------------------

TAgentOkolia::TAgentOkolia(tKVLStream& Stream) : tAgent(Stream)
{
    Stream.LoadReference(PlanovacPrichodov, "TAgentOkolia.PlanovacPrichodov");
    Stream.LoadEmbedded(ZoznamLoko, "TAgentOkolia.ZoznamLoko", [&] {
        ZoznamLoko.LoadItems(Stream, "TAgentOkolia.ZoznamLoko", lokoItems);
    });
}

void TAgentOkolia::Store(tKVLStream& Stream) const
{
    tAgent::Store(Stream);
    Stream.SaveObject(PlanovacPrichodov);
    Stream.SaveEmbedded(ZoznamLoko, "TAgentOkolia.ZoznamLoko");
}

TManazerOkolia::TManazerOkolia(tKVLStream& Stream) : tManager(Stream)
{
    Stream.Load(PocetPrichodov);
}

void TManazerOkolia::Store(tKVLStream& Stream) const
{
    tManager::Store(Stream);
    Stream.Save(PocetPrichodov);
}

TPlanovacPrichodov::TPlanovacPrichodov(tKVLStream& Stream) : tContinualAssistant(Stream)
{
    Stream.LoadOwned(Rozdelenie, "TPlanovacPrichodov.Rozdelenie", false);
    Stream.Load(CutDraws);
    requireCount(CutDraws, "TPlanovacPrichodov.CutDraws");
}

void TPlanovacPrichodov::Store(tKVLStream& Stream) const
{
    tContinualAssistant::Store(Stream);
    Stream.SaveObject(Rozdelenie.get());
    Stream.Save(CutDraws);
}

TAgentPresunov::TAgentPresunov(tKVLStream& Stream) : tAgent(Stream)
{
    Stream.LoadReference(ProcesPohybu, "TAgentPresunov.ProcesPohybu");
}

void TAgentPresunov::Store(tKVLStream& Stream) const
{
    tAgent::Store(Stream);
    Stream.SaveObject(ProcesPohybu);
}

TProcesPohybu::TProcesPohybu(tKVLStream& Stream) : tContinualAssistant(Stream), LegSeconds(0.0)
{
    Stream.Load(LegSeconds);
}

void TProcesPohybu::Store(tKVLStream& Stream) const
{
    tContinualAssistant::Store(Stream);
    Stream.Save(LegSeconds);
}

TAgentServisnychJam::TAgentServisnychJam(tKVLStream& Stream) : tAgent(Stream)
{
    std::uint32_t count;
    Stream.Load(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t at = Jamy.size();
        Jamy.emplace_back();
        Stream.LoadOwned<tServisnaJama>("TAgentServisnychJam.Jamy", false,
                                        [this, at](tServisnaJama* pit) { Jamy[at].reset(pit); });
    }
    Stream.LoadReference(ProcesOpravy, "TAgentServisnychJam.ProcesOpravy");
    Stream.LoadReference(ProcesPripravy, "TAgentServisnychJam.ProcesPripravy");
    Stream.LoadEmbedded(Cakajuce, "TAgentServisnychJam.Cakajuce", [&] {
        Cakajuce.LoadItems(Stream, "TAgentServisnychJam.Cakajuce", spravaItems);
    });
    for (const tBase* waiting = Cakajuce.First(); waiting; waiting = waiting->NextItem())
        ++waitingCount;
}

void TAgentServisnychJam::Store(tKVLStream& Stream) const
{
    tAgent::Store(Stream);
    Stream.Save(static_cast<std::uint32_t>(Jamy.size()));
    for (const auto& pit : Jamy)
        Stream.SaveObject(pit.get());
    Stream.SaveObject(ProcesOpravy);
    Stream.SaveObject(ProcesPripravy);
    Stream.SaveEmbedded(Cakajuce, "TAgentServisnychJam.Cakajuce");
}

TProcesOpravy::TProcesOpravy(tKVLStream& Stream) : tContinualAssistant(Stream)
{
    Stream.LoadOwned(Rozdelenie, "TProcesOpravy.Rozdelenie", false);
    Stream.Load(CutDraws);
    requireCount(CutDraws, "TProcesOpravy.CutDraws");
}

void TProcesOpravy::Store(tKVLStream& Stream) const
{
    tContinualAssistant::Store(Stream);
    Stream.SaveObject(Rozdelenie.get());
    Stream.Save(CutDraws);
}

TProcesPripravy::TProcesPripravy(tKVLStream& Stream)
    : tContinualAssistant(Stream), PreparationUnits(0)
{
    Stream.Load(PreparationUnits);
}

void TProcesPripravy::Store(tKVLStream& Stream) const
{
    tContinualAssistant::Store(Stream);
    Stream.Save(PreparationUnits);
}

TAgentPresuvne::TAgentPresuvne(tKVLStream& Stream) : tAgent(Stream)
{
    Stream.LoadOwned(Presuvna, "TAgentPresuvne.Presuvna", false);
    Stream.LoadReference(ProcesPosunu, "TAgentPresuvne.ProcesPosunu");
}

void TAgentPresuvne::Store(tKVLStream& Stream) const
{
    tAgent::Store(Stream);
    Stream.SaveObject(Presuvna.get());
    Stream.SaveObject(ProcesPosunu);
}

TManazerPresuvne::TManazerPresuvne(tKVLStream& Stream) : tManager(Stream)
{
    Stream.LoadEmbedded(Front, "TManazerPresuvne.Front",
                        [&] { Front.LoadItems(Stream, "TManazerPresuvne.Front", spravaItems); });
}

void TManazerPresuvne::Store(tKVLStream& Stream) const
{
    tManager::Store(Stream);
    Stream.SaveEmbedded(Front, "TManazerPresuvne.Front");
}

TProcesPosunPresuvne::TProcesPosunPresuvne(tKVLStream& Stream)
    : tContinualAssistant(Stream), ShiftSeconds(0.0)
{
    Stream.Load(ShiftSeconds);
}

void TProcesPosunPresuvne::Store(tKVLStream& Stream) const
{
    tContinualAssistant::Store(Stream);
    Stream.Save(ShiftSeconds);
}

// ---- the simulation ------------------------------------------------------------------

TSimulaciaOpravovne::TSimulaciaOpravovne(tKVLStream& Stream) : tSimulation(Stream)
{
    Stream.LoadReference(AgentModelu, "TSimulaciaOpravovne.AgentModelu");
    Stream.LoadReference(AgentOkolia, "TSimulaciaOpravovne.AgentOkolia");
    Stream.LoadReference(AgentPresunov, "TSimulaciaOpravovne.AgentPresunov");
    Stream.LoadReference(AgentServisnychJam, "TSimulaciaOpravovne.AgentServisnychJam");
    Stream.LoadReference(AgentPresuvne, "TSimulaciaOpravovne.AgentPresuvne");
    Stream.LoadReference(AgentOpravovne, "TSimulaciaOpravovne.AgentOpravovne");
}

void TSimulaciaOpravovne::Store(tKVLStream& Stream) const
{
    tSimulation::Store(Stream);
    Stream.SaveObject(AgentModelu);
    Stream.SaveObject(AgentOkolia);
    Stream.SaveObject(AgentPresunov);
    Stream.SaveObject(AgentServisnychJam);
    Stream.SaveObject(AgentPresuvne);
    Stream.SaveObject(AgentOpravovne);
}

namespace {

constexpr std::string_view savedDepot = "Saved depot: ";

[[noreturn]] void refuse(const std::string& Cause)
{
    throw EKarvel(std::string(savedDepot) + Cause);
}

template <class Manager>
void requireComponents(const tAgent* Agent, const char* Name,
                       std::initializer_list<const tDummy*> Assistants)
{
    RequireComponents(*Agent, typeid(Manager), Assistants, std::string(savedDepot) + Name);
}

// What a generator keeps beside its stored form (its running seed and parameters).
std::string stateOf(const tRndm& Generator)
{
    std::stringbuf bytes(std::ios_base::out);
    tKVLStream stream;
    stream.OpenForSaving(bytes);
    Generator.StoreState(stream);
    stream.Close();
    return std::move(bytes).str();
}

// Whether Loaded is the generator Distribution makes, at Loaded's place in its sequence.
bool drawsFrom(const tRndm* Loaded, const DurationDistribution& Distribution)
{
    if (!Loaded)
        return false;
    // Made apart from the run's streams, whose next one it must not take.
    const tStreamScope apart(tStreamKind::Standard, 0, 0);
    const std::unique_ptr<tRndm> made = MakeGenerator(Distribution);
    made->StartSeed = Loaded->StartSeed;
    made->Seed = Loaded->Seed;
    return typeid(*made) == typeid(*Loaded) && stateOf(*made) == stateOf(*Loaded);
}

} // namespace

void TSimulaciaOpravovne::AfterLoad()
{
    tSimulation::AfterLoad();
    // The tree: the boss with the environment and the repair shop, and the repair shop's
    // three children, in the order the constructor builds them.
    RequireAgents(*this,
                  {{AgentModelu, nullptr},
                   {AgentOkolia, AgentModelu},
                   {AgentOpravovne, AgentModelu},
                   {AgentPresunov, AgentOpravovne},
                   {AgentServisnychJam, AgentOpravovne},
                   {AgentPresuvne, AgentOpravovne}},
                  std::string(savedDepot) + "its agents are not the depot's six");
    requireComponents<TManazerModelu>(AgentModelu, "the boss agent", {});
    requireComponents<TManazerOkolia>(AgentOkolia, "the environment agent",
                                      {AgentOkolia->PlanovacPrichodov});
    // The repair shop's manager says what drives it.
    Scenario.RepairShop =
        AgentOpravovne->Manager && typeid(*AgentOpravovne->Manager) == typeid(TManazerOpravovneSiet)
            ? RepairShopBehaviour::Net
            : RepairShopBehaviour::Code;
    if (Scenario.RepairShop == RepairShopBehaviour::Net)
        requireComponents<TManazerOpravovneSiet>(AgentOpravovne, "the repair shop agent", {});
    else
        requireComponents<TManazerOpravovne>(AgentOpravovne, "the repair shop agent", {});
    requireComponents<TManazerPresunov>(AgentPresunov, "the moves agent",
                                        {AgentPresunov->ProcesPohybu});
    requireComponents<TManazerServisnychJam>(
        AgentServisnychJam, "the pits agent",
        {AgentServisnychJam->ProcesOpravy, AgentServisnychJam->ProcesPripravy});
    requireComponents<TManazerPresuvne>(AgentPresuvne, "the transfer table agent",
                                        {AgentPresuvne->ProcesPosunu});
    if (!AgentPresuvne->Presuvna)
        refuse("it has no transfer table");

    const auto& jamy = AgentServisnychJam->Jamy;
    if (jamy.size() < static_cast<std::size_t>(MinPits) ||
        jamy.size() > static_cast<std::size_t>(MaxPits))
        refuse("it has " + std::to_string(jamy.size()) + " pits");
    Scenario.PitCount = static_cast<std::int32_t>(jamy.size());
    for (std::size_t i = 0; i < jamy.size(); ++i)
        if (!jamy[i] || jamy[i]->Id != static_cast<std::int32_t>(i))
            refuse("pit " + std::to_string(i + 1) + " is not numbered " + std::to_string(i));

    // A locomotive goes through the depot with one message.  Only the release of its pit
    // carries it beside that message, from the handler that sends the locomotive on to the
    // transfer table (1010) until the pits manager, earlier in the same mailbox pass,
    // handles the release.  Any other second carrier would refer to the locomotive after
    // its departure destroyed it.
    const tKVLList& pitMail = AgentServisnychJam->Manager->Mailbox;
    const tKVLList& tableMail = AgentPresuvne->Manager->Mailbox;
    const tKVLList& front = static_cast<TManazerPresuvne&>(*AgentPresuvne->Manager).Front;
    struct tCarriers {
        int Main = 0;
        bool Released = false;
        bool MainCarried = false; // the main message is a 1010 waiting for the table
    };
    std::unordered_map<const TLoko*, tCarriers> carriers;
    auto carry = [&](const tMessageForm& Msg, const tDummy& Where) {
        const auto* sprava = dynamic_cast<const TSprava*>(&Msg);
        if (!sprava)
            return;
        if (&Where == &AgentServisnychJam->Cakajuce && !sprava->Loko)
            refuse("a request waiting for a pit has no locomotive");
        if (!sprava->Loko)
            return;
        tCarriers& c = carriers[sprava->Loko];
        if (Msg.Code == CodeReleasePit && &Where == &pitMail) {
            c.Released = true;
        } else {
            ++c.Main;
            c.MainCarried = Msg.Code == CodeCarryLoko && &Where == &tableMail;
        }
    };
    ForEachWaitingMessage(*this, carry);
    for (const tKVLList* list :
         {static_cast<const tKVLList*>(&AgentServisnychJam->Cakajuce), &front})
        for (const tBase* m = list->First(); m; m = m->NextItem())
            carry(*static_cast<const tMessageForm*>(m), *list);
    for (const auto& [loko, c] : carriers)
        if (c.Main > 1 || (c.Released && c.Main == 1 && !c.MainCarried))
            refuse("locomotive " + std::to_string(loko->Id) + " travels with two messages");
}

void RequireBuiltFrom(const TSimulaciaOpravovne& Depot, const DepotScenario& Scenario)
{
    const DepotScenario& built = Depot.Scenario;
    if (built.PitCount != Scenario.PitCount || built.RepairShop != Scenario.RepairShop ||
        Depot.AgentPresunov->ProcesPohybu->LegSeconds != Scenario.LegS ||
        Depot.AgentPresuvne->ProcesPosunu->ShiftSeconds != Scenario.ShiftS ||
        Depot.AgentServisnychJam->ProcesPripravy->PreparationUnits !=
            SecondsToUnits(Scenario.PreparationS))
        throw EKarvel("the checkpoint's depot was built from another scenario than it names");
    if (!drawsFrom(Depot.AgentOkolia->PlanovacPrichodov->Rozdelenie.get(), Scenario.Arrivals) ||
        !drawsFrom(Depot.AgentServisnychJam->ProcesOpravy->Rozdelenie.get(), Scenario.Repair))
        throw EKarvel("the checkpoint's generators do not draw what its scenario says");
}

// ---- registration -------------------------------------------------------------------

void RegisterDepotClasses()
{
    RegisterNetComponentClasses(); // a depot whose repair shop runs a net holds one
    // Components' destructors still reach their simulation.
    ClassRegister.Insert(ClassRefOf<TSimulaciaOpravovne, true>("TSimulaciaOpravovne"));
    ClassRegister.Insert(ClassRefOf<TAgentModelu>("TAgentModelu"));
    ClassRegister.Insert(ClassRefOf<TManazerModelu>("TManazerModelu"));
    ClassRegister.Insert(ClassRefOf<TAgentOkolia>("TAgentOkolia"));
    ClassRegister.Insert(ClassRefOf<TManazerOkolia>("TManazerOkolia"));
    ClassRegister.Insert(ClassRefOf<TPlanovacPrichodov>("TPlanovacPrichodov"));
    ClassRegister.Insert(ClassRefOf<TAgentOpravovne>("TAgentOpravovne"));
    ClassRegister.Insert(ClassRefOf<TManazerOpravovne>("TManazerOpravovne"));
    ClassRegister.Insert(ClassRefOf<TManazerOpravovneSiet>("TManazerOpravovneSiet"));
    ClassRegister.Insert(ClassRefOf<TAgentPresunov>("TAgentPresunov"));
    ClassRegister.Insert(ClassRefOf<TManazerPresunov>("TManazerPresunov"));
    ClassRegister.Insert(ClassRefOf<TProcesPohybu>("TProcesPohybu"));
    ClassRegister.Insert(ClassRefOf<TAgentServisnychJam>("TAgentServisnychJam"));
    ClassRegister.Insert(ClassRefOf<TManazerServisnychJam>("TManazerServisnychJam"));
    ClassRegister.Insert(ClassRefOf<TProcesOpravy>("TProcesOpravy"));
    ClassRegister.Insert(ClassRefOf<TProcesPripravy>("TProcesPripravy"));
    ClassRegister.Insert(ClassRefOf<TAgentPresuvne>("TAgentPresuvne"));
    ClassRegister.Insert(ClassRefOf<TManazerPresuvne>("TManazerPresuvne"));
    ClassRegister.Insert(ClassRefOf<TProcesPosunPresuvne>("TProcesPosunPresuvne"));
    ClassRegister.Insert(ClassRefOf<TPrioritnyFront>("TPrioritnyFront"));
    ClassRegister.Insert(ClassRefOf<TSprava>("TSprava"));
    ClassRegister.Insert(ClassRefOf<TLoko>("TLoko"));
    ClassRegister.Insert(ClassRefOf<TPresuvna>("TPresuvna"));
    ClassRegister.Insert(ClassRefOf<tServisnaJama>("tServisnaJama"));
}
