// The collectors' stored fields: what a run can leave is read back whole, anything else is
// refused by name before a later sum or difference can overflow.

#include "kernel/Collectors.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

template <class T>
std::string fieldsOf(const T& Collector)
{
    std::stringbuf bytes(std::ios_base::out);
    tKVLStream stream;
    stream.OpenForSaving(bytes);
    Collector.SaveFields(stream);
    stream.Close();
    return std::move(bytes).str();
}

// The error of loading Collector's fields, or "" when they load.
template <class T>
std::string loadError(const T& Collector)
{
    const std::string bytes = fieldsOf(Collector);
    tKVLStream stream;
    stream.OpenForLoading(bytes);
    T loaded;
    try {
        loaded.LoadFields(stream);
    } catch (const EKarvel& e) {
        return e.what();
    }
    EXPECT_EQ(fieldsOf(loaded), bytes);
    return "";
}

constexpr tSimTime most = std::numeric_limits<tSimTime>::max();
constexpr tSimTime least = std::numeric_limits<tSimTime>::min();

TEST(Collectors, ALevelsStoredFieldsAreThoseARunCanLeave)
{
    struct Case {
        const char* name;
        tSimTime start, end, last;
        double current, area;
        std::string error;
    };
    const Case cases[] = {
        {"new", 0, most, 0, 0, 0, ""},
        {"running", 0, 864000000, 5000, 3, 12000, ""},
        {"after a warm-up", 1000, 2000, 1500, -2, -1000, ""},
        {"whole time", 0, most, most, 1e300, 0, ""},
        {"before time", least, 864000000, 0, 0, 0,
         "tLevel: a window from -9223372036854775808 to 864000000"},
        {"reversed", 10, 5, 5, 0, 0, "tLevel: a window from 10 to 5"},
        {"last before", 0, 100, -1, 0, 0,
         "tLevel: a last change at -1 outside the window 0 to 100"},
        {"last after", 0, 100, 101, 0, 0,
         "tLevel: a last change at 101 outside the window 0 to 100"},
        {"not a number", 0, 100, 0, std::nan(""), 0, "tLevel: a value that is not a number"},
        {"infinite area", 0, 100, 0, 0, INFINITY, "tLevel: a value that is not a number"},
        {"integral overflows", 0, most, 0, 1e300, 0,
         "tLevel: a time integral beyond the largest number up to the window's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tLevel level(c.start, c.end);
        level.Last = c.last;
        level.Current = c.current;
        level.Area = c.area;
        EXPECT_EQ(loadError(level), c.error);
    }
    // What a level that loads gives is a number.
    tLevel whole(0, most);
    whole.Current = 1e280;
    ASSERT_EQ(loadError(whole), "");
    EXPECT_TRUE(std::isfinite(whole.Average()));
}

TEST(Collectors, ATallysStoredFieldsAreThoseARunCanLeave)
{
    struct Case {
        const char* name;
        std::uint64_t count;
        double sum, max;
        std::string error;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, ""},
        {"some", 3, -4.5, 2, ""},
        {"largest count", std::uint64_t{1} << 53, 1, 1, ""},
        {"count too large", (std::uint64_t{1} << 53) + 1, 1, 1,
         "tTally: a count of 9007199254740993"},
        {"count wrapped", std::numeric_limits<std::uint64_t>::max(), 1, 1,
         "tTally: a count of 18446744073709551615"},
        {"infinite sum", 1, INFINITY, 1, "tTally: a sum or maximum that is not a number"},
        {"no number", 1, 1, std::nan(""), "tTally: a sum or maximum that is not a number"},
        {"sum of nothing", 0, 5, 0, "tTally: a sum or maximum of no observations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tTally t;
        t.Count = c.count;
        t.Sum = c.sum;
        t.Max = c.max;
        EXPECT_EQ(loadError(t), c.error);
    }
}

} // namespace
