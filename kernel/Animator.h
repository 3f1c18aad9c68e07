#pragma once

#include "kernel/Lists.h"
#include "kernel/Message.h"
#include "kernel/Pool.h"

#include <cstdint>

class tSimulation;

// A record the model appends to the simulation's AnimBuffer; a concrete animator gives
// each Kind its meaning.
class tBufferRecord : public tNode {
public:
    tBufferRecord(std::int32_t Kind, tSimTime Duration) noexcept : Kind(Kind), Duration(Duration) {}

    // Records of every class come from the current simulation's record pool, as
    // messages do (kernel/Pool.h).
    static void* operator new(std::size_t Size) { return tRecordPool::Allocate(Size); }
    static void operator delete(void* Record) noexcept { tRecordPool::Release(Record); }

    std::int32_t Kind;
    tSimTime Duration;
};

// The list class of the simulation's AnimBuffer.
class tBuffer : public tKVLList {};

class tAnimator;

// One movement on screen with a duration in time units, played frame by frame.
class tAnimAct : public tNode {
public:
    tAnimAct(tAnimator* Animator, std::int32_t Kind, tSimTime Duration) noexcept
        : Animator(Animator), Kind(Kind), Duration(Duration), Remaining(Duration)
    {
    }

    // Moves the picture by the part of the whole movement that Slice represents.  Slices
    // never exceed what the act still had to play; played to its end, an act receives
    // slices that add up to its Duration.
    virtual void Advance(tSimTime Slice) = 0;

    static void* operator new(std::size_t Size) { return tRecordPool::Allocate(Size); }
    static void operator delete(void* Act) noexcept { tRecordPool::Release(Act); }

    tAnimator* Animator;
    std::int32_t Kind;
    tSimTime Duration;
    tSimTime Remaining;
};

// Plays the interval before each calendar event in frames of Step time units.  The run
// loop calls Animate; a concrete animator turns records into acts (HandleRecord) and
// paces the frames (AfterFrame).
class tAnimator : public tDummy {
public:
    tAnimator(tSimulation* Simulation, tSimTime Step) noexcept : Step(Step), Simulation(Simulation)
    {
    }

    // Hands every record of the simulation's AnimBuffer to HandleRecord, in order, and
    // destroys it.
    void ReadBuffer();

    // The concrete animator creates acts for the record (appending them to Acts) or
    // changes the picture at once.  It must not keep the record.
    virtual void HandleRecord(tBufferRecord& Record) = 0;
    virtual void BeforeFrame() {}
    virtual void AfterFrame() {}
    // Plays Interval time units: frames of Step (read once per call) while some act runs;
    // the rest of the interval is skipped as soon as none does.  Raises EKarvel when Step
    // is not positive, which would never end.
    virtual void Animate(tSimTime Interval);

    // Running acts, owned, played in list order.
    tKVLList Acts;
    tSimTime TimeLeft = 0;
    tSimTime TimeDone = 0;
    // Time units per frame; must be positive.  Anyone may change it; a change takes
    // effect at the next Animate.
    tSimTime Step;
    tSimulation* Simulation;
};
