#include "petri/Executor.h"

#include "kernel/Assistant.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"
#include "petri/Net.h"

#include <algorithm>
#include <deque>
#include <memory>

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

std::deque<tToken>& agendaOfThisThread()
{
    thread_local std::deque<tToken> agenda;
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
            const tToken token = agenda.front();
            agenda.pop_front();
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

    // The instance whose Entries holds the message, resumed at the transition that waits
    // for it.  An orphaned one ends at once: nobody is left for its answer.
    bool resume()
    {
        for (tBase* s = net.Instances.First(); s; s = s->NextItem()) {
            auto* candidate = static_cast<tStateVector*>(s);
            const auto& entries = candidate->Entries;
            if (std::find(entries.begin(), entries.end(), msg) == entries.end())
                continue;
            instance = candidate;
            if (instance->Orphaned) {
                endInstance();
                return true;
            }
            for (std::int32_t v = 1; v <= net.VertexCount(); ++v) {
                std::uint8_t& flags = instance->Flags[v - 1];
                if (flags & WaitsForMessage) {
                    flags &= static_cast<std::uint8_t>(~WaitsForMessage);
                    inHand = true;
                    push({v, msg->Code});
                    return true;
                }
            }
            fail(WaitsAtNoTransitionText);
        }
        return false;
    }

    // A new instance with the tokens of the start transitions that accept the code.
    bool start()
    {
        const std::int32_t V = net.VertexCount();
        auto accepts = [&](std::int32_t v) {
            const tVertex& vertex = *net.Vertex(v);
            return net.InitialState->MarkingAt(v - 1) > 0 &&
                   (vertex.NamedValue == 0 || vertex.NamedValue == msg->Code);
        };
        bool any = false;
        for (std::int32_t v = 1; v <= V && !any; ++v)
            any = accepts(v);
        if (!any)
            return false;
        auto made = std::make_unique<tStateVector>(V);
        made->OwnerSerial = msg->Sender ? msg->Sender->Serial : owner.Serial;
        made->Entries.push_back(msg);
        instance = made.get();
        net.Instances.LastIn(made.release());
        inHand = true;
        for (std::int32_t v = 1; v <= V; ++v) {
            if (!accepts(v))
                continue;
            const std::int32_t tokens = net.InitialState->MarkingAt(v - 1);
            instance->MarkingAt(v - 1) = tokens;
            for (std::int32_t k = 0; k < tokens; ++k)
                push({v, msg->Code});
        }
        return true;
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
        instance->Entries.clear();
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

    void endInstance()
    {
        ended = true;
        agenda.clear();
        delete instance; // leaves Instances
        instance = nullptr;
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
    // Tokens ready to fire, first in first out.  One per thread, kept between messages so
    // that a message costs no allocation for it (a run never starts another).
    std::deque<tToken>& agenda = agendaOfThisThread();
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

void RunNet(tMsgComponent& Owner, tMessageForm*& Msg, tNetPrograms Programs)
{
    auto* net = dynamic_cast<tMOPN*>(Owner.Net.get());
    if (!net)
        throw EKarvel("Component " + std::to_string(Owner.Id) + " " + std::string(NoNetText));
    tRun(Owner, *net, Programs, Msg).Deliver();
}
