#include "kernel/Animator.h"

#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"

void tAnimator::ReadBuffer()
{
    tBuffer& buffer = Simulation->AnimBuffer;
    for (tBase* r = buffer.First(); r;) {
        auto* record = static_cast<tBufferRecord*>(r);
        HandleRecord(*record);
        tBase* next = record->NextItem();
        delete record; // leaves the buffer
        r = next;
    }
}

void tAnimator::Animate(tSimTime Interval)
{
    ReadBuffer();
    tSimTime s = Step;
    if (s <= 0)
        throw EKarvel("tAnimator.Animate: Step must be positive");
    TimeLeft = Interval;
    TimeDone = 0;
    while (TimeLeft > 0) {
        if (Acts.IsEmpty())
            return;
        BeforeFrame();
        if (s > TimeLeft) {
            s = TimeLeft;
            TimeLeft = 0;
        } else {
            TimeLeft -= s;
        }
        TimeDone += s;
        for (tBase* a = Acts.First(); a;) {
            tBase* next = a->NextItem();
            auto* act = static_cast<tAnimAct*>(a);
            tSimTime d = s;
            if (d > act->Remaining) {
                d = act->Remaining;
                act->Remaining = 0;
            } else {
                act->Remaining -= d;
            }
            act->Advance(d);
            if (act->Remaining <= 0)
                delete act;
            a = next;
        }
        AfterFrame();
    }
    TimeDone = 0;
}
