/*
 * Checks how the class register numbers, finds and refuses classes. The first test uses the shared
 * ClassRegister, which other tests may extend, so it only bounds the class count from below. The
 * others each fill a register of their own and can expect exact counts. Failures are compared as
 * whole trace texts, with the failing operation named last.
 */
#include "StreamTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// Two types that differ only in their typeid, so a test can register one, look up the other, or
// claim one name for both.
class tLocal : public tDummy {
public:
    using tDummy::tDummy;
};
class tOtherLocal : public tDummy {
public:
    using tDummy::tDummy;
};

TEST(ClassRegister, NumbersTheFrameworkClassesInTheirFixedOrderWhateverTheCallOrder)
{
    // Random first, kernel second and each twice: the numbering stays the table's.
    RegisterRandomClasses();
    RegisterKernelClasses();
    RegisterRandomClasses();
    RegisterKernelClasses();
    // The index of a name here is the number it must have.
    constexpr std::array<const char*, 32> expected = {
        "tBase",
        "tKVLList",
        "tStack",
        "tMessageForm",
        "tEntity",
        "tInstantAssistant",
        "tMsgComponent",
        "tMessageManager",
        "tAddrStr",
        "tSimulation",
        "tMailBox",
        "tManager",
        "tContinualAssistant",
        "tHeapCalendar",
        "tVertex",
        "tFormType",
        "tEdge",
        "tStateVector",
        "tMOPN",
        "tNode",
        "tDummy",
        "tRndm",
        "tUniform",
        "tBinomial",
        "tExponential",
        "tErlang",
        "tPoisson",
        "tNormal",
        "tBeta",
        "tGama",
        "tDiscrete",
        "tLinear",
    };
    for (std::int32_t k = 0; k < std::int32_t(expected.size()); ++k) {
        SCOPED_TRACE(expected[k]);
        EXPECT_EQ(ClassRegister.NumberOf(expected[k]), k);
        // Numbers 14 to 18 are tVertex to tMOPN. Their names hold a number already, but the two
        // calls above need not supply the classes, so only the number is checked.
        const bool netClass = k >= 14 && k <= 18; // filled by the petri library
        if (!netClass) {
            ASSERT_NE(ClassRegister.ClassAt(k), nullptr);
            EXPECT_STREQ(ClassRegister.ClassAt(k)->Name, expected[k]);
        }
    }
    EXPECT_GE(ClassRegister.ClassCount, 32);
    // Rounds up to whole chunks of four: 32 classes give 35 / 4 = 8 chunks, 33 give 36 / 4 = 9.
    EXPECT_EQ(ClassRegister.ChunkCount, (ClassRegister.ClassCount + 3) / 4);

    // Abstract classes are built as their plain stand-ins; simulations are freed last.
    EXPECT_EQ(*ClassRegister.Reference("tManager").Type, typeid(tPlainManager));
    EXPECT_TRUE(ClassRegister.Reference("tSimulation").ReleaseLast);
    EXPECT_FALSE(ClassRegister.Reference("tMessageForm").ReleaseLast);
}

TEST(ClassRegister, InsertsEachClassOnceAndGrowsByChunksOfFour)
{
    tClassRegister reg;
    reg.Insert(ClassRefOf<tLocal>("tLocal"));
    reg.Insert(ClassRefOf<tLocal>("tLocal"));
    EXPECT_EQ(reg.ClassCount, 1);
    EXPECT_EQ(reg.ChunkCount, 1);
    // The register keeps references: what it is given must outlive it.
    static const tClassRef places[] = {{"a", nullptr, nullptr},
                                       {"b", nullptr, nullptr},
                                       {"c", nullptr, nullptr},
                                       {"d", nullptr, nullptr}};
    // A reserved place takes a number like a class does: one class and four places make 5 entries,
    // one more than the first chunk holds.
    for (const tClassRef& place : places)
        reg.Reserve(place);
    EXPECT_EQ(reg.ClassCount, 5);
    EXPECT_EQ(reg.ChunkCount, 2);
    // Comparing addresses shows that lookup by name and by type both return the very reference
    // that was inserted, not a copy.
    EXPECT_EQ(&reg.Reference("tLocal"), &ClassRefOf<tLocal>("tLocal"));
    EXPECT_EQ(&reg.Reference(typeid(tLocal)), &ClassRefOf<tLocal>("tLocal"));
}

TEST(ClassRegister, FailuresArriveAsTracesOfTheOperation)
{
    tClassRegister reg;
    reg.Insert(ClassRefOf<tLocal>("tLocal"));
    static const tClassRef later{"tLater", nullptr, nullptr};
    reg.Reserve(later);

    struct tCase {
        const char* what;
        std::function<void()> body;
        std::string expected;
    };
    const tCase cases[] = {
        {"names are compared exactly", [&] { (void)reg.Reference("tlocal"); },
         "Trace:\rClass >tlocal< is not registered.\rin\rtClassRegister.Reference"},
        {"a reserved place is not a class", [&] { (void)reg.Reference("tLater"); },
         "Trace:\rClass >tLater< is not registered.\rin\rtClassRegister.Reference"},
        {"an unregistered type", [&] { (void)reg.Reference(typeid(tOtherLocal)); },
         "Trace:\rClass >(anonymous namespace)::tOtherLocal< is not registered.\rin\r"
         "tClassRegister.Reference"},
        {"a second type under a name", [&] { reg.Insert(ClassRefOf<tOtherLocal>("tLocal")); },
         "Trace:\rClass >tLocal< is already registered for another type.\rin\r"
         "tClassRegister.Insert"},
    };
    // The cases share one register, in which only tLocal is a usable class and tLater merely holds
    // a number.
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(traceOf(c.body), c.expected);
    }
}

TEST(ClassRegister, RefusesAChunkBeyondWhatItsCountCanNumber)
{
    tClassRegister reg;
    // Setting the count by hand reaches the limit without filling the register. The text's 262140
    // classes are 65535 chunks of four.
    reg.ChunkCount = tClassRegister::MaxChunks;
    EXPECT_EQ(traceOf([&] { reg.Insert(ClassRefOf<tLocal>("tLocal")); }),
              "Trace:\rClass register holds at most 262140 classes\rin\r"
              "tClassRegister.Expand\rtClassRegister.Insert");
    // The chunk is refused before the class is counted, so a failed Insert leaves the count as it
    // was.
    EXPECT_EQ(reg.ClassCount, 0);
}

} // namespace
