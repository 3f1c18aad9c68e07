#include "model/Simulacia.h"

#include "kernel/Time.h"
#include "model/AJam.h"
#include "model/AModelu.h"
#include "model/AOkolia.h"
#include "model/AOpravovne.h"
#include "model/APresunov.h"
#include "model/APresuvne.h"
#include "persistence/Exceptions.h"

#include <cmath>
#include <limits>
#include <string>

tSimTime SecondsToUnits(double Seconds)
{
    return ToTimeUnits(Seconds, static_cast<double>(UnitsPerSecond));
}

// ---- TSprava -------------------------------------------------------------------------

tMessageForm* TSprava::NewMessage() const
{
    return new TSprava(Owner);
}

void TSprava::CopyFrom(const tMessageForm& Source)
{
    const TSprava& source = AsSprava(Source);
    tMessageForm::CopyFrom(Source);
    Loko = source.Loko;
    Jama = source.Jama;
    Pozicia = source.Pozicia;
}

void FailOnMessage(std::string_view Text, const tMessageForm& Msg)
{
    throw EKarvel(std::string(Text) + std::to_string(Msg.Code));
}

std::unique_ptr<TSprava> CloneSpravu(const TSprava& Msg)
{
    return std::unique_ptr<TSprava>(static_cast<TSprava*>(Msg.Clone()));
}

// ---- TAnimRecord ---------------------------------------------------------------------

TAnimRecord::TAnimRecord(std::uint16_t Kind, double Duration, double Value, void* Data)
    : tBufferRecord(Kind, SecondsToUnits(Duration)), Value(static_cast<float>(Value)), Data(Data)
{
}

// ---- TSimulaciaOpravovne -------------------------------------------------------------

TSimulaciaOpravovne::TSimulaciaOpravovne() : TSimulaciaOpravovne(DepotScenario{}) {}

TSimulaciaOpravovne::TSimulaciaOpravovne(const DepotScenario& Scenario) : Scenario(Scenario)
{
    // The order fixes the order of the agent list, of the managers' mailboxes, of each
    // agent's children, and of the seeding of the two random generators.
    AgentModelu = new TAgentModelu(100, nullptr, this);
    AgentOkolia = new TAgentOkolia(600, AgentModelu, this);
    AgentOpravovne = new TAgentOpravovne(500, AgentModelu, this);
    AgentPresunov = new TAgentPresunov(200, AgentOpravovne, this);
    AgentServisnychJam = new TAgentServisnychJam(300, AgentOpravovne, this);
    AgentPresuvne = new TAgentPresuvne(400, AgentOpravovne, this);
    if (Scenario.RepairShop == RepairShopBehaviour::Net)
        RegisterRepairShopNetNames(*this);

    RegisterMessageForm(new TSprava(this));

    auto start = std::make_unique<TSprava>(this);
    start->Addressee = AgentModelu;
    start->Code = CodeStartModel;
    SendOwned(*AgentModelu->Manager, std::move(start));
}

void TSimulaciaOpravovne::Initialize()
{
    tSimulation::Initialize();
}
