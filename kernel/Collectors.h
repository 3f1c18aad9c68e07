#pragma once

#include "kernel/Message.h"
#include "persistence/Dummy.h"

#include <cstdint>
#include <limits>

// Collectors of what a model measures: a tally of observations and a level over time.  A
// model records into them as things happen instead of keeping sums of its own; an
// experiment reads the figures at the end of a run.  Both can be stored, so a saved
// simulation keeps what it measured so far.

// Count, sum and maximum of a series of observations (a wait, a time in the system).
//
// Stored form: Count (8), Sum (8), Max (8).
class tTally : public tDummy {
public:
    tTally() noexcept = default;
    // Refuses a count beyond 2^53, a sum or maximum that is not finite, and one of no
    // observations that is not 0.
    explicit tTally(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    // The stored form's fields alone, for owners that keep a tally inside their own.
    void SaveFields(tKVLStream& Stream) const;
    void LoadFields(tKVLStream& Stream);

    void Add(double Value) noexcept
    {
        ++Count;
        Sum += Value;
        if (Count == 1 || Value > Max)
            Max = Value;
    }
    // Forgets every observation.
    void Clear() noexcept { Count = 0, Sum = 0.0, Max = 0.0; }

    // NaN when empty.
    [[nodiscard]] double Mean() const noexcept
    {
        return Count ? Sum / static_cast<double>(Count) : std::numeric_limits<double>::quiet_NaN();
    }
    [[nodiscard]] double Maximum() const noexcept
    {
        return Count ? Max : std::numeric_limits<double>::quiet_NaN();
    }

    std::uint64_t Count = 0;
    double Sum = 0.0;
    double Max = 0.0;
};

// A piecewise-constant value over simulated time (a queue's length, a server's 0 or 1),
// measured over a window [Start, End]: its time integral, from which the time average
// follows, and the largest value it took inside the window.  The value is 0 until first
// set; times handed to Set never go back.
//
// Stored form: Start, End, Last (8 each), Current, Area, Max (8 each).
class tLevel : public tDummy {
public:
    explicit tLevel(tSimTime Start = 0,
                    tSimTime End = std::numeric_limits<tSimTime>::max()) noexcept
        : Start(Start), End(End), Last(Start)
    {
    }
    // Refuses a window that starts before 0 or is reversed, a last change outside it,
    // values that are not finite, and a value whose integral up to End would not be.
    explicit tLevel(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;
    // The stored form's fields alone, for owners that keep a level inside their own.
    void SaveFields(tKVLStream& Stream) const;
    void LoadFields(tKVLStream& Stream);

    // The value changes to Value at Now: the old value counts up to Now (cut to the
    // window).
    void Set(tSimTime Now, double Value) noexcept
    {
        const tSimTime t = Now < End ? Now : End;
        if (t > Last) {
            Area += Current * static_cast<double>(t - Last);
            Last = t;
        }
        Current = Value;
        if (Value > Max && Now <= End)
            Max = Value;
    }
    // Starts the window again at Now with the current value (the end of a warm-up).
    void Restart(tSimTime Now) noexcept;

    // The time average over the window up to End (the value holds from the last change
    // to End); 0 for a window of no length.
    [[nodiscard]] double Average() noexcept;

    tSimTime Start;
    tSimTime End;
    tSimTime Last;
    double Current = 0.0;
    double Area = 0.0;
    double Max = 0.0;
};
