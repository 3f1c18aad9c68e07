#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class tEdge;
class tMessageForm;
class tMOPN;
class tMsgComponent;
class tStateVector;

// Running a net: the rules by which a manager or continual assistant behaves as its net
// says (docs/petri-nets.md has them with worked examples).
//
// An instance (a tStateVector in the net's Instances) follows one message: the message
// that started it, kept in Entries while the instance has it.  A message that reaches the
// component continues the instance whose Entries holds it, or else starts a new instance
// at the start transitions (those with initial tokens) that accept its code (a named
// value of 0 accepts any).  A transition fires for each token it gets, at once: an ST
// transition puts a token into each of its places, in file order; a DT transition into
// one, the first whose ParamC equals the choice (the result of the Program routine whose
// place brought the token, otherwise the code of the instance's message), else the first
// whose ParamC is 0.  A place acts on a message and passes its token to its Target at once
// (Target 0: the token is gone), except that an Exec place that hands the instance's
// message to a Request, Start or Hold waits for the message to come back: its Target holds
// the token, flagged WaitsForMessage, until then.  An end transition ends the instance once
// its places have acted.  Between two messages every instance waits for its message.
//
// Errors are EKarvel (ETrace for one raised by a kernel operation or a routine) naming the
// net file, the transition and the edge: NetErrorPlace, then a cause from the texts below.

// A flag of tStateVector::Flags: the tokens of this transition wait for the instance's
// message to come back.
inline constexpr std::uint8_t WaitsForMessage = 1;

// Tokens an instance may pass on to its transitions for one message (its start tokens
// included), beyond which it is taken to loop for ever.  It bounds the firings and the
// tokens waiting to fire.
inline constexpr std::int32_t MaxTokensPerMessage = 100000;

// What a Program routine is given.  Message is the instance's message, or null when the
// instance has handed it over; the routine may read and change it (not send it, nor
// destroy it) and the depot's or model's state.
struct tNetStep {
    tMsgComponent& Owner;
    tMOPN& Net;
    tStateVector& Instance;
    std::int32_t Transition;
    std::int32_t EdgeNumber;
    const tEdge& Place;
    tMessageForm* Message;
};

// A routine's result is the choice of a DT transition its place leads to, or the
// duration of a Hold (time units).  It may raise; the net then fails with its error.
using tNetRoutine = std::int64_t (*)(tNetStep& Step);

// A routine as a model registers it: under Name in the simulation's name registry, with
// the component that runs the net as its Component and its number (1 for the first of
// the table) as its Value, which is what a net file's column 3 then refers to.
struct tNetProgram {
    std::string_view Name;
    tNetRoutine Routine;
};

// A component's routines: a read-only table, shared by every simulation that uses it.
using tNetPrograms = std::span<const tNetProgram>;

// Enters each routine of Programs into Owner's simulation's name registry, in order.
void RegisterNetPrograms(tMsgComponent& Owner, tNetPrograms Programs);

// Hands Msg, just delivered to Owner (a manager or a continual assistant whose Net is a
// loaded tMOPN), to the instance it belongs to or to a new one, and fires transitions
// until every instance waits again or has ended.  Messages are known by their address: a
// message an instance waits for must come back to Owner, not be destroyed elsewhere.  Msg
// stays the caller's as in ProcessMessage: sent on, or left to the kernel to destroy when
// the instance that had it ends or drops it.  Finds Msg's instance in constant time through
// the net's index of messages held (tMOPN::Run, made again from the instances when a net,
// a loaded one too, first runs), and the transition waiting for it in the instance's
// WaitingAt (made then from its flags, which are scanned instead when a damaged file flags
// several); an instance that ends is kept, cleared, for the next one to start.  The transitions and
// places are read once, with the checks that depend on them alone, into flat tables the runs act on
// (made again for another Owner or other Programs).  A net's transitions, places and initial
// marking stay as loaded once it runs, and its instances' Entries, Flags, WaitingAt and lists are
// the executor's alone (it puts nothing in the lists, and clears them as an instance ends only
// when a loaded instance brought items there).
void RunNet(tMsgComponent& Owner, tMessageForm*& Msg, tNetPrograms Programs);

// "Petri net " FileName ", transition " T ", edge " E (without the edge part for E = 0,
// without the transition part for T = 0).
[[nodiscard]] std::string NetErrorPlace(std::string_view FileName, std::int32_t Transition,
                                        std::int32_t Edge);

// After "Component " and the component's Id: a net component whose net was not loaded.
inline constexpr std::string_view NoNetText = "has no Petri net to run";

// The causes, after NetErrorPlace and ": ".
// Followed by the code in decimal.
inline constexpr std::string_view FitsNoInstanceText =
    "fits no instance and starts none: a message with code ";
inline constexpr std::string_view UnsetTransitionText = "the transition is of no kind";
inline constexpr std::string_view UnsetEdgeText = "the place is of no kind";
// Followed by the choice in decimal.
inline constexpr std::string_view NoChoiceText = "the DT transition has no place for the choice ";
inline constexpr std::string_view NoTargetText = "the place leads to no transition of the net";
inline constexpr std::string_view WaitsNowhereText =
    "the place waits for its message but leads to no transition";
inline constexpr std::string_view MessageGoneText =
    "the place needs the instance's message, which the instance no longer has";
inline constexpr std::string_view MessageAwayText =
    "the place needs the instance's message in hand, but it is on its way elsewhere";
inline constexpr std::string_view ManagersOnlyText =
    "a Request, Response or Start place needs a manager; this net runs on a continual "
    "assistant";
inline constexpr std::string_view AssistantsOnlyText =
    "a Hold or Finish place needs a continual assistant; this net runs on a manager";
inline constexpr std::string_view NoAssistantText =
    "the Start place names no continual assistant to start";
inline constexpr std::string_view NoRoutineText =
    "the place names no routine of the component that runs the net";
inline constexpr std::string_view NoFormText = "the place's form names no registered message form";
inline constexpr std::string_view NeverMovesOnText =
    "the instance can never move on: it has no token left and has not ended";
inline constexpr std::string_view LoopsText =
    "the instance can never move on: it passed on 100000 tokens without waiting";
inline constexpr std::string_view WaitsAtNoTransitionText =
    "the instance has its message but waits at no transition";
