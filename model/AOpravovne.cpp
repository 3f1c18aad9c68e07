#include "model/AOpravovne.h"

#include "model/AJam.h"
#include "model/APresunov.h"
#include "model/APresuvne.h"
#include "model/Simulacia.h"
#include "persistence/Exceptions.h"
#include "petri/Loader.h"

#include <filesystem>
#include <system_error>

namespace {
// Transfer table positions: the entry track lies level with 0, the exit track with 2.
constexpr std::int32_t entryPosition = 0;
constexpr std::int32_t exitPosition = 2;
// Written on table requests; nothing orders by them.
constexpr float inboundPriority = 5.0f;
constexpr float outboundPriority = 1.0f;
} // namespace

TAgentOpravovne::TAgentOpravovne(std::int32_t Id, tAgent* Parent, TSimulaciaOpravovne* Simulation)
    : tAgent(Id, Parent, Simulation)
{
    if (Simulation->Scenario.RepairShop == RepairShopBehaviour::Net)
        new TManazerOpravovneSiet(Id + 1, this);
    else
        new TManazerOpravovne(Id + 1, this);
    RegisterService(CodeRepairLoko);
    RegisterService(CodePitAssigned);
    RegisterService(CodeTableReady);
    RegisterService(CodeLegDone);
    RegisterService(CodeTableArrived);
    RegisterService(CodeServiceDone);
}

TManazerOpravovne::TManazerOpravovne(std::int32_t Id, TAgentOpravovne* Agent)
    : tManager(Id, "", Agent)
{
}

void TManazerOpravovne::ProcessMessage(tMessageForm*& Msg)
{
    handle(Msg);
    Depot(*this).OznamSpravu();
}

void TManazerOpravovne::handle(tMessageForm* Msg)
{
    TSimulaciaOpravovne& depot = Depot(*this);
    switch (Msg->Code) {
    case CodeRepairLoko:
        Msg->Code = CodeAssignPit;
        Msg->Addressee = depot.AgentServisnychJam;
        Request(Msg);
        break;
    case CodePitAssigned: {
        TSprava& sprava = AsSprava(*Msg);
        TLoko& loko = LokoOf(sprava);
        depot.ReportMilestone(Milestone::PitAssigned, loko);
        sprava.Code = CodeFetchTable;
        sprava.Addressee = depot.AgentPresuvne;
        sprava.Pozicia = entryPosition;
        loko.Presun = 1;
        sprava.Priority = inboundPriority;
        Request(Msg);
        break;
    }
    case CodeTableReady:
        // The empty table waits at Pozicia: the locomotive moves onto it (leg 1 or 3).
        Msg->Addressee = depot.AgentPresunov;
        Msg->Code = CodeMoveLoko;
        Request(Msg);
        break;
    case CodeTableArrived: {
        TLoko& loko = LokoOf(AsSprava(*Msg));
        if (loko.Presun != 1 && loko.Presun != 3)
            break;
        loko.Presun = loko.Presun == 1 ? 2 : 4; // into the pit, or onto the exit track
        Msg->Addressee = depot.AgentPresunov;
        Msg->Code = CodeMoveLoko;
        Request(Msg);
        break;
    }
    case CodeLegDone:
        legDone(Msg);
        break;
    case CodeServiceDone: {
        TSprava& sprava = AsSprava(*Msg);
        TLoko& loko = LokoOf(sprava);
        depot.ReportMilestone(Milestone::Repaired, loko);
        sprava.Code = CodeFetchTable;
        sprava.Addressee = depot.AgentPresuvne;
        sprava.Pozicia = JamaOf(sprava).Id;
        loko.Presun = 3;
        sprava.Priority = outboundPriority;
        Request(Msg);
        break;
    }
    default:
        break;
    }
}

void TManazerOpravovne::legDone(tMessageForm* Msg)
{
    TSimulaciaOpravovne& depot = Depot(*this);
    TSprava& sprava = AsSprava(*Msg);
    TLoko& loko = LokoOf(sprava);

    auto releaseTable = [&] {
        auto release = CloneSpravu(sprava);
        release->Addressee = depot.AgentPresuvne;
        release->Loko = nullptr;
        release->Code = CodeReleaseTable;
        SendOwned(*this, std::move(release));
    };

    switch (loko.Presun) {
    case 1: // on the table at the entry track: carry it to its pit
        loko.Stav = StavLoko::NaPresuvniDnu;
        sprava.Addressee = depot.AgentPresuvne;
        sprava.Code = CodeCarryLoko;
        sprava.Pozicia = JamaOf(sprava).Id;
        Request(Msg);
        break;
    case 2: // in its pit: free the table, then prepare and repair
        depot.ReportMilestone(Milestone::InPit, loko);
        releaseTable();
        loko.Stav = StavLoko::VJame;
        sprava.Addressee = depot.AgentServisnychJam;
        sprava.Code = CodeServiceLoko;
        Request(Msg);
        break;
    case 3: { // repaired, on the table at its pit: carry it to the exit, free the pit
        sprava.Addressee = depot.AgentPresuvne;
        sprava.Code = CodeCarryLoko;
        loko.Stav = StavLoko::NaPresuvniVon;
        sprava.Pozicia = exitPosition;
        Request(Msg);
        // Cloned after the request: it carries Pozicia 2 and the pushed return address,
        // which the pits manager does not read.
        auto release = CloneSpravu(sprava);
        release->Addressee = depot.AgentServisnychJam;
        release->Code = CodeReleasePit;
        SendOwned(*this, std::move(release));
        break;
    }
    case 4: // on the exit track: free the table and answer the boss manager
        releaseTable();
        loko.Stav = StavLoko::NaVystupe;
        sprava.Code = CodeLokoOut;
        Response(Msg);
        break;
    default:
        break;
    }
}

// ---- the repair shop as a net ----------------------------------------------------------

namespace {

// The locomotive's message, which every routine of the net needs.
TSprava& spravaOf(const tNetStep& Step)
{
    if (!Step.Message)
        throw EKarvel(std::string(TextNoSpravaForRoutine));
    return AsSprava(*Step.Message);
}

// 1007: the pit is reserved; the empty table is to come to the entry track.
std::int64_t pitAssigned(tNetStep& Step)
{
    TSprava& sprava = spravaOf(Step);
    TLoko& loko = LokoOf(sprava);
    Depot(Step.Owner).ReportMilestone(Milestone::PitAssigned, loko);
    sprava.Pozicia = entryPosition;
    loko.Presun = 1;
    sprava.Priority = inboundPriority;
    return 0;
}

// 1013 after leg 1: on the table at the entry track, to be carried to its pit.
std::int64_t toPit(tNetStep& Step)
{
    TSprava& sprava = spravaOf(Step);
    LokoOf(sprava).Stav = StavLoko::NaPresuvniDnu;
    sprava.Pozicia = JamaOf(sprava).Id;
    return 0;
}

// 1011 at the pit: leg 2 goes into it.
std::int64_t intoPit(tNetStep& Step)
{
    LokoOf(spravaOf(Step)).Presun = 2;
    return 0;
}

// 1013 after leg 2: in its pit.
std::int64_t inPit(tNetStep& Step)
{
    TLoko& loko = LokoOf(spravaOf(Step));
    Depot(Step.Owner).ReportMilestone(Milestone::InPit, loko);
    loko.Stav = StavLoko::VJame;
    return 0;
}

// 1016: repaired; the empty table is to come to the pit.
std::int64_t repaired(tNetStep& Step)
{
    TSprava& sprava = spravaOf(Step);
    TLoko& loko = LokoOf(sprava);
    Depot(Step.Owner).ReportMilestone(Milestone::Repaired, loko);
    sprava.Pozicia = JamaOf(sprava).Id;
    loko.Presun = 3;
    sprava.Priority = outboundPriority;
    return 0;
}

// 1013 after leg 3: on the table at its pit, to be carried to the exit track.
std::int64_t toExit(tNetStep& Step)
{
    TSprava& sprava = spravaOf(Step);
    LokoOf(sprava).Stav = StavLoko::NaPresuvniVon;
    sprava.Pozicia = exitPosition;
    return 0;
}

// 1011 at the exit track: leg 4 goes onto it.
std::int64_t ontoExit(tNetStep& Step)
{
    LokoOf(spravaOf(Step)).Presun = 4;
    return 0;
}

// 1013 after leg 4: on the exit track.
std::int64_t onExitTrack(tNetStep& Step)
{
    LokoOf(spravaOf(Step)).Stav = StavLoko::NaVystupe;
    return 0;
}

constexpr tNetProgram repairShopPrograms[] = {
    {"PitAssigned", &pitAssigned}, {"ToPit", &toPit},
    {"IntoPit", &intoPit},         {"InPit", &inPit},
    {"Repaired", &repaired},       {"ToExit", &toExit},
    {"OntoExit", &ontoExit},       {"OnExitTrack", &onExitTrack},
};

} // namespace

tNetPrograms RepairShopPrograms() noexcept
{
    return repairShopPrograms;
}

TManazerOpravovneSiet::TManazerOpravovneSiet(std::int32_t Id, TAgentOpravovne* Agent)
    : tNetManager(Id, RepairShopNetFile(), Agent, RepairShopPrograms())
{
}

TManazerOpravovneSiet::TManazerOpravovneSiet(tKVLStream& Stream) : tNetManager(Stream)
{
    Programs = RepairShopPrograms();
    // The routines fit the installed net alone.
    CheckNetWhenLoaded(Stream, *this, RepairShopNetFile());
}

void TManazerOpravovneSiet::ProcessMessage(tMessageForm*& Msg)
{
    tNetManager::ProcessMessage(Msg);
    Depot(*this).OznamSpravu();
}

void RegisterRepairShopNetNames(TSimulaciaOpravovne& Depot)
{
    Depot.RegisterAddress(Depot.AgentServisnychJam, "AgentServisnychJam",
                          Depot.AgentServisnychJam->Id);
    Depot.RegisterAddress(Depot.AgentPresuvne, "AgentPresuvne", Depot.AgentPresuvne->Id);
    Depot.RegisterAddress(Depot.AgentPresunov, "AgentPresunov", Depot.AgentPresunov->Id);
    const struct {
        const char* Name;
        std::int32_t Code;
    } codes[] = {
        {"CodeRepairLoko", CodeRepairLoko},   {"CodeAssignPit", CodeAssignPit},
        {"CodeFetchTable", CodeFetchTable},   {"CodeCarryLoko", CodeCarryLoko},
        {"CodeMoveLoko", CodeMoveLoko},       {"CodeLokoOut", CodeLokoOut},
        {"CodeServiceLoko", CodeServiceLoko}, {"CodeReleaseTable", CodeReleaseTable},
        {"CodeReleasePit", CodeReleasePit},
    };
    for (const auto& code : codes)
        Depot.RegisterAddress(nullptr, code.Name, code.Code);
}

std::string RepairShopNetFile()
{
    // The program's place does not change while it runs: looked up once.
    static const std::string file = [] {
        std::error_code error;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", error);
        const std::filesystem::path bin =
            error ? std::filesystem::path("bin") : program.parent_path();
        return (bin.parent_path() / "share" / "rendova" / "nets" / "repair-shop.net").string();
    }();
    return file;
}
