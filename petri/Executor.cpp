#include "petri/Executor.h"

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"
#include "petri/Net.h"

#include <algorithm>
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

// A token ready to fire its transition, with the choice it brings.
struct tToken {
    std::int32_t Transition;
    std::int64_t Choice;
};

// Tokens ready to fire, first in first out: taken from Next on, appended at the end.  The
// array keeps its room from one message to the next, so that a message costs no
// allocation for it.
struct tAgenda {
    std::vector<tToken> Tokens;
    std::size_t Next = 0;

    bool empty() const noexcept { return Next == Tokens.size(); }
    tToken take() noexcept { return Tokens[Next++]; }
    void push_back(const tToken& Token) { Tokens.push_back(Token); }
    void clear() noexcept
    {
        Tokens.clear();
        Next = 0;
    }
};

tAgenda& agendaOfThisThread()
{
    thread_local tAgenda agenda;
    agenda.clear(); // also of a run that failed
    return agenda;
}

// One message's run through the net of its component.
class tRun {
public:
    tRun(tMsgComponent& Owner, tMOPN& Net, tNetPrograms Programs, tMessageForm* Msg)
        : owner(Owner), net(Net), programs(Programs), msg(Msg)
    {
    }

    void Deliver()
    {
        if (!resume() && !start())
            fail(std::string(FitsNoInstanceText) + std::to_string(msg->Code));
        while (!agenda.empty() && !ended) {
            const tToken token = agenda.take();
            at = token.Transition;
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
            if (word & lowBits)
                break;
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
        const tVertex& vertex = *net.Vertex(at);
        instance->MarkingAt(at - 1) = wrappedAdd(instance->MarkingAt(at - 1), -1);
        if (vertex.TransitionKind == tTransitionKind::tkUnset)
            fail(UnsetTransitionText);
        const tMOPN::tEdgeRange range = net.EdgesOf(at);
        if (vertex.TransitionKind == tTransitionKind::tkDT && range.First <= range.Last) {
            act(choose(range, Token.Choice));
        } else {
            for (std::int32_t e = range.First; e <= range.Last && !ended; ++e)
                act(e);
        }
        if (vertex.IsEnd && !ended)
            endInstance();
    }

    std::int32_t choose(const tMOPN::tEdgeRange& Range, std::int64_t Choice)
    {
        for (std::int32_t e = Range.First; e <= Range.Last; ++e)
            if (net.Edge(e)->ParamC == Choice)
                return e;
        for (std::int32_t e = Range.First; e <= Range.Last; ++e)
            if (net.Edge(e)->ParamC == 0)
                return e;
        fail(std::string(NoChoiceText) + std::to_string(Choice));
    }

    void act(std::int32_t EdgeNumber)
    {
        edge = EdgeNumber;
        const tEdge& place = *net.Edge(edge);
        if (place.EdgeKind == tEdgeKind::ekUnset)
            fail(UnsetEdgeText);
        if (place.Target < 0 || place.Target > net.VertexCount())
            fail(NoTargetText);
        const bool exec = place.EdgeKind == tEdgeKind::ekExec;
        switch (place.PlaceKind) {
        case tPlaceKind::pkNoPlace:
            pass(place, messageCode());
            break;
        case tPlaceKind::pkProgram:
            pass(place, runRoutine(place));
            break;
        case tPlaceKind::pkNotice:
        case tPlaceKind::pkSend:
            handOver(place, false, [&](tMessageForm* m) {
                m->Addressee = place.Component;
                owner.Send(m);
            });
            break;
        case tPlaceKind::pkRequest: {
            tManager& requester = manager();
            handOver(place, exec, [&](tMessageForm* m) {
                m->Addressee = place.Component;
                requester.Request(m);
            });
            break;
        }
        case tPlaceKind::pkResponse: {
            tManager& responder = manager();
            handOver(place, false, [&](tMessageForm* m) { responder.Response(m); });
            break;
        }
        case tPlaceKind::pkStart: {
            tManager& starter = manager();
            tSimComponent* assistant = place.Component;
            const tMsgComponent* target = assistant ? assistant->DeliveryTarget() : nullptr;
            if (!target || target != assistant || target->IsManager())
                fail(NoAssistantText);
            handOver(place, exec, [&](tMessageForm* m) {
                m->Addressee = assistant;
                starter.StartAssistant(m);
            });
            break;
        }
        case tPlaceKind::pkFinish: {
            tContinualAssistant& finisher = continual();
            handOver(place, false, [&](tMessageForm* m) { finisher.Finish(m); });
            break;
        }
        case tPlaceKind::pkHold: {
            tContinualAssistant& holder = continual();
            const bool timed = place.Component || place.ComponentValue != 0;
            const tSimTime duration = timed ? runRoutine(place) : place.ParamB;
            handOver(place, exec, [&](tMessageForm* m) { holder.Hold(m, duration); });
            break;
        }
        }
    }

    // The message the place works on gets ParamA as its code (unless 0) and goes to
    // Operation, which queues it.  The instance's own message is then on its way: the
    // place waits for it when Waits, and otherwise the instance no longer has it.
    template <class Operation>
    void handOver(const tEdge& Place, bool Waits, Operation&& operation)
    {
        const tUse use = useOf(Place);
        std::unique_ptr<tMessageForm> made;
        tMessageForm* m = msg;
        if (use == tUse::New) {
            const tMessageForm* form = Place.FormType->Form;
            if (!form)
                fail(NoFormText);
            made.reset(form->NewMessage());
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

    std::int64_t runRoutine(const tEdge& Place)
    {
        const std::int32_t number = Place.ComponentValue;
        if (Place.Component != &owner || number < 1 ||
            static_cast<std::size_t>(number) > programs.size() || !programs[number - 1].Routine)
            fail(NoRoutineText);
        tNetStep step{owner, net, *instance, at, edge, Place, hasMessage() ? msg : nullptr};
        return traced([&] { return programs[number - 1].Routine(step); });
    }

    void pass(const tEdge& Place, std::int64_t Choice)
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
            at = Token.Transition;
            fail(LoopsText);
        }
        agenda.push_back(Token);
    }

    void wait(const tEdge& Place)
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
        agenda.clear();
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

    tManager& manager()
    {
        if (!owner.IsManager())
            fail(ManagersOnlyText);
        return static_cast<tManager&>(owner);
    }

    tContinualAssistant& continual()
    {
        auto* assistant = dynamic_cast<tContinualAssistant*>(&owner);
        if (!assistant)
            fail(AssistantsOnlyText);
        return *assistant;
    }

    tMsgComponent& owner;
    tMOPN& net;
    tNetPrograms programs;
    tMessageForm* msg;
    tStateVector* instance = nullptr;
    // The instance's message is with the handler, not sent on.
    bool inHand = false;
    // A place waits for the message: the instance rests until it comes back.
    bool waiting = false;
    bool ended = false;
    // One per thread (a run never starts another).
    tAgenda& agenda = agendaOfThisThread();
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
    if (!net->Run.Prepared)
        prepare(*net);
    tRun(Owner, *net, Programs, Msg).Deliver();
}
