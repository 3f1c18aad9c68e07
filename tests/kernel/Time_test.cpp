#include "kernel/Time.h"
#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

TEST(Time, ConversionsRoundToTheNearestUnitWithinTheClocksRange)
{
    constexpr tSimTime most = std::numeric_limits<tSimTime>::max();
    constexpr tSimTime least = std::numeric_limits<tSimTime>::min();
    struct Case {
        double value, unitsPer;
        tSimTime units;
    };
    const Case cases[] = {
        {0, 1e6, 0},         {2.5, 1, 2},
        {3.5, 1, 4},         {-2.5, 1, -2},
        {0.0000004, 1e6, 0}, {0.0000006, 1e6, 1},
        {0x1p63, -1, least}, {std::nextafter(0x1p63, 0), 1, most - 1023},
        {-3.5, 1, -4},       {-0.6, 1, -1},
        {-0.4, 1, 0},        {-0x1p52 - 1, 1, -(tSimTime(1) << 52) - 1},
    };
    // The same whatever the rounding mode.
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            EXPECT_EQ(ToTimeUnits(c.value, c.unitsPer), c.units) << "mode " << mode;
        }
    }
    std::fesetround(FE_TONEAREST);
    struct Refused {
        double value, unitsPer;
        const char* shown;
    };
    const Refused refused[] = {
        {1e13, 1e6, "1e+19"},
        {0x1p63, 1, "9.22337e+18"},
        {-1e300, 1, "-1e+300"},
        {std::numeric_limits<double>::infinity(), 1, "inf"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.shown);
        try {
            (void)ToTimeUnits(r.value, r.unitsPer);
            ADD_FAILURE() << "converted";
        } catch (const EKarvel& e) {
            EXPECT_EQ(e.what(), "ORV Kernel - Duration Out Of Range: " + std::string(r.shown) +
                                    " time units (the clock counts from -9223372036854775808 "
                                    "to 9223372036854775807)");
        }
    }
}

} // namespace
