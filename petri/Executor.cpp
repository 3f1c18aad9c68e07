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

// One message's run through the net of its component.
class tRun {
public:
    tRun(tMsgComponent& Owner, tMOPN& Net, tMessageForm* Msg)
        : owner(Owner), net(Net), msg(Msg), run(Net.Run)
    {
        // Also after a run that failed.
        run.Agenda.clear();
        run.AgendaNext = 0;
    }

    void Deliver()
    {
        if (!resume() && !start())
            fail(std::string(FitsNoInstanceText) + std::to_string(msg->Code));
        while (run.AgendaNext != run.Agenda.size() && !ended) {
            const tToken token = run.Agenda[run.AgendaNext++];
            at = static_cast<std::int32_t>(token.Transition);
            edge = 0;
            fire(token);
        }
        if (!ended && !waiting)
            fail(NeverMovesOnText);
    }

private:
    std::string place() const { return NetErrorPlace(owner.FileName, at, edge); }

    [[noreturn]] void fail(std::string_view Cause) const
    {
        throw EKarvel(place() + ": " + std::string(Cause));
    }

    // A kernel operation's or a routine's error, with the place it came from.
    template <class Body>
    decltype(auto) traced(Body&& body) const
    {
        try {
            return body();
        } catch (const std::exception& e) {
            throw ETrace(e, place());
        }
    }

    // The instance whose Entries holds the message (the first in Instances), found through
    // the net's index unless a damaged file left two holding one message.
    tStateVector* holder() const
    {
        if (!net.Run.Shared)
            return net.Run.Holders.Find(msg);
        for (tBase* s = net.Instances.First(); s; s = s->NextItem()) {
            auto* candidate = static_cast<tStateVector*>(s);
            const auto& entries = candidate->Entries;
            if (std::find(entries.begin(), entries.end(), msg) != entries.end())
                return candidate;
        }
        return nullptr;
    }

    // The instance that holds the message, resumed at the first transition that waits for
    // it.  An orphaned one ends at once: nobody is left for its answer.
    bool resume()
    {
        instance = holder();
        if (!instance)
            return false;
        if (instance->Orphaned) {
            endInstance();
            return true;
        }
        const std::int32_t v = firstWaiting(*instance);
        if (v == 0)
            fail(WaitsAtNoTransitionText);
        instance->Flags[v - 1] &= static_cast<std::uint8_t>(~WaitsForMessage);
        inHand = true;
        push({v, msg->Code});
        return true;
    }

    // The first transition whose flags say it waits for the message, or 0.  Eight flags at
    // a time: an instance waits at one transition at most.
    static std::int32_t firstWaiting(const tStateVector& Instance) noexcept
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
                const int bit = std::endian::native == std::endian::little
                                    ? std::countr_zero(waits)
                                    : std::countl_zero(waits);
                return v + bit / 8 + 1;
            }
        }
        for (; v < count; ++v)
            if (flags[v] & WaitsForMessage)
                return v + 1;
        return 0;
    }

    // A new instance with the tokens of the start transitions that accept the code.
    bool start()
    {
        const std::int32_t V = net.VertexCount();
        auto accepts = [&](std::int32_t v) {
            const std::int32_t named = net.Vertex(v)->NamedValue;
            return named == 0 || named == msg->Code;
        };
        const std::vector<std::int32_t>& starts = net.Run.Starts;
        if (std::none_of(starts.begin(), starts.end(), accepts))
            return false;
        std::unique_ptr<tStateVector> made(static_cast<tStateVector*>(net.Run.Spare.FirstOut()));
        if (!made)
            made = std::make_unique<tStateVector>(V);
        made->OwnerSerial = msg->Sender ? msg->Sender->Serial : owner.Serial;
        made->Entries.push_back(msg);
        if (!net.Run.Shared)
            net.Run.Holders.Add(msg, made.get());
        instance = made.get();
        net.Instances.Append(*made.release());
        inHand = true;
        for (std::int32_t v : starts) {
            if (!accepts(v))
                continue;
            const std::int32_t tokens = net.InitialState->MarkingAt(v - 1);
            instance->MarkingAt(v - 1) = tokens;
            for (std::int32_t k = 0; k < tokens; ++k)
                push({v, msg->Code});
        }
        return true;
    }

    // Takes the instance's entries out of the index, then out of Entries.
    void dropEntries()
    {
        if (!net.Run.Shared)
            for (const tDummy* entry : instance->Entries)
                net.Run.Holders.Remove(entry);
        instance->Entries.clear();
    }

    // Fires transition at (the token's).
    void fire(const tToken& Token)
    {
        const tTransition& transition = run.Transitions[at - 1];
        instance->MarkingAt(at - 1) = wrappedAdd(instance->MarkingAt(at - 1), -1);
        if (transition.Kind == tTransitionKind::tkUnset)
            fail(UnsetTransitionText);
        if (transition.Kind == tTransitionKind::tkDT && transition.First <= transition.Last) {
            act(choose(transition, Token.Choice));
        } else {
            for (std::int32_t e = transition.First; e <= transition.Last && !ended; ++e)
                act(e);
        }
        if (transition.IsEnd && !ended)
            endInstance();
    }

    std::int32_t choose(const tTransition& Transition, std::int64_t Choice)
    {
        for (std::int32_t e = Transition.First; e <= Transition.Last; ++e)
            if (run.Places[e - 1].Choice == Choice)
                return e;
        for (std::int32_t e = Transition.First; e <= Transition.Last; ++e)
            if (run.Places[e - 1].Choice == 0)
                return e;
        fail(std::string(NoChoiceText) + std::to_string(Choice));
    }

    void act(std::int32_t EdgeNumber)
    {
        edge = EdgeNumber;
        const tPlace& place = run.Places[edge - 1];
        if (place.Fault != fNone) [[unlikely]]
            fail(faultText(place.Fault));
        switch (place.Kind) {
        case tPlaceKind::pkNoPlace:
            pass(place, messageCode());
            break;
        case tPlaceKind::pkProgram:
            pass(place, runRoutine(place));
            break;
        case tPlaceKind::pkNotice:
        case tPlaceKind::pkSend:
            handOver(place, false, [&](tMessageForm* m) {
                m->Addressee = place.Edge->Component;
                owner.Send(m);
            });
            break;
        case tPlaceKind::pkRequest:
            handOver(place, place.Exec, [&](tMessageForm* m) {
                m->Addressee = place.Edge->Component;
                static_cast<tManager&>(owner).Request(m);
            });
            break;
        case tPlaceKind::pkResponse:
            handOver(place, false,
                     [&](tMessageForm* m) { static_cast<tManager&>(owner).Response(m); });
            break;
        case tPlaceKind::pkStart:
            handOver(place, place.Exec, [&](tMessageForm* m) {
                m->Addressee = place.Edge->Component;
                static_cast<tManager&>(owner).StartAssistant(m);
            });
            break;
        case tPlaceKind::pkFinish:
            handOver(place, false,
                     [&](tMessageForm* m) { static_cast<tContinualAssistant&>(owner).Finish(m); });
            break;
        case tPlaceKind::pkHold: {
            const tSimTime duration = place.Timed ? runRoutine(place) : place.ParamB;
            handOver(place, place.Exec, [&](tMessageForm* m) {
                static_cast<tContinualAssistant&>(owner).Hold(m, duration);
            });
            break;
        }
        }
    }

    // The message the place works on gets ParamA as its code (unless 0) and goes to
    // Operation, which queues it.  The instance's own message is then on its way: the
    // place waits for it when Waits, and otherwise the instance no longer has it.
    template <class Operation>
    void handOver(const tPlace& Place, bool Waits, Operation&& operation)
    {
        const auto use = static_cast<tUse>(Place.Use);
        std::unique_ptr<tMessageForm> made;
        tMessageForm* m = msg;
        if (use == tUse::New) {
            if (!Place.Form)
                fail(NoFormText);
            made.reset(Place.Form->NewMessage());
        } else {
            if (!hasMessage())
                fail(MessageGoneText);
            if (use == tUse::Own && !inHand)
                fail(MessageAwayText);
            if (use == tUse::Copy)
                made.reset(msg->Clone());
        }
        if (made)
            m = made.get();
        if (Place.ParamA != 0)
            m->Code = Place.ParamA;
        traced([&] { operation(m); });
        if (made) {
            (void)made.release(); // queued
            pass(Place, messageCode());
            return;
        }
        inHand = false;
        if (Waits) {
            wait(Place);
            return;
        }
        dropEntries();
        pass(Place, 0);
    }

    // The place's routine, which its checks found (the place's fault is raised otherwise).
    std::int64_t runRoutine(const tPlace& Place)
    {
        tNetStep step{owner, net, *instance, at, edge, *Place.Edge, hasMessage() ? msg : nullptr};
        return traced([&] { return Place.Routine(step); });
    }

    void pass(const tPlace& Place, std::int64_t Choice)
    {
        if (Place.Target == 0)
            return;
        std::int32_t& tokens = instance->MarkingAt(Place.Target - 1);
        tokens = wrappedAdd(tokens, 1);
        push({Place.Target, Choice});
    }

    // Every token passed on for one message counts against the limit, which so bounds
    // both the firings and the tokens waiting to fire.
    void push(const tToken& Token)
    {
        if (++passed > MaxTokensPerMessage) {
            at = static_cast<std::int32_t>(Token.Transition);
            fail(LoopsText);
        }
        run.Agenda.push_back(Token);
    }

    void wait(const tPlace& Place)
    {
        if (Place.Target == 0)
            fail(WaitsNowhereText);
        std::int32_t& tokens = instance->MarkingAt(Place.Target - 1);
        tokens = wrappedAdd(tokens, 1);
        instance->Flags[Place.Target - 1] |= WaitsForMessage;
        waiting = true;
    }

    // The instance leaves Instances, cleared as a new one would be, to start the next
    // instance of the net.
    void endInstance()
    {
        ended = true;
        run.Agenda.clear();
        run.AgendaNext = 0;
        dropEntries();
        tStateVector& done = *instance;
        instance = nullptr;
        if (done.Count > 0) {
            std::fill_n(done.Marking, done.Count, 0);
            std::fill_n(done.Flags, done.Count, 0);
            for (std::int32_t v = 0; v < done.Count; ++v)
                done.ListAt(v).Clear();
        }
        done.OwnerSerial = 0;
        done.Orphaned = 0;
        net.Run.Spare.Append(done);
    }

    bool hasMessage() const noexcept { return !instance->Entries.empty(); }
    std::int64_t messageCode() const noexcept { return hasMessage() ? msg->Code : 0; }

    tMsgComponent& owner;
    tMOPN& net;
    tMessageForm* msg;
    tStateVector* instance = nullptr;
    // The instance's message is with the handler, not sent on.
    bool inHand = false;
    // A place waits for the message: the instance rests until it comes back.
    bool waiting = false;
    bool ended = false;
    // The net's: a run never starts another.
    tMOPN::tRunState& run;
    std::int32_t passed = 0;
    // Where the run is, for errors.
    std::int32_t at = 0;
    std::int32_t edge = 0;
};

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
        if (Net.InitialState->MarkingAt(v - 1) > 0)
            run.Starts.push_back(v);
    run.Holders.Clear();
    run.Shared = false;
    run.CompiledFor = nullptr; // made again from the net as it is now
    for (tBase* s = Net.Instances.First(); s; s = s->NextItem()) {
        auto* instance = static_cast<tStateVector*>(s);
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
        place.Exec = edge.EdgeKind == tEdgeKind::ekExec;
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
    if (!run.Prepared)
        prepare(*net);
    if (run.CompiledFor != &Owner || run.CompiledPrograms != Programs.data() ||
        run.CompiledProgramCount != Programs.size()) [[unlikely]]
        compile(*net, Owner, Programs);
    tRun(Owner, *net, Msg).Deliver();
}
