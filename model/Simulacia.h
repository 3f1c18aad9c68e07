#pragma once

#include "kernel/Animator.h"
#include "kernel/Message.h"
#include "kernel/Simulation.h"
#include "model/Entity.h"
#include "model/Scenario.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <typeinfo>

class TAgentModelu;
class TAgentOkolia;
class TAgentPresunov;
class TAgentServisnychJam;
class TAgentPresuvne;
class TAgentOpravovne;

// ---- Time ----------------------------------------------------------------------------

// The depot's clock counts 10,000 time units per second.
constexpr tSimTime UnitsPerSecond = 10000;
constexpr tSimTime UnitsPerDay = 86400 * UnitsPerSecond;

// A duration of Seconds as time units: the nearest integer to Seconds x 10000, halves to
// even, whatever the floating-point rounding mode (ToTimeUnits).  A value beyond the range
// of tSimTime (an infinite draw) or NaN raises EKarvel (DurationRangeMessage).
[[nodiscard]] tSimTime SecondsToUnits(double Seconds);

// ---- Message codes -------------------------------------------------------------------

constexpr std::int32_t CodeStartModel = 1001;
constexpr std::int32_t CodeStartArrivals = 1002;
// A locomotive arrives now; also the arrival scheduler's wait marker.
constexpr std::int32_t CodeArrival = 1003;
constexpr std::int32_t CodeNewLoko = 1004;
// Take a locomotive through the depot; answered by CodeLokoOut.
constexpr std::int32_t CodeRepairLoko = 1005;
constexpr std::int32_t CodeAssignPit = 1006;
constexpr std::int32_t CodePitAssigned = 1007;
// Bring the empty table to Pozicia and reserve it; answered by CodeTableReady.
constexpr std::int32_t CodeFetchTable = 1008;
constexpr std::int32_t CodeTableReady = 1009;
// Carry the locomotive on the table to Pozicia; answered by CodeTableArrived.
constexpr std::int32_t CodeCarryLoko = 1010;
// The loaded table stands at Pozicia; also the shift process's wait marker.
constexpr std::int32_t CodeTableArrived = 1011;
constexpr std::int32_t CodeMoveLoko = 1012;
// A leg is done; also the movement process's wait marker.
constexpr std::int32_t CodeLegDone = 1013;
constexpr std::int32_t CodeLokoOut = 1014;
constexpr std::int32_t CodeServiceLoko = 1015;
// Preparation and repair are done; also the repair process's wait marker.
constexpr std::int32_t CodeServiceDone = 1016;
// The preparation process's wait marker; never sent between components.
constexpr std::int32_t CodePreparationWait = 1017;
constexpr std::int32_t CodeDeparture = 1018;
constexpr std::int32_t CodeReleaseTable = 1019;
constexpr std::int32_t CodeReleasePit = 1020;

// ---- The model message ---------------------------------------------------------------

// The only message class of the depot.  It refers to a locomotive and a pit but never
// owns them.
class TSprava final : public tMessageForm {
public:
    explicit TSprava(tSimulation* Owner) : tMessageForm(Owner) {}
    // Stored form: the message's, then Loko and Jama (objects) and Pozicia (4).
    explicit TSprava(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    [[nodiscard]] tMessageForm* NewMessage() const override;
    // The kernel's copy, then Loko, Jama and Pozicia.  Raises EKarvel when Source is not
    // a TSprava.
    void CopyFrom(const tMessageForm& Source) override;

    TLoko* Loko = nullptr;
    tServisnaJama* Jama = nullptr;
    // Target position of the transfer table, 0 to 3.
    std::int32_t Pozicia = 0;
};

// Start of the error raised when a depot handler receives a message of another class; the
// message's code follows in decimal.
constexpr std::string_view TextNotSprava = "Depot message expected, got another class; code ";

// Raise EKarvel with Text followed by Msg's code in decimal.
[[noreturn]] void FailOnMessage(std::string_view Text, const tMessageForm& Msg);

// Msg as the depot's message; raises EKarvel (TextNotSprava + code) for any other class.
// TSprava is final, so comparing the dynamic type is the whole check.
[[nodiscard]] inline TSprava& AsSprava(tMessageForm& Msg)
{
    if (typeid(Msg) != typeid(TSprava)) [[unlikely]]
        FailOnMessage(TextNotSprava, Msg);
    return static_cast<TSprava&>(Msg);
}

[[nodiscard]] inline const TSprava& AsSprava(const tMessageForm& Msg)
{
    if (typeid(Msg) != typeid(TSprava)) [[unlikely]]
        FailOnMessage(TextNotSprava, Msg);
    return static_cast<const TSprava&>(Msg);
}

// Starts of the errors raised when a message that needs a locomotive or a pit has none;
// the message's code follows in decimal.
constexpr std::string_view TextNoLoko = "Depot message without a locomotive; code ";
constexpr std::string_view TextNoJama = "Depot message without a pit; code ";

// Raised by a routine of the repair shop's net that runs when the instance has handed its
// message over.
constexpr std::string_view TextNoSpravaForRoutine =
    "A routine of the repair shop's net needs the locomotive's message";

// Msg's Loko and Jama; raise EKarvel (TextNoLoko or TextNoJama + code) when null.
[[nodiscard]] inline TLoko& LokoOf(const TSprava& Msg)
{
    if (!Msg.Loko) [[unlikely]]
        FailOnMessage(TextNoLoko, Msg);
    return *Msg.Loko;
}

[[nodiscard]] inline tServisnaJama& JamaOf(const TSprava& Msg)
{
    if (!Msg.Jama) [[unlikely]]
        FailOnMessage(TextNoJama, Msg);
    return *Msg.Jama;
}

// A clone of Msg, owned by the caller until it is sent.
[[nodiscard]] std::unique_ptr<TSprava> CloneSpravu(const TSprava& Msg);

// Applies Operation (a send operation that queues the message) to Msg and gives up
// ownership to the queue; if the operation throws, Msg is destroyed here.
template <class Operation>
void HandOff(std::unique_ptr<TSprava> Msg, Operation&& operation)
{
    operation(Msg.get());
    (void)Msg.release();
}

// HandOff through By's Send (a manager's or an assistant's).
inline void SendOwned(tMsgComponent& By, std::unique_ptr<TSprava> Msg)
{
    HandOff(std::move(Msg), [&By](TSprava* m) { By.Send(m); });
}

// ---- Animation records ---------------------------------------------------------------

// Kinds of TAnimRecord.
constexpr std::int32_t RecordLokoMove = 1;  // Value pixels to the right over Duration; Data: TLoko
constexpr std::int32_t RecordTableMove = 2; // Value positions upwards over Duration; no Data
constexpr std::int32_t RecordLokoArrives = 3; // Data: the new TLoko
constexpr std::int32_t RecordLokoLeaves = 4;  // Data: the locomotive's shape (TLoko::Tvar)

// An animation record of the depot, appended by the agents to the simulation's AnimBuffer.
class TAnimRecord final : public tBufferRecord {
public:
    // Duration is in seconds and is stored in time units (SecondsToUnits); Value is kept
    // in single precision.
    TAnimRecord(std::uint16_t Kind, double Duration, double Value, void* Data);

    float Value;
    void* Data;
};

// ---- The depot simulation ------------------------------------------------------------

// The moments of a locomotive's passage that an observer is told of.
enum class Milestone : std::uint8_t {
    Arrived,     // the environment manager has handled its arrival (1003)
    PitAssigned, // the repair shop has handled its pit assignment (1007)
    InPit,       // the repair shop has handled the end of leg 2 (1013)
    Repaired,    // the repair shop has handled the end of the repair (1016)
    Departed,    // the environment manager handles its departure (1018), before the
                 // locomotive is destroyed
};

// Told of every milestone, with the simulation time.  It must not change the model.
class MilestoneObserver {
public:
    virtual ~MilestoneObserver() = default;
    virtual void Reached(Milestone What, const TLoko& Loko, tSimTime Time) = 0;
};

// The depot: builds the agent tree for its scenario, registers its message form and posts
// the start message (code 1001) to the boss manager.  Run it, then destroy it.
class TSimulaciaOpravovne : public tSimulation {
public:
    // The standard depot.
    TSimulaciaOpravovne();
    // The depot that Scenario describes; its generators are created and seeded in the
    // standard order whatever their distributions.  Raises a generator's EKarvel when it
    // refuses its parameters.
    explicit TSimulaciaOpravovne(const DepotScenario& Scenario);
    // Stored form: the simulation's, then the scenario and the six agents (objects) in the
    // order of the fields below.
    explicit TSimulaciaOpravovne(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    void Initialize() override;
    // Refuses a loaded depot that its handlers could not run: another agent tree, a
    // manager or assistant on another agent than its own, pits that do not match the
    // scenario, a waiting request without a locomotive, or a locomotive that two
    // messages carry (which the first departure would leave dangling).
    void AfterLoad() override;

    // Calls OnSprava if it is set.
    void OznamSpravu() const
    {
        if (OnSprava)
            OnSprava();
    }

    void ReportMilestone(Milestone What, const TLoko& Loko) const
    {
        if (Milestones)
            Milestones->Reached(What, Loko, MessageManager->Now);
    }

    // What the depot was built from; the agents took their parameters from it at
    // construction.  A loaded depot learns RepairShop from its repair shop's manager
    // (AfterLoad), as the stored form leaves it out.
    DepotScenario Scenario;

    // The agents, owned by AgentList.
    TAgentModelu* AgentModelu = nullptr;
    TAgentOkolia* AgentOkolia = nullptr;
    TAgentPresunov* AgentPresunov = nullptr;
    TAgentServisnychJam* AgentServisnychJam = nullptr;
    TAgentPresuvne* AgentPresuvne = nullptr;
    TAgentOpravovne* AgentOpravovne = nullptr;

    // Called after every message that the repair shop, transfer table and pits managers
    // and the movement process handle; empty by default.
    std::function<void()> OnSprava;
    // Optional, not owned; null by default.
    MilestoneObserver* Milestones = nullptr;
};

// The depot simulation a component belongs to.  Every depot component is built with one.
inline TSimulaciaOpravovne& Depot(const tSimComponent& Component) noexcept
{
    return static_cast<TSimulaciaOpravovne&>(*Component.Simulation);
}
