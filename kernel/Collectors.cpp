#include "kernel/Collectors.h"

#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <cmath>
#include <string>

namespace {

[[noreturn]] void refuse(const char* Class, const std::string& Cause)
{
    throw EKarvel(std::string(Class) + ": " + Cause);
}

} // namespace

tTally::tTally(tKVLStream& Stream) : tDummy(Stream)
{
    LoadFields(Stream);
}

void tTally::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    SaveFields(Stream);
}

void tTally::LoadFields(tKVLStream& Stream)
{
    Stream.Load(Count);
    Stream.Load(Sum);
    Stream.Load(Max);
    if (Count > (std::uint64_t{1} << 53))
        refuse("tTally", "a count of " + std::to_string(Count));
    if (!std::isfinite(Sum) || !std::isfinite(Max))
        refuse("tTally", "a sum or maximum that is not a number");
    if (Count == 0 && (Sum != 0.0 || Max != 0.0))
        refuse("tTally", "a sum or maximum of no observations");
}

void tTally::SaveFields(tKVLStream& Stream) const
{
    Stream.Save(Count);
    Stream.Save(Sum);
    Stream.Save(Max);
}

tLevel::tLevel(tKVLStream& Stream) : tDummy(Stream)
{
    LoadFields(Stream);
}

void tLevel::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    SaveFields(Stream);
}

void tLevel::LoadFields(tKVLStream& Stream)
{
    Stream.Load(Start);
    Stream.Load(End);
    Stream.Load(Last);
    Stream.Load(Current);
    Stream.Load(Area);
    Stream.Load(Max);
    // A run's clock starts at 0: with 0 <= Start <= End, End - Start cannot overflow.
    if (Start < 0 || Start > End)
        refuse("tLevel", "a window from " + std::to_string(Start) + " to " + std::to_string(End));
    if (Last < Start || Last > End)
        refuse("tLevel", "a last change at " + std::to_string(Last) + " outside the window " +
                             std::to_string(Start) + " to " + std::to_string(End));
    if (!std::isfinite(Current) || !std::isfinite(Area) || !std::isfinite(Max))
        refuse("tLevel", "a value that is not a number");
    // What Average adds up to the end of the window must stay a number.
    if (!std::isfinite(Area + Current * static_cast<double>(End - Last)))
        refuse("tLevel", "a time integral beyond the largest number up to the window's end");
}

void tLevel::SaveFields(tKVLStream& Stream) const
{
    Stream.Save(Start);
    Stream.Save(End);
    Stream.Save(Last);
    Stream.Save(Current);
    Stream.Save(Area);
    Stream.Save(Max);
}

void tLevel::Restart(tSimTime Now) noexcept
{
    Start = Last = Now < End ? Now : End;
    Area = 0.0;
    Max = Current;
}

double tLevel::Average() noexcept
{
    Set(End, Current);
    return End > Start ? Area / static_cast<double>(End - Start) : 0.0;
}
