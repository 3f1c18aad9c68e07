#include "checkpoint/SavedSimulation.h"

#include "kernel/Agent.h"
#include "kernel/Assistant.h"
#include "kernel/Persistent.h"
#include "kernel/Waiting.h"
#include "persistence/ObjectFile.h"
#include "random/Distributions.h"
#include "random/Generator.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

// The flags byte of the stored form.
constexpr std::uint8_t flagInitialized = 1;
constexpr std::uint8_t flagStreams = 2;

[[noreturn]] void inconsistent(const std::string& Cause)
{
    throw EKarvel(std::string(InconsistentText) + Cause);
}

std::string objectName(const tKVLStream& Stream, std::uint32_t Number)
{
    const tDummy* object = Stream.ObjectAt(Number);
    return "object " + std::to_string(Number) + " (" +
           (object ? StreamClassName(typeid(*object)) : std::string("nil")) + ")";
}

// An item of the saved simulation's own lists: a complete object of class T, or nil.
struct tRef {
    tDummy* Object = nullptr;
    std::uint32_t Number = 0;
};

template <class T>
tRef loadRef(tKVLStream& Stream, const char* Field, bool NilAllowed)
{
    const tStreamItem item = Stream.LoadItem();
    if (!item.Complete)
        throw EKarvel(WrongClassText(Field, StreamClassName(typeid(T)), "an object being loaded"));
    (void)Stream.Expect<T>(item, Field, NilAllowed);
    return {item.Object, item.Number};
}

// Ref's object, whose class loadRef checked.
template <class T>
T* as(const tRef& Ref) noexcept
{
    return static_cast<T*>(Ref.Object);
}

// Items until a count read first; read one by one, so a count the file cannot back fails
// at its end instead of reserving memory.
template <class T>
std::vector<tRef> loadRefs(tKVLStream& Stream, const char* Field)
{
    std::uint32_t count;
    Stream.Load(count);
    std::vector<tRef> refs;
    for (std::uint32_t k = 0; k < count; ++k)
        refs.push_back(loadRef<T>(Stream, Field, false));
    return refs;
}

template <class T>
void saveRefs(tKVLStream& Stream, const std::vector<T*>& Objects)
{
    Stream.Save(static_cast<std::uint32_t>(Objects.size()));
    for (const T* object : Objects)
        Stream.SaveObject(object);
}

tMessageList loadCodes(tKVLStream& Stream)
{
    std::uint32_t count;
    Stream.Load(count);
    tMessageList codes;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::int32_t code;
        Stream.Load(code);
        codes.push_back(code);
    }
    return codes;
}

void saveCodes(tKVLStream& Stream, const tMessageList& Codes)
{
    Stream.Save(static_cast<std::uint32_t>(Codes.size()));
    for (std::int32_t code : Codes)
        Stream.Save(code);
}

bool isKind(std::uint8_t Value) noexcept
{
    switch (static_cast<tMessageKind>(Value)) {
    case tMessageKind::mkNone:
    case tMessageKind::mkSend:
    case tMessageKind::mkRequest:
    case tMessageKind::mkResponse:
    case tMessageKind::mkStart:
    case tMessageKind::mkHold:
    case tMessageKind::mkFinish:
        return true;
    }
    return false;
}

std::size_t mailIn(const tManager& Manager) noexcept
{
    std::size_t n = 0;
    for (const tBase* p = Manager.Mailbox.Next; p != &Manager.Mailbox; p = p->Next)
        ++n;
    return n;
}

} // namespace

// What the stream constructor read, to be checked and linked once every object is built.
struct tSavedSimulation::tPending {
    struct tAgentLinks {
        tRef Parent;
        tRef Manager;
        std::vector<tRef> Children;
        std::vector<tRef> Assistants;
    };
    struct tManagerState {
        std::int32_t MailCount = 0;
        tMessageList OwnServices;
        tMessageList SubServices;
    };
    struct tService {
        std::int32_t Code = 0;
        std::vector<tRef> Agents;
    };

    std::uint32_t Own = 0; // this object's number
    std::uint32_t End = 0; // objects with run state: Own + 1 to End - 1
    tRef Simulation;
    tRef Extra;
    std::vector<tRef> Agents;
    std::vector<tAgentLinks> Links;
    std::vector<tRef> Register;
    std::vector<tManagerState> Managers;
    std::vector<tService> Services;
    std::uint32_t LastSeq = 0;
};

tSavedSimulation::tSavedSimulation(const tSimulation& Simulation, const tDummy* Extra)
    : SharedSeed(GlobalSeed), EntitySerial(LastEntitySerial()), Streams(StreamPlan()),
      source(&Simulation), sourceExtra(Extra)
{
}

tSavedSimulation::~tSavedSimulation() = default;

std::unique_ptr<tSimulation> tSavedSimulation::TakeSimulation() noexcept
{
    return std::move(simulation);
}

std::unique_ptr<tDummy> tSavedSimulation::TakeExtra() noexcept
{
    return std::move(extra);
}

void tSavedSimulation::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    const tSimulation& sim = source ? *source : *simulation;
    const tMessageManager& engine = *sim.MessageManager;
    Stream.SaveObject(&sim);
    Stream.SaveObject(source ? sourceExtra : extra.get());
    Stream.Save(SharedSeed);
    Stream.Save(EntitySerial);
    const bool streams = Streams.Kind != tStreamKind::Standard;
    Stream.Save(
        std::uint8_t((sim.Initialized ? flagInitialized : 0) | (streams ? flagStreams : 0)));

    std::vector<const tAgent*> agents;
    for (const tBase* a = sim.AgentList.First(); a; a = a->NextItem())
        agents.push_back(static_cast<const tAgent*>(a));
    saveRefs(Stream, agents);
    for (const tAgent* agent : agents) {
        Stream.SaveObject(agent->Parent);
        Stream.SaveObject(agent->Manager);
        saveRefs(Stream, agent->Children);
        std::vector<const tBase*> assistants;
        for (const tBase* a = agent->Assistants.First(); a; a = a->NextItem())
            assistants.push_back(a);
        saveRefs(Stream, assistants);
    }

    saveRefs(Stream, engine.Managers);
    for (const tManager* manager : engine.Managers) {
        Stream.Save(manager->MailCount);
        saveCodes(Stream, manager->OwnServices);
        saveCodes(Stream, manager->SubServices);
    }

    const auto& services = sim.YellowPages->Services;
    Stream.Save(static_cast<std::uint32_t>(services.size()));
    for (const auto& service : services) {
        Stream.Save(service->Code);
        saveRefs(Stream, service->Agents);
    }
    Stream.Save(engine.LastSeq);

    const std::uint32_t end = Stream.ObjectCount;
    Stream.Save(end);
    for (std::uint32_t k = Stream.InsertObject(this) + 1; k < end; ++k) {
        const tDummy* object = Stream.ObjectAt(k);
        if (const auto* entity = dynamic_cast<const tEntity*>(object)) {
            Stream.Save(entity->Serial);
        } else if (const auto* msg = dynamic_cast<const tMessageForm*>(object)) {
            Stream.Save(static_cast<std::uint8_t>(msg->Kind));
            Stream.Save(msg->CalendarSeq);
            Stream.Save(msg->FormNumber);
            Stream.Save(msg->FormLetter);
        } else if (const auto* generator = dynamic_cast<const tRndm*>(object)) {
            if (generator->OwnStream && Streams.Kind == tStreamKind::Standard)
                throw EKarvel(std::string(OwnStreamOutsidePlanText));
            generator->StoreState(Stream);
        }
    }
    if (!streams)
        return;
    Stream.Save(Streams.Kind);
    for (std::uint32_t word : Streams.PackageSeed)
        Stream.Save(word);
    Stream.Save(Streams.Substream);
    Stream.Save(Streams.NextStream);
    for (std::uint32_t k = Stream.InsertObject(this) + 1; k < end; ++k)
        if (const auto* generator = dynamic_cast<const tRndm*>(Stream.ObjectAt(k)))
            generator->StoreStream(Stream);
}

tSavedSimulation::tSavedSimulation(tKVLStream& Stream) : tDummy(Stream)
{
    auto read = std::make_shared<tPending>();
    read->Own = Stream.ObjectCount - 1;

    // Adopted only once everything is checked: until then a failed load frees the
    // simulation after the objects that still refer to it.
    read->Simulation = loadRef<tSimulation>(Stream, "tSavedSimulation.Simulation", false);
    read->Extra = loadRef<tDummy>(Stream, "tSavedSimulation.Extra", true);
    Stream.Load(SharedSeed);
    Stream.Load(EntitySerial);
    std::uint8_t flags;
    Stream.Load(flags);
    if (flags & ~(flagInitialized | flagStreams))
        inconsistent("its flags are " + std::to_string(flags));
    initialized = (flags & flagInitialized) != 0;

    read->Agents = loadRefs<tAgent>(Stream, "tSavedSimulation.Agents");
    for (std::size_t k = 0; k < read->Agents.size(); ++k) {
        tPending::tAgentLinks links;
        links.Parent = loadRef<tAgent>(Stream, "tAgent.Parent", true);
        links.Manager = loadRef<tManager>(Stream, "tAgent.Manager", true);
        links.Children = loadRefs<tAgent>(Stream, "tAgent.Children");
        links.Assistants = loadRefs<tContinualAssistant>(Stream, "tAgent.Assistants");
        read->Links.push_back(std::move(links));
    }

    read->Register = loadRefs<tManager>(Stream, "tMessageManager.Managers");
    for (std::size_t k = 0; k < read->Register.size(); ++k) {
        tPending::tManagerState state;
        Stream.Load(state.MailCount);
        state.OwnServices = loadCodes(Stream);
        state.SubServices = loadCodes(Stream);
        read->Managers.push_back(std::move(state));
    }

    std::uint32_t services;
    Stream.Load(services);
    for (std::uint32_t k = 0; k < services; ++k) {
        tPending::tService service;
        Stream.Load(service.Code);
        service.Agents = loadRefs<tAgent>(Stream, "tService.Agents");
        read->Services.push_back(std::move(service));
    }
    Stream.Load(read->LastSeq);

    Stream.Load(read->End);
    if (read->End != Stream.ObjectCount)
        inconsistent("it holds " + std::to_string(Stream.ObjectCount) + " objects, not " +
                     std::to_string(read->End));
    for (std::uint32_t k = read->Own + 1; k < read->End; ++k) {
        tDummy* object = Stream.ObjectAt(k);
        if (auto* entity = dynamic_cast<tEntity*>(object)) {
            Stream.Load(entity->Serial);
        } else if (auto* msg = dynamic_cast<tMessageForm*>(object)) {
            std::uint8_t kind;
            Stream.Load(kind);
            if (!isKind(kind))
                inconsistent(objectName(Stream, k) + " has the message kind " +
                             std::to_string(kind));
            msg->Kind = static_cast<tMessageKind>(kind);
            Stream.Load(msg->CalendarSeq);
            Stream.Load(msg->FormNumber);
            Stream.Load(msg->FormLetter);
        } else if (auto* generator = dynamic_cast<tRndm*>(object)) {
            generator->LoadState(Stream);
        }
    }
    if (flags & flagStreams) {
        Stream.Load(Streams.Kind);
        if (Streams.Kind == tStreamKind::Standard)
            inconsistent("its streams belong to the standard plan");
        for (std::uint32_t& word : Streams.PackageSeed)
            Stream.Load(word);
        Stream.Load(Streams.Substream);
        Stream.Load(Streams.NextStream);
        CheckStreamPlan(Streams);
        for (std::uint32_t k = read->Own + 1; k < read->End; ++k)
            if (auto* generator = dynamic_cast<tRndm*>(Stream.ObjectAt(k)))
                generator->LoadStream(Stream);
    }

    // References read so far may still be fixed up: check and link when all are.
    Stream.WhenLoaded([this, &Stream, read] { link(Stream, *read); });
}

void tSavedSimulation::link(tKVLStream& Stream, const tPending& Read)
{
    tSimulation& sim = *as<tSimulation>(Read.Simulation);
    tMessageManager& engine = *sim.MessageManager;
    if (engine.Simulation != &sim)
        inconsistent("its message manager belongs to another simulation");
    if (!sim.AgentList.IsEmpty() || sim.BossAgent || !engine.Managers.empty())
        inconsistent("the simulation's stored form linked agents of its own");

    // ---- checks: nothing is changed until all have passed --------------------------

    // Everything this object and the agents will own: each once, owned by nothing else.
    std::unordered_set<const tDummy*> taken;
    auto claim = [&](const tRef& Ref, const char* What) {
        if (!taken.insert(Ref.Object).second || Stream.HasOwner(Ref.Number))
            inconsistent(objectName(Stream, Ref.Number) + ", " + What + ", has another owner");
    };
    auto requireOurs = [&](const tSimComponent& Component, std::uint32_t Number) {
        if (Component.Simulation != &sim)
            inconsistent(objectName(Stream, Number) + " belongs to another simulation");
    };
    claim(Read.Simulation, "the simulation");
    if (Read.Extra.Object) {
        claim(Read.Extra, "the extra object");
        if (Stream.IsReleasedLast(Read.Extra.Number))
            inconsistent(objectName(Stream, Read.Extra.Number) +
                         ", the extra object, is freed last like a simulation");
    }

    std::unordered_map<const tAgent*, std::size_t> agentIndex;
    for (const tRef& agent : Read.Agents) {
        claim(agent, "an agent");
        agentIndex.emplace(as<tAgent>(agent), agentIndex.size());
    }
    auto isAgent = [&](const void* Object) {
        return agentIndex.contains(static_cast<const tAgent*>(Object));
    };

    std::size_t roots = 0;
    std::unordered_set<const tDummy*> managers;
    std::unordered_set<const tDummy*> assistants;
    for (std::size_t i = 0; i < Read.Agents.size(); ++i) {
        const auto& links = Read.Links[i];
        if (!links.Parent.Object)
            ++roots;
        else if (!isAgent(links.Parent.Object))
            inconsistent("the parent of " + objectName(Stream, Read.Agents[i].Number) +
                         " is not one of its agents");
        if (const tRef& m = links.Manager; m.Object) {
            claim(m, "a manager");
            managers.insert(m.Object);
            requireOurs(*as<tManager>(m), m.Number);
        }
        for (const tRef& a : links.Assistants) {
            claim(a, "an assistant");
            assistants.insert(a.Object);
            requireOurs(*as<tContinualAssistant>(a), a.Number);
        }
        std::unordered_set<const tDummy*> children;
        for (const tRef& c : links.Children) {
            if (!isAgent(c.Object) ||
                Read.Links[agentIndex.at(as<tAgent>(c))].Parent.Object != Read.Agents[i].Object ||
                !children.insert(c.Object).second)
                inconsistent("the children of " + objectName(Stream, Read.Agents[i].Number) +
                             " do not match their parents");
        }
        const auto expected =
            std::count_if(Read.Links.begin(), Read.Links.end(), [&](const auto& other) {
                return other.Parent.Object == Read.Agents[i].Object;
            });
        if (static_cast<std::size_t>(expected) != children.size())
            inconsistent("the children of " + objectName(Stream, Read.Agents[i].Number) +
                         " do not match their parents");
    }
    if (!Read.Agents.empty() && roots != 1)
        inconsistent("it has " + std::to_string(roots) + " agents without a parent, not one");
    // With one root and children matching parents, an agent whose walk upwards does not
    // reach the root within as many steps as there are agents sits on a cycle.
    for (std::size_t i = 0; i < Read.Agents.size(); ++i) {
        const tDummy* at = Read.Agents[i].Object;
        std::size_t steps = 0;
        while (at && steps++ <= Read.Agents.size())
            at = Read.Links[agentIndex.at(static_cast<const tAgent*>(at))].Parent.Object;
        if (at)
            inconsistent("its agents form a cycle");
    }

    std::unordered_set<const tDummy*> registered;
    for (const tRef& m : Read.Register)
        if (!managers.contains(m.Object) || !registered.insert(m.Object).second)
            inconsistent("its register of managers does not match the agents' managers");
    if (registered.size() != managers.size() ||
        engine.ManagerCount != static_cast<std::int32_t>(registered.size()))
        inconsistent("its register of managers does not match the agents' managers");
    for (const auto& service : Read.Services)
        for (const tRef& a : service.Agents)
            if (!isAgent(a.Object))
                inconsistent("the yellow pages name " + objectName(Stream, a.Number));

    std::size_t mail = 0;
    for (const tRef& m : Read.Register)
        mail += mailIn(*as<tManager>(m));
    if (engine.MailboxCount < 0 || static_cast<std::size_t>(engine.MailboxCount) != mail)
        inconsistent("MailboxCount is " + std::to_string(engine.MailboxCount) + " with " +
                     std::to_string(mail) + " messages in the mailboxes");

    auto isComponent = [&](const tDummy* Object) {
        return managers.contains(Object) || assistants.contains(Object);
    };
    for (std::uint32_t k = Read.Own + 1; k < Read.End; ++k) {
        const auto* msg = dynamic_cast<const tMessageForm*>(Stream.ObjectAt(k));
        if (!msg)
            continue;
        if (msg->Owner != &sim)
            inconsistent(objectName(Stream, k) + " belongs to another simulation");
        if (msg->Sender && !isComponent(msg->Sender))
            inconsistent("the sender of " + objectName(Stream, k) + " is not in the simulation");
        if (msg->Addressee && !isComponent(msg->Addressee) && !isAgent(msg->Addressee))
            inconsistent("the addressee of " + objectName(Stream, k) + " is not in the simulation");
        for (std::uint8_t d = 0; d < msg->ReturnStack->Depth; ++d)
            if (!managers.contains(msg->ReturnStack->Items[d]))
                inconsistent("a return address of " + objectName(Stream, k) +
                             " is not one of its managers");
    }

    // ---- linking: cannot fail ------------------------------------------------------

    Stream.Adopt({Read.Simulation.Object, Read.Simulation.Number, true},
                 "tSavedSimulation.Simulation", true);
    simulation.reset(&sim);
    if (Read.Extra.Object) {
        Stream.Adopt({Read.Extra.Object, Read.Extra.Number, true}, "tSavedSimulation.Extra");
        extra.reset(Read.Extra.Object);
    }
    for (std::size_t i = 0; i < Read.Agents.size(); ++i) {
        const tRef& ref = Read.Agents[i];
        auto* agent = as<tAgent>(ref);
        Stream.Adopt({ref.Object, ref.Number, true}, "tSimulation.AgentList");
        sim.AgentList.LastIn(agent);
        agent->Simulation = &sim;
        agent->Parent = as<tAgent>(Read.Links[i].Parent);
        if (!agent->Parent)
            sim.BossAgent = agent;
    }
    for (std::size_t i = 0; i < Read.Agents.size(); ++i) {
        auto* agent = as<tAgent>(Read.Agents[i]);
        const auto& links = Read.Links[i];
        for (const tRef& c : links.Children)
            agent->Children.push_back(as<tAgent>(c));
        if (const tRef& m = links.Manager; m.Object) {
            Stream.Adopt({m.Object, m.Number, true}, "tAgent.Manager");
            agent->Manager = as<tManager>(m);
            agent->Manager->Agent = agent;
        }
        for (const tRef& a : links.Assistants) {
            Stream.Adopt({a.Object, a.Number, true}, "tAgent.Assistants");
            auto* assistant = as<tContinualAssistant>(a);
            agent->Assistants.LastIn(assistant);
            assistant->Agent = agent;
        }
    }
    for (std::size_t k = 0; k < Read.Register.size(); ++k) {
        auto* manager = as<tManager>(Read.Register[k]);
        engine.Managers.push_back(manager);
        manager->MailCount = Read.Managers[k].MailCount;
        manager->OwnServices = Read.Managers[k].OwnServices;
        manager->SubServices = Read.Managers[k].SubServices;
    }
    for (const auto& read : Read.Services) {
        auto service = std::make_unique<tService>(read.Code);
        for (const tRef& a : read.Agents)
            service->Agents.push_back(as<tAgent>(a));
        sim.YellowPages->Services.push_back(std::move(service));
    }
    engine.LastSeq = Read.LastSeq;
    sim.Initialized = initialized;
    for (tBase* a = sim.AgentList.First(); a; a = a->NextItem()) {
        auto* agent = static_cast<tAgent*>(a);
        if (agent->Manager && agent->Manager->Net)
            sim.RegisterNet(agent->Manager->Net.get());
        for (tBase* c = agent->Assistants.First(); c; c = c->NextItem())
            if (auto& net = static_cast<tContinualAssistant*>(c)->Net)
                sim.RegisterNet(net.get());
    }

    // The calendar was built before the sequence numbers were read: build it again.  All
    // it holds must lie at or after the clock, what waits in the immediate list at it.
    bool early = false, late = false;
    ForEachWaitingMessage(sim, [&](const tMessageForm& Msg, const tDummy& Where) {
        if (&Where == &engine.Calendar)
            early = early || Msg.Time < engine.Now;
        else if (&Where == &engine.ImmediateList)
            late = late || Msg.Time != engine.Now;
    });
    if (early)
        inconsistent("its calendar holds a message due before the clock");
    if (late)
        inconsistent("its immediate list holds a message not due at the clock");

    // Objects that belong to nothing would be freed with the load, while the simulation
    // could still refer to them.
    for (std::uint32_t k = Read.Own + 1; k < Stream.ObjectCount; ++k)
        if (!Stream.HasOwner(k))
            inconsistent(objectName(Stream, k) + " belongs to nothing in the simulation");
    // Every message is the simulation's (checked above): it counts them from here on.
    for (std::uint32_t k = Read.Own + 1; k < Read.End; ++k)
        if (auto* msg = dynamic_cast<tMessageForm*>(Stream.ObjectAt(k)))
            msg->CountAlive();

    sim.AfterLoad();
}

// ---- registration and entry points -------------------------------------------------

void RegisterCheckpointClasses()
{
    RegisterKernelClasses();
    RegisterRandomClasses();
    // A loaded saved simulation owns the simulation, which other objects' destructors
    // still reach.
    ClassRegister.Insert(ClassRefOf<tSavedSimulation, true>("tSavedSimulation"));
    ClassRegister.Insert(ClassRefOf<tAgent>("tAgent"));
}

namespace {

tLoadedSimulation takeLoaded(const tLoadedGraph& Graph)
{
    auto& saved = Graph.RootAs<tSavedSimulation>();
    SetStreamPlan(saved.Streams); // checked by the load: changes the plan and nothing else
    tLoadedSimulation loaded{saved.TakeSimulation(), saved.TakeExtra()};
    GlobalSeed = saved.SharedSeed;
    SetLastEntitySerial(saved.EntitySerial);
    return loaded;
}

} // namespace

void SaveSimulation(std::streambuf& File, const tSimulation& Simulation, const tDummy* Extra)
{
    const tSavedSimulation saved(Simulation, Extra);
    SaveGraph(File, &saved);
}

tLoadedSimulation LoadSimulation(std::streambuf& File)
{
    return takeLoaded(LoadGraph(File));
}

std::string SaveSimulationBytes(const tSimulation& Simulation, const tDummy* Extra)
{
    const tSavedSimulation saved(Simulation, Extra);
    return SaveGraphBytes(&saved);
}

tLoadedSimulation LoadSimulationBytes(std::string_view Bytes)
{
    return takeLoaded(LoadGraphBytes(Bytes));
}
