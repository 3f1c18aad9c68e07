#include "petri/Executor.h"

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"
#include "petri/Net.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace {

// What a place works on, from its form specification.
enum class tUse : std::uint8_t {
    Own,  // the instance's message ("-" or "=")
    Copy, // a clone of it ("~", and every Notice but one of a new message)
    New,  // a new message of the form ("+", or a form's letter)
};

tUse useOf(const tEdge& Place)
{
    const tFormType* form = Place.FormType.get();
    tUse use = tUse::Own;
    if (form && form->Letter == '~')
        use = tUse::Copy;
    else if (form && form->Letter != '=')
        use = tUse::New;
    if (Place.PlaceKind == tPlaceKind::pkNotice && use == tUse::Own)
        use = tUse::Copy;
    return use;
}

std::int32_t wrappedAdd(std::int32_t Value, std::int32_t Delta) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Value) +
                                     static_cast<std::uint32_t>(Delta));
}

using tToken = tMOPN::tRunState::tToken;
using tPlace = tMOPN::tRunState::tPlace;
using tTransition = tMOPN::tRunState::tTransition;

// A place's fault, found when the net is made ready to run: the first of its checks that
// fails, raised when the place acts.
enum tFault : std::uint8_t {
    fNone,
    fUnsetEdge,
    fNoTarget,
    fManagersOnly,
    fNoAssistant,
    fAssistantsOnly,
    fNoRoutine,
};

std::string_view faultText(std::uint8_t Fault) noexcept
{
    switch (Fault) {
    case fUnsetEdge:
        return UnsetEdgeText;
    case fNoTarget:
        return NoTargetText;
    case fManagersOnly:
        return ManagersOnlyText;
    case fNoAssistant:
        return NoAssistantText;
    case fAssistantsOnly:
        return AssistantsOnlyText;
    default:
        return NoRoutineText;
    }
}

// Where a run is, for its errors: the transition firing and the place acting (0 for none).
struct tWhere {
    std::int32_t At = 0;
    std::int32_t Edge = 0;
};

[[noreturn, gnu::cold, gnu::noinline]] void failAt(const tMsgComponent& Owner, tWhere Where,
                                                   std::string_view Cause)
{
    throw EKarvel(NetErrorPlace(Owner.FileName, Where.At, Where.Edge) + ": " + std::string(Cause));
}

[[noreturn, gnu::cold, gnu::noinline]] void failAt(const tMsgComponent& Owner, tWhere Where,
                                                   std::string_view Cause, std::int64_t Number)
{
    failAt(Owner, Where, std::string(Cause) + std::to_string(Number));
}

// A kernel operation's or a routine's error, with the place it came from.
[[noreturn, gnu::cold, gnu::noinline]] void traceAt(const tMsgComponent& Owner, tWhere Where,
                                                    const std::exception& Error)
{
    throw ETrace(Error, NetErrorPlace(Owner.FileName, Where.At, Where.Edge));
}

// The first transition whose flags say it waits for the message, or 0.  Eight flags at a
// time: an instance waits at one transition at most.
std::int32_t firstWaiting(const tStateVector& Instance) noexcept
{
    const std::uint8_t* flags = Instance.Flags;
    const std::int32_t count = Instance.Count;
    std::int32_t v = 0;
    constexpr std::uint64_t lowBits = 0x0101010101010101ull * WaitsForMessage;
    for (; v + 8 <= count; v += 8) {
        std::uint64_t word;
        std::memcpy(&word, flags + v, sizeof word);
        // The first flag that waits holds the word's first set bit in memory order.
        if (const std::uint64_t waits = word & lowBits) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(waits)
                                                                       : std::countl_zero(waits);
            return v + bit / 8 + 1;
        }
    }
    for (; v < count; ++v)
        if (flags[v] & WaitsForMessage)
            return v + 1;
    return 0;
}

// The instance whose Entries holds Msg (the first in Instances), found through the net's
// index unless a damaged file left two holding one message.
tStateVector* holderOf(const tMOPN& Net, const tMessageForm* Msg)
{
    if (!Net.Run.Shared) [[likely]]
        return Net.Run.Holders.Find(Msg);
    for (tBase* s = Net.Instances.First(); s; s = s->NextItem()) {
        auto* candidate = static_cast<tStateVector*>(s);
        const auto& entries = candidate->Entries;
        if (std::find(entries.begin(), entries.end(), Msg) != entries.end())
            return candidate;
    }
    return nullptr;
}

// Takes the instance's entries out of the net's index, then out of Entries.
void dropEntries(tMOPN& Net, tStateVector& Instance) noexcept
{
    if (!Net.Run.Shared)
        for (const tDummy* entry : Instance.Entries)
            Net.Run.Holders.Remove(entry);
    Instance.Entries.clear();
}

// The instance leaves Instances, cleared as a new one would be, to start the next instance
// of the net.
void endInstance(tMOPN& Net, tStateVector& Done) noexcept
{
    dropEntries(Net, Done);
    if (Done.Count > 0) {
        std::fill_n(Done.Marking, Done.Count, 0);
        std::fill_n(Done.Flags, Done.Count, 0);
        if (Net.Run.ListsHoldItems)
            for (std::int32_t v = 0; v < Done.Count; ++v)
                Done.ListAt(v).Clear();
    }
    Done.OwnerSerial = 0;
    Done.Orphaned = 0;
    Done.WaitingAt = 0;
    Net.Run.Spare.Append(Done);
}

// Room for N more tokens in Room, which grows by doubling.
[[gnu::noinline]] tToken* widen(std::vector<tToken>& Room)
{
    Room.resize(std::max<std::size_t>(16, 2 * Room.size()));
    return Room.data();
}

// The agenda of one message: the tokens ready to fire, first in first out.  A token put
// while none waits is held alone, in registers; the others queue in the net's array, which
// keeps its room from one message to the next.  While one is held alone the queue is empty.
class tAgenda {
public:
    explicit tAgenda(std::vector<tToken>& Room) noexcept
        : room(Room), tokens(Room.data()), capacity(Room.size())
    {
    }
    [[nodiscard]] bool IsEmpty() const noexcept { return !alone && next == end; }
    tToken Take() noexcept
    {
        if (alone) {
            alone = false;
            return single;
        }
        const tToken token = tokens[next++];
        if (next == end)
            next = end = 0;
        return token;
    }
    void Put(std::int32_t Transition, std::int64_t Choice)
    {
        if (!alone && next == end) {
            alone = true;
            single = {Transition, Choice};
            return;
        }
        if (alone) {
            alone = false;
            queue(single);
        }
        queue({Transition, Choice});
    }

private:
    void queue(const tToken& Token)
    {
        if (end == capacity) [[unlikely]] {
            tokens = widen(room);
            capacity = room.size();
        }
        tokens[end++] = Token;
    }

    std::vector<tToken>& room;
    tToken* tokens;
    std::size_t capacity;
    std::size_t next = 0;
    std::size_t end = 0;
    bool alone = false;
    tToken single{};
};

// One message's run through the net of its component: Msg continues the instance that
// holds it or starts one, and its tokens fire until the instance waits or ends.
void deliver(tMsgComponent& Owner, tMOPN& Net, tMessageForm* Msg)
{
    tMOPN::tRunState& run = Net.Run;
    tAgenda agenda(run.Agenda);
    tWhere where;
    std::int32_t passed = 0;
    // Every token passed on for one message counts against the limit, which so bounds both
    // the firings and the tokens waiting to fire.
    auto push = [&](std::int32_t Transition, std::int64_t Choice) {
        if (++passed > MaxTokensPerMessage) [[unlikely]]
            failAt(Owner, {Transition, where.Edge}, LoopsText);
        agenda.Put(Transition, Choice);
    };

    tStateVector* instance = holderOf(Net, Msg);
    if (instance) {
        // An orphaned instance ends at once: nobody is left for its answer.
        if (instance->Orphaned) {
            endInstance(Net, *instance);
            return;
        }
        const std::int32_t v = run.ScanFlags ? firstWaiting(*instance) : instance->WaitingAt;
        if (v == 0)
            failAt(Owner, where, WaitsAtNoTransitionText);
        instance->Flags[v - 1] &= static_cast<std::uint8_t>(~WaitsForMessage);
        instance->WaitingAt = 0;
        push(v, Msg->Code);
    } else {
        // A new instance with the tokens of the start transitions that accept the code.
        auto accepts = [&](const tMOPN::tRunState::tStart& Start) {
            return Start.Named == 0 || Start.Named == Msg->Code;
        };
        if (std::none_of(run.Starts.begin(), run.Starts.end(), accepts))
            failAt(Owner, where, FitsNoInstanceText, Msg->Code);
        std::unique_ptr<tStateVector> made(static_cast<tStateVector*>(run.Spare.FirstOut()));
        if (!made)
            made = std::make_unique<tStateVector>(Net.VertexCount());
        made->OwnerSerial = Msg->Sender ? Msg->Sender->Serial : Owner.Serial;
        made->Entries.push_back(Msg);
        if (!run.Shared)
            run.Holders.Add(Msg, made.get());
        instance = made.get();
        Net.Instances.Append(*made.release());
        for (const tMOPN::tRunState::tStart& start : run.Starts) {
            if (!accepts(start))
                continue;
            instance->MarkingAt(start.Transition - 1) = start.Tokens;
            for (std::int32_t k = 0; k < start.Tokens; ++k)
                push(start.Transition, Msg->Code);
        }
    }

    std::int32_t* const marking = instance->Marking;
    const tTransition* const transitions = run.Transitions.data();
    const tPlace* const places = run.Places.data();
    // The instance still holds its message (its Entries are not empty).
    bool holding = true;
    // The instance's message is with the handler, not sent on.
    bool inHand = true;
    // A place waits for the message: the instance rests until it comes back.
    bool waiting = false;
    auto routine = [&](const tPlace& Place) -> std::int64_t {
        tNetStep step{
            Owner, Net, *instance, where.At, where.Edge, *Place.Edge, holding ? Msg : nullptr};
        try {
            return Place.Routine(step);
        } catch (const std::exception& e) {
            traceAt(Owner, where, e);
        }
    };

    // The place's token waits at Target with the message.
    auto waitAt = [&](std::int32_t Target) {
        marking[Target - 1] = wrappedAdd(marking[Target - 1], 1);
        instance->Flags[Target - 1] |= WaitsForMessage;
        instance->WaitingAt = Target;
        waiting = true;
    };

    while (!agenda.IsEmpty()) {
        const tToken token = agenda.Take();
        where = {static_cast<std::int32_t>(token.Transition), 0};
        const tTransition& transition = transitions[where.At - 1];
        marking[where.At - 1] = wrappedAdd(marking[where.At - 1], -1);
        if (transition.Kind == tTransitionKind::tkUnset) [[unlikely]]
            failAt(Owner, where, UnsetTransitionText);
        std::int32_t first = transition.First;
        std::int32_t last = transition.Last;
        if (transition.Kind == tTransitionKind::tkDT && first <= last) {
            // The first place whose choice is the token's, else the first with none.
            std::int32_t chosen = 0;
            for (std::int32_t e = first; e <= last && !chosen; ++e)
                if (places[e - 1].Choice == token.Choice)
                    chosen = e;
            for (std::int32_t e = first; e <= last && !chosen; ++e)
                if (places[e - 1].Choice == 0)
                    chosen = e;
            if (!chosen)
                failAt(Owner, where, NoChoiceText, token.Choice);
            first = last = chosen;
        }
        for (std::int32_t e = first; e <= last; ++e) {
            where.Edge = e;
            const tPlace& place = places[e - 1];
            if (place.Asks) {
                // The instance's own message asked of the place's addressee, the answer
                // awaited: the general path below, without what cannot apply.
                if (!holding)
                    failAt(Owner, where, MessageGoneText);
                if (!inHand)
                    failAt(Owner, where, MessageAwayText);
                if (place.ParamA != 0)
                    Msg->Code = place.ParamA;
                Msg->Addressee = place.Addressee;
                try {
                    static_cast<tManager&>(Owner).Request(Msg);
                } catch (const std::exception& e) {
                    traceAt(Owner, where, e);
                }
                inHand = false;
                waitAt(place.Target);
                continue;
            }
            if (place.Fault != fNone) [[unlikely]]
                failAt(Owner, where, faultText(place.Fault));
            std::int64_t choice;
            if (place.Kind == tPlaceKind::pkNoPlace) {
                choice = holding ? Msg->Code : 0;
            } else if (place.Kind == tPlaceKind::pkProgram) {
                choice = routine(place);
            } else {
                // The message the place works on gets ParamA as its code (unless 0) and goes
                // to the place's operation, which queues it.  The instance's own message is
                // then on its way: the place waits for it when it waits, and otherwise the
                // instance no longer has it.
                const tSimTime duration = place.Kind != tPlaceKind::pkHold ? 0
                                          : place.Timed                    ? routine(place)
                                                                           : place.ParamB;
                const auto use = static_cast<tUse>(place.Use);
                std::unique_ptr<tMessageForm> made;
                tMessageForm* m = Msg;
                if (use == tUse::New) {
                    if (!place.Form)
                        failAt(Owner, where, NoFormText);
                    made.reset(place.Form->NewMessage());
                    m = made.get();
                } else {
                    if (!holding)
                        failAt(Owner, where, MessageGoneText);
                    if (use == tUse::Own && !inHand)
                        failAt(Owner, where, MessageAwayText);
                    if (use == tUse::Copy) {
                        made.reset(Msg->Clone());
                        m = made.get();
                    }
                }
                if (place.ParamA != 0)
                    m->Code = place.ParamA;
                try {
                    switch (place.Kind) {
                    case tPlaceKind::pkNotice:
                    case tPlaceKind::pkSend:
                        m->Addressee = place.Addressee;
                        Owner.Send(m);
                        break;
                    case tPlaceKind::pkRequest:
                        m->Addressee = place.Addressee;
                        static_cast<tManager&>(Owner).Request(m);
                        break;
                    case tPlaceKind::pkResponse:
                        static_cast<tManager&>(Owner).Response(m);
                        break;
                    case tPlaceKind::pkStart:
                        m->Addressee = place.Addressee;
                        static_cast<tManager&>(Owner).StartAssistant(m);
                        break;
                    case tPlaceKind::pkFinish:
                        static_cast<tContinualAssistant&>(Owner).Finish(m);
                        break;
                    default: // pkHold
                        static_cast<tContinualAssistant&>(Owner).Hold(m, duration);
                        break;
                    }
                } catch (const std::exception& e) {
                    traceAt(Owner, where, e);
                }
                if (made) {
                    (void)made.release(); // queued
                    choice = holding ? Msg->Code : 0;
                } else {
                    inHand = false;
                    if (place.Waits) {
                        if (place.Target == 0)
                            failAt(Owner, where, WaitsNowhereText);
                        waitAt(place.Target);
                        continue;
                    }
                    dropEntries(Net, *instance);
                    holding = false;
                    choice = 0;
                }
            }
            if (place.Target != 0) {
                marking[place.Target - 1] = wrappedAdd(marking[place.Target - 1], 1);
                push(place.Target, choice);
            }
        }
        if (transition.IsEnd) {
            endInstance(Net, *instance);
            return;
        }
    }
    if (!waiting)
        failAt(Owner, where, NeverMovesOnText);
}

} // namespace

std::string NetErrorPlace(std::string_view FileName, std::int32_t Transition, std::int32_t Edge)
{
    std::string text = "Petri net " + std::string(FileName);
    if (Transition != 0)
        text += ", transition " + std::to_string(Transition);
    if (Edge != 0)
        text += ", edge " + std::to_string(Edge);
    return text;
}

void RegisterNetPrograms(tMsgComponent& Owner, tNetPrograms Programs)
{
    for (std::size_t k = 0; k < Programs.size(); ++k)
        Owner.Simulation->RegisterAddress(&Owner, std::string(Programs[k].Name),
                                          static_cast<std::int32_t>(k + 1));
}

namespace {

// Makes what the executor keeps beside the instances of Net from them and from the net.
void prepare(tMOPN& Net)
{
    tMOPN::tRunState& run = Net.Run;
    run.Starts.clear();
    for (std::int32_t v = 1; v <= Net.VertexCount(); ++v)
        if (const std::int32_t tokens = Net.InitialState->MarkingAt(v - 1); tokens > 0)
            run.Starts.push_back({v, Net.Vertex(v)->NamedValue, tokens});
    run.Holders.Clear();
    run.Shared = false;
    run.ScanFlags = false;
    run.ListsHoldItems = false;
    run.CompiledFor = nullptr; // made again from the net as it is now
    for (tBase* s = Net.Instances.First(); s; s = s->NextItem()) {
        auto* instance = static_cast<tStateVector*>(s);
        instance->WaitingAt = firstWaiting(*instance);
        for (std::int32_t v = 0; v < instance->Count; ++v)
            run.ListsHoldItems = run.ListsHoldItems || !instance->ListAt(v).IsEmpty();
        for (std::int32_t v = instance->WaitingAt; v > 0 && v < instance->Count; ++v)
            run.ScanFlags = run.ScanFlags || (instance->Flags[v] & WaitsForMessage) != 0;
        for (const tDummy* entry : instance->Entries) {
            if (!entry)
                continue;
            if (const tStateVector* holder = run.Holders.Find(entry))
                run.Shared = run.Shared || holder != instance;
            else
                run.Holders.Add(entry, instance);
        }
    }
    run.Prepared = true;
}

// Reads the transitions and places of Net once into the forms a run acts on, with the
// checks that depend only on them, on Owner and on Programs done ahead.
void compile(tMOPN& Net, const tMsgComponent& Owner, tNetPrograms Programs)
{
    tMOPN::tRunState& run = Net.Run;
    const std::int32_t V = Net.VertexCount();
    run.Transitions.clear();
    for (std::int32_t v = 1; v <= V; ++v) {
        const tVertex& vertex = *Net.Vertex(v);
        const tMOPN::tEdgeRange range = Net.EdgesOf(v);
        run.Transitions.push_back(
            {range.First, range.Last, vertex.TransitionKind, vertex.IsEnd != 0});
    }
    const bool manager = Owner.IsManager();
    const bool continual = dynamic_cast<const tContinualAssistant*>(&Owner) != nullptr;
    auto routineOf = [&](const tEdge& Edge) -> tNetRoutine {
        const std::int32_t number = Edge.ComponentValue;
        if (Edge.Component != &Owner || number < 1 ||
            static_cast<std::size_t>(number) > Programs.size())
            return nullptr;
        return Programs[number - 1].Routine;
    };
    run.Places.clear();
    for (std::int32_t e = 1; e <= Net.EdgeCount; ++e) {
        const tEdge& edge = *Net.Edge(e);
        tPlace place{};
        place.Edge = &edge;
        place.Target = edge.Target;
        place.ParamA = edge.ParamA;
        place.ParamB = edge.ParamB;
        place.Choice = edge.ParamC;
        place.Kind = edge.PlaceKind;
        place.Addressee = edge.Component;
        place.Waits =
            edge.EdgeKind == tEdgeKind::ekExec &&
            (edge.PlaceKind == tPlaceKind::pkRequest || edge.PlaceKind == tPlaceKind::pkStart ||
             edge.PlaceKind == tPlaceKind::pkHold);
        place.Use = static_cast<std::uint8_t>(useOf(edge));
        place.Form = edge.FormType ? edge.FormType->Form : nullptr;
        std::uint8_t fault = fNone;
        switch (edge.PlaceKind) {
        case tPlaceKind::pkProgram:
            place.Routine = routineOf(edge);
            fault = place.Routine ? fNone : fNoRoutine;
            break;
        case tPlaceKind::pkRequest:
        case tPlaceKind::pkResponse:
            fault = manager ? fNone : fManagersOnly;
            break;
        case tPlaceKind::pkStart: {
            tSimComponent* assistant = edge.Component;
            const tMsgComponent* target = assistant ? assistant->DeliveryTarget() : nullptr;
            if (!manager)
                fault = fManagersOnly;
            else if (!target || target != assistant || target->IsManager())
                fault = fNoAssistant;
            break;
        }
        case tPlaceKind::pkFinish:
            fault = continual ? fNone : fAssistantsOnly;
            break;
        case tPlaceKind::pkHold:
            place.Timed = edge.Component || edge.ComponentValue != 0;
            if (!continual) {
                fault = fAssistantsOnly;
            } else if (place.Timed) {
                place.Routine = routineOf(edge);
                fault = place.Routine ? fNone : fNoRoutine;
            }
            break;
        case tPlaceKind::pkNoPlace:
        case tPlaceKind::pkNotice:
        case tPlaceKind::pkSend:
            break;
        }
        // The checks of every place come first.
        if (edge.Target < 0 || edge.Target > V)
            fault = fNoTarget;
        if (edge.EdgeKind == tEdgeKind::ekUnset)
            fault = fUnsetEdge;
        place.Fault = fault;
        place.Asks = fault == fNone && edge.PlaceKind == tPlaceKind::pkRequest && place.Waits &&
                     place.Use == static_cast<std::uint8_t>(tUse::Own) && edge.Target != 0;
        run.Places.push_back(place);
    }
    run.CompiledFor = &Owner;
    run.CompiledPrograms = Programs.data();
    run.CompiledProgramCount = Programs.size();
}

tMOPN* netOf(const tMsgComponent& Owner)
{
    tNetBase* net = Owner.Net.get();
    if (net && typeid(*net) == typeid(tMOPN))
        return static_cast<tMOPN*>(net);
    return dynamic_cast<tMOPN*>(net);
}

} // namespace

void RunNet(tMsgComponent& Owner, tMessageForm*& Msg, tNetPrograms Programs)
{
    tMOPN* net = netOf(Owner);
    if (!net)
        throw EKarvel("Component " + std::to_string(Owner.Id) + " " + std::string(NoNetText));
    tMOPN::tRunState& run = net->Run;
    // A net not yet prepared has been compiled for nobody.
    if (run.CompiledFor != &Owner || run.CompiledPrograms != Programs.data() ||
        run.CompiledProgramCount != Programs.size()) [[unlikely]] {
        if (!run.Prepared)
            prepare(*net);
        compile(*net, Owner, Programs);
    }
    deliver(Owner, *net, Msg);
}
