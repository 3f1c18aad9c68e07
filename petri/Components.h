#pragma once

#include "kernel/Assistant.h"
#include "petri/Executor.h"

// Components whose behaviour is their net: a manager or continual assistant made of one of
// these classes runs the net named by its FileName (loaded at the first run) for every
// message it receives, with the rules of petri/Executor.h.  A model gives a component its
// net by making it of one of these classes, or of a class derived from one that adds what
// the net leaves out (a notification after every message, say); a class that overrides
// ProcessMessage without calling these keeps its net loaded but not run.
//
// Stored as the kernel's manager and continual assistant (registered as "tNetManager" and
// "tNetAssistant" by RegisterNetComponentClasses); the routines are not stored: a model
// whose loaded component needs them sets Programs again.

// A manager whose net decides what happens to every message that reaches its agent.
class tNetManager : public tManager {
public:
    // Enters Programs into the simulation's name registry (RegisterNetPrograms) and
    // installs the framework's net loader.
    tNetManager(std::int32_t Id, const std::string& FileName, tAgent* Agent,
                tNetPrograms Programs = {});
    // A loaded one has no routines until Programs is set; its registry entries came with
    // its simulation.
    explicit tNetManager(tKVLStream& Stream) : tManager(Stream) {}

    // RunNet: raises EKarvel when the net has no answer for Msg.
    void ProcessMessage(tMessageForm*& Msg) override;

    tNetPrograms Programs;
};

// A continual assistant whose net decides what it does with the messages its manager
// starts it with and those it holds.
class tNetAssistant : public tContinualAssistant {
public:
    tNetAssistant(std::int32_t Id, const std::string& FileName, tAgent* Agent,
                  tNetPrograms Programs = {});
    explicit tNetAssistant(tKVLStream& Stream) : tContinualAssistant(Stream) {}

    void ProcessMessage(tMessageForm*& Msg) override;

    tNetPrograms Programs;
};

// Registers the net classes (RegisterNetClasses), then tNetManager and tNetAssistant after
// every number the framework reserves.  A second call changes nothing.
void RegisterNetComponentClasses();
