#pragma once

#include "kernel/Simulation.h"
#include "persistence/ObjectStream.h"
#include "random/Streams.h"

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

// A whole simulation in an object stream, loaded back runnable.
//
// The stored forms of the framework's classes hold part of a running simulation only (a
// loaded tSimulation has no agents).  A saved simulation keeps the rest beside them: the
// agent tree with each agent's manager and continual assistants, the message manager's
// register of managers in construction order, each manager's mail count and served codes,
// the yellow pages, the calendar's sequence numbers, every entity's serial, every
// message's kind and form numbers, every generator's running seed and parameters, the
// running thread's shared generator, entity counter and stream plan (random/Streams.h),
// and under a plan of MRG32k3a streams each generator's own stream.  Loading checks that the
// result is one consistent simulation before anything runs it: every agent, manager,
// assistant and message belongs to it, every reference a handler follows stays inside it,
// the calendar holds nothing before the clock, and no loaded object is left without an
// owner.
//
// A model makes itself savable by registering every class of its objects (simulation,
// agents, managers, assistants, messages, entities, queues) with a stream constructor and
// a Store for its own fields, and may check its invariants in tSimulation::AfterLoad.
// Not kept: the animation buffer and animator, AnimationOn, the delivery listener, and
// anything the owner sets from outside (hooks, observers); the owner sets them again.
//
// Save only between two deliveries (after Run or RunUntil returned), never from inside a
// handler: the message being handled is in no queue then and would be lost.

// Prefix of the errors of a loaded simulation that is not consistent; the cause follows.
inline constexpr std::string_view InconsistentText = "Saved simulation is inconsistent: ";
inline constexpr std::string_view OwnStreamOutsidePlanText =
    "Cannot save a generator with its own stream while the thread's plan is standard";

// The root of a saved simulation's object stream.
//
// Stored form, after tDummy's: the simulation and the extra object (objects, owned); the
// shared generator's state (4), the entity counter (4) and the flags (1: 1 for Initialized,
// plus 2 when the streams follow at the end); the number of agents (4) and each agent
// (object) in AgentList order; for each agent its parent and its manager (objects), the
// number of its children (4) and each child, the number of its assistants (4) and each
// assistant; the number of registered managers (4) and each in register order; for each
// of them MailCount (4) and its own and sub services (a count (4), then the codes (4
// each)); the number of yellow-pages services (4) and for each its code (4), the number of
// its agents (4) and each agent; LastSeq (4); the number of objects written so far (4),
// then for each of them after this one, in number order: an entity's Serial (4); a
// message's Kind (1), CalendarSeq, FormNumber and FormLetter (4 each); a generator's
// StoreState.  Then, only when the plan is not Standard (flag 2; a standard run's form is
// what it always was), the streams: the plan's kind (1), package seed (6 x 4), substream
// (8) and next stream number (8); then StoreStream of each generator among the objects
// above, in number order.
class tSavedSimulation final : public tDummy {
public:
    // For saving: refers to Simulation and Extra (which may be null) and owns neither.
    // Takes the running thread's shared generator, entity counter and stream plan as they
    // are now.  Storing refuses a generator with its own stream under a Standard plan
    // (OwnStreamOutsidePlanText): its stream could not be resumed.
    tSavedSimulation(const tSimulation& Simulation, const tDummy* Extra);
    // Loads, then, once the load has built every object, checks and links the
    // simulation and calls its AfterLoad; refuses with InconsistentText and the cause.
    explicit tSavedSimulation(tKVLStream& Stream);
    ~tSavedSimulation() override;

    void Store(tKVLStream& Stream) const override;

    // What a load built; null after taking.
    [[nodiscard]] std::unique_ptr<tSimulation> TakeSimulation() noexcept;
    [[nodiscard]] std::unique_ptr<tDummy> TakeExtra() noexcept;

    std::uint32_t SharedSeed = 0;
    std::int32_t EntitySerial = 0;
    tStreamPlan Streams;

private:
    struct tPending;
    void link(tKVLStream& Stream, const tPending& Read);

    // Loading: owned.  Declared first, destroyed last (Extra may refer into it).
    std::unique_ptr<tSimulation> simulation;
    std::unique_ptr<tDummy> extra;
    // Saving: referred to.
    const tSimulation* source = nullptr;
    const tDummy* sourceExtra = nullptr;
    bool initialized = false;
};

// Registers tSavedSimulation and tAgent (both after the framework's fixed numbers), with
// the kernel's and the random variates' classes.  Call once at start-up with the model's
// own registration; a second call changes nothing.
void RegisterCheckpointClasses();

// A simulation as LoadSimulation gives it back: ready to Run, with the object saved
// beside it.  Extra is destroyed first.
struct tLoadedSimulation {
    std::unique_ptr<tSimulation> Simulation;
    std::unique_ptr<tDummy> Extra;
};

// Writes Simulation with everything it holds, and Extra (an object the caller keeps with
// it, say the state of its observers; null for none), as one object stream.  Raises as
// the stream does (an unregistered class names itself).  Call it on the thread that runs
// the simulation, under the plan the run was built with.
void SaveSimulation(std::streambuf& File, const tSimulation& Simulation,
                    const tDummy* Extra = nullptr);
// Reads what SaveSimulation wrote, refusing anything else (an ETrace whose chain names
// where it failed; a failed load frees everything it built).  On success sets the running
// thread's shared generator (GlobalSeed), entity counter and stream plan to their saved
// values (a file without streams gives the Standard plan), so that the simulation goes on
// drawing, numbering and handing out streams exactly as the saved one would have.
[[nodiscard]] tLoadedSimulation LoadSimulation(std::streambuf& File);

// The same in memory.
[[nodiscard]] std::string SaveSimulationBytes(const tSimulation& Simulation,
                                              const tDummy* Extra = nullptr);
[[nodiscard]] tLoadedSimulation LoadSimulationBytes(std::string_view Bytes);
