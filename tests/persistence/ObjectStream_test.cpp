/*
 * Pins down the object stream's byte format and the exact text of its errors. Most tests write
 * items through saved or SaveGraphBytes, compare the result with bytes built by hand in tBytes,
 * then load those bytes and inspect the objects. An object is numbered when it is first met, and
 * later meetings are written as that number, which is how shared objects and cycles survive. The
 * later tests push the stream to its limits on object count and nesting, where both saving and
 * loading must refuse one step more.
 */
#include "StreamTesting.h"

#include "persistence/DynArray.h"
#include "persistence/ObjectFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// A registered test class with one reference, for chains and cycles of any length.
class tLink : public tDummy {
public:
    tLink() = default;
    // Reads in the same order as Store writes: the base part first, then the reference. Changing
    // one without the other shifts all the bytes that follow.
    explicit tLink(tKVLStream& S) : tDummy(S) { Next = S.LoadObject(); }
    void Store(tKVLStream& S) const override
    {
        tDummy::Store(S);
        S.SaveObject(Next);
    }
    // Not owned: the tests keep the links themselves, and a loaded graph owns the links it built.
    tDummy* Next = nullptr;
};

// Not registered.
class tStranger : public tDummy {};

class ObjectStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFrameworkClasses();
        ClassRegister.Insert(ClassRefOf<tLink>("tLink"));
    }

    // Saves the items that Save writes with a stream of its own.
    static std::string saved(const std::function<void(tKVLStream&)>& Save)
    {
        std::stringbuf out(std::ios_base::out);
        tKVLStream s;
        s.OpenForSaving(out);
        Save(s);
        // Close must come before the bytes are taken, because the stream buffers its output and
        // may still hold the last items.
        s.Close();
        return std::move(out).str();
    }
};

TEST_F(ObjectStream, WritesNilAsOneByteAndEachObjectInFullOnceThenByNumber)
{
    tEntity a(7);
    tEntity b(8);
    const std::string bytes = saved([&](tKVLStream& s) {
        s.SaveObject(nullptr);
        s.SaveObject(&a);
        s.SaveObject(&a); // twice in a row
        s.SaveObject(&b);
        s.SaveObject(&a);
        // Five saves leave two entries: nil takes no number and a repeated object adds none.
        // Numbers start at 0 in order of first saving, so a is 0 and b is 1.
        EXPECT_EQ(s.ObjectCount, 2u);
        EXPECT_EQ(s.ObjectAt(0), &a);
        EXPECT_EQ(s.ObjectAt(1), &b);
    });
    EXPECT_EQ(bytes,
              tBytes().nil().full("tEntity").i32(7).ref(0).full("tEntity").i32(8).ref(0).bytes);

    // Loading numbers the objects in the same order, so both references to 0 must give back the
    // very pointer of the first entity, not an equal copy.
    tKVLStream s;
    s.OpenForLoading(bytes);
    EXPECT_EQ(s.LoadObject(), nullptr);
    tDummy* first = s.LoadObject();
    EXPECT_EQ(s.LoadObject(), first);
    tDummy* second = s.LoadObject();
    EXPECT_EQ(s.LoadObject(), first);
    EXPECT_EQ(s.ObjectAt(0), first);
    EXPECT_EQ(s.ObjectAt(1), second);
    EXPECT_EQ(dynamic_cast<tEntity&>(*second).Id, 8);
    EXPECT_TRUE(s.IsExhausted());
    EXPECT_EQ(s.TakeLoaded().Count(), 2u); // the stream keeps nothing once taken
}

TEST_F(ObjectStream, ACycleIsWrittenAsAReferenceToTheObjectStillBeingWritten)
{
    tLink a;
    tLink b;
    a.Next = &b;
    b.Next = &a;
    const std::string bytes = saved([&](tKVLStream& s) { s.SaveObject(&a); });
    // The second link is nested inside the first, whose own Next is still being written. Its
    // reference to 0 works only because an object gets its number before its contents are handled,
    // and loading depends on the same order.
    EXPECT_EQ(bytes, tBytes().full("tLink").full("tLink").ref(0).bytes);

    const tLoadedGraph graph = LoadGraphBytes(bytes);
    auto& loadedA = graph.RootAs<tLink>();
    auto* loadedB = dynamic_cast<tLink*>(loadedA.Next);
    ASSERT_NE(loadedB, nullptr);
    EXPECT_EQ(loadedB->Next, &loadedA);
    EXPECT_EQ(graph.Objects.Count(), 2u);
}

TEST_F(ObjectStream, StringsHoldUpTo255CharactersAndLongerOnesAreRefused)
{
    const std::string longest(255, 'x');
    const std::string bytes = saved([&](tKVLStream& s) {
        s.SaveString("");
        s.SaveString(longest);
    });
    EXPECT_EQ(bytes, tBytes().string("").string(longest).bytes);
    // Each string is one length byte and its characters: 1 for the empty string and 1 + 255 for
    // the longest, 257 bytes together.
    EXPECT_EQ(bytes.size(), 1u + 1u + 255u);

    tKVLStream in;
    in.OpenForLoading(bytes);
    // Starts with text so that loading an empty string must clear it, not leave it alone.
    std::string s = "old";
    in.LoadString(s);
    EXPECT_EQ(s, "");
    in.LoadString(s);
    EXPECT_EQ(s, longest);

    // A length of 256 does not fit in the single length byte. The chain is compared letter by
    // letter, so the operation's name has to stay exactly as the stream reports it.
    EXPECT_EQ(traceOf([&] { saved([&](tKVLStream& s) { s.SaveString(std::string(256, 'x')); }); }),
              "Trace:\rString longer than 255 characters cannot be stored\rin\r"
              "tKVLStream.SaveStreang");
}

TEST_F(ObjectStream, ArraysCarryTheirDimensionsAndNilIsFourZeroBytes)
{
    // 3 elements of 2 bytes give the 6 bytes that the copy below fills.
    void* p = DynNew(3, 2);
    std::memcpy(p, "abcdef", 6);
    const std::string bytes = saved([&](tKVLStream& s) {
        s.SaveArray(nullptr);
        s.SaveArray(p);
    });
    DynFree(p);
    EXPECT_EQ(bytes, tBytes().array(0, 0).array(3, 2, "abcdef").bytes);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));

    tKVLStream in;
    in.OpenForLoading(bytes);
    // Dimensions 0 and 0 load as a null pointer. A loaded array belongs to the caller, who
    // releases it with DynFree.
    EXPECT_EQ(in.LoadArray(), nullptr);
    void* q = in.LoadArray();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(DynDim1(q), 3);
    EXPECT_EQ(DynDim2(q), 2);
    EXPECT_EQ(std::string(static_cast<const char*>(q), 6), "abcdef");
    DynFree(q);
}

TEST_F(ObjectStream, ValuesAreLittleEndianInTheirWidths)
{
    const std::string bytes = saved([](tKVLStream& s) {
        s.Save(std::int16_t(0x0102));
        s.Save(std::int32_t(-2));
        s.Save(std::int64_t(0x0102030405060708));
        s.Save(1.5f);
        s.Save(true);
    });
    // -2 becomes FE FF FF FF, and 1.5f, whose bits are 3FC00000, becomes 00 00 C0 3F. The explicit
    // length of 19 is needed because the text contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(bytes, std::string("\x02\x01"
                                 "\xFE\xFF\xFF\xFF"
                                 "\x08\x07\x06\x05\x04\x03\x02\x01"
                                 "\x00\x00\xC0\x3F"
                                 "\x01",
                                 2 + 4 + 8 + 4 + 1));
}

// Every error of the format and of the file, with its exact chain.
TEST_F(ObjectStream, EachFailureNamesThePlacesItPassed)
{
    tEntity e(1);
    // Builds a list whose first entity has its class name written but not yet its value, so rest
    // begins where the entity's four-byte number belongs.
    auto entityList = [](std::string_view rest) {
        return tBytes().full("tKVLList").full("tEntity").raw(rest).bytes;
    };
    struct tCase {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    // Each LoadObject that the error passes adds its name, innermost first, so a fault in an
    // object inside a list shows the name twice. In the first case the list itself is number 0 and
    // nothing has number 1 yet. In the case of the cut class name, the length byte promises 8
    // characters and 4 follow.
    const tCase loads[] = {
        {"reference to the next number", tBytes().full("tKVLList").ref(1).bytes,
         "Trace:\rIncorrect reference to an "
         "object\rin\rtKVLStream.LoadObject\rtKVLStream.LoadObject"},
        {"reference at the top", tBytes().ref(0).bytes,
         "Trace:\rIncorrect reference to an object\rin\rtKVLStream.LoadObject"},
        {"saving mode 3", tBytes().u8(3).bytes,
         "Trace:\rIncorrect saving mode in stream\rin\rtKVLStream.LoadObject"},
        {"unregistered class", tBytes().full("tKVLList").full("TLoko").bytes,
         "Trace:\rClass >TLoko< is not registered.\rin\rtClassRegister.Reference\r"
         "tKVLStream.LoadObject\rtKVLStream.LoadObject"},
        {"end inside a value of an object in a list", entityList("\x07\x00"),
         "Trace:\r" + readPastEnd +
             "\rin\rtKVLStream.LoadValue\rtKVLStream.LoadObject\r"
             "tKVLStream.LoadObject"},
        {"end inside a class name", tBytes().u8(2).u8(8).raw("tKVL").bytes,
         "Trace:\r" + readPastEnd + "\rin\rtKVLStream.LoadString\rtKVLStream.LoadObject"},
        {"end before the saving mode", "",
         "Trace:\r" + readPastEnd + "\rin\rtKVLStream.LoadObject"},
        {"end inside an object number", tBytes().u8(1).u8(0).bytes,
         "Trace:\r" + readPastEnd + "\rin\rtKVLStream.LoadObject"},
    };
    for (const tCase& c : loads) {
        SCOPED_TRACE(c.what);
        tKVLStream s;
        s.OpenForLoading(c.bytes);
        EXPECT_EQ(traceOf([&] { (void)s.LoadObject(); }), c.expected);
    }

    // The message carries the full C++ type name, namespace included, because an unregistered
    // class has no stream name to report.
    tStranger stranger;
    tKVLList list;
    list.LastIn(new tEntity(2));
    EXPECT_EQ(traceOf([&] { saved([&](tKVLStream& s) { s.SaveObject(&stranger); }); }),
              "Trace:\rClass >(anonymous namespace)::tStranger< is not registered.\rin\r"
              "tClassRegister.Reference\rtKVLStream.SaveObject");
    // A model's class is not registered, so it cannot be stored.
    tSimulation sim;
    tAgent agent(1, nullptr, &sim);
    EXPECT_EQ(traceOf([&] { saved([&](tKVLStream& s) { s.SaveObject(&agent); }); }),
              "Trace:\rClass >tAgent< is not registered.\rin\rtClassRegister.Reference\r"
              "tKVLStream.SaveObject");

    // A file that cannot be written.
    class tFullDisk : public std::streambuf {
        // Accepting 0 characters is how a stream buffer reports that nothing could be written.
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } full;
    tKVLStream s;
    s.OpenForSaving(full);
    s.SaveObject(&e); // buffered
    // The entity fits in the buffer, so the failure first shows in Close. That is outside any save
    // operation, hence an error with no chain of places.
    EXPECT_EQ(traceOf([&] { s.Close(); }),
              "<not a trace> Could not write to the stream's file: iostream error");
    tKVLStream big;
    big.OpenForSaving(full);
    // 65535 * 2 = 131070 bytes are too many to wait for Close, so the write fails inside SaveArray
    // and the error carries its name.
    void* p = DynNew(65535, 2);
    EXPECT_EQ(
        traceOf([&] { big.SaveArray(p); }),
        "Trace:\rCould not write to the stream's file: iostream error\rin\rtKVLStream.SaveArray");
    DynFree(p);
}

TEST_F(ObjectStream, OperationsOfTheOtherDirectionAreRefused)
{
    tKVLStream s;
    std::int32_t v = 0;
    EXPECT_EQ(traceOf([&] { s.LoadValue(&v, 4); }),
              "Trace:\rStream is not open for loading\rin\rtKVLStream.LoadValue");
    s.OpenForLoading(std::string_view("\x01\x02\x03\x04", 4));
    EXPECT_EQ(traceOf([&] { s.SaveObject(nullptr); }),
              "Trace:\rStream is not open for saving\rin\rtKVLStream.SaveObject");
    // The refused save must not have moved the reading position: all four bytes are still there
    // and give 0x04030201 in little-endian order.
    s.LoadValue(&v, 4);
    EXPECT_EQ(v, 0x04030201);
}

TEST_F(ObjectStream, NumbersUpTo262140ObjectsAndRefusesOneMore)
{
    constexpr std::uint32_t limit = tKVLStream::MaxObjects;
    // A list and limit - 1 entities fill the table exactly.
    auto listBytes = [](std::uint32_t entities) {
        tBytes b;
        b.full("tKVLList");
        for (std::uint32_t k = 0; k < entities; ++k)
            b.full("tEntity").i32(std::int32_t(k));
        // The closing nil ends the list, since no count is written before the entities.
        return b.nil().bytes;
    };
    {
        tLoadedGraph graph = LoadGraphBytes(listBytes(limit - 1));
        // The list holds 262139 entities, which a 16-bit Count shows as 262139 - 3 * 65536 =
        // 65531.
        EXPECT_EQ(graph.RootAs<tKVLList>().Count(), std::uint16_t(limit - 1)); // Count is 16-bit
        EXPECT_EQ(SaveGraphBytes(graph.Root), listBytes(limit - 1));
        // One more entity makes 262140 of them, and with the list itself 262141 objects, one above
        // the limit.
        graph.RootAs<tKVLList>().LastIn(new tEntity(-1));
        EXPECT_EQ(traceOf([&] { (void)SaveGraphBytes(graph.Root); }),
                  "Trace:\rObject stream holds at most 262140 objects\rin\rtKVLStream.Expand\r"
                  "tKVLStream.SaveObject\rtKVLStream.SaveObject");
    }
    // Here limit counts only the entities, so the list again brings the total to one too many.
    EXPECT_EQ(traceOf([&] { (void)LoadGraphBytes(listBytes(limit)); }),
              "Trace:\rObject stream holds at most 262140 objects\rin\rtKVLStream.Expand\r"
              "tKVLStream.LoadObject\rtKVLStream.LoadObject");
}

TEST_F(ObjectStream, NestsObjectsUpToItsLimitInBothDirections)
{
    // Each link refers to the next and the last one to nothing, so saving the first nests exactly
    // length objects. The returned vector owns the links and must outlive the save.
    auto chain = [](int length) {
        std::vector<std::unique_ptr<tLink>> links(length);
        for (auto& link : links)
            link = std::make_unique<tLink>();
        for (int k = 0; k + 1 < length; ++k)
            links[k]->Next = links[k + 1].get();
        return links;
    };
    const auto deepest = chain(tKVLStream::MaxNesting);
    const std::string bytes = SaveGraphBytes(deepest.front().get());
    EXPECT_EQ(LoadGraphBytes(bytes).Objects.Count(), std::size_t(tKVLStream::MaxNesting));

    const auto tooDeep = chain(tKVLStream::MaxNesting + 1);
    // One line per level the failure passed.
    auto expected = [](const char* operation) {
        std::string text = "Trace:\rObjects nested more than 1000 levels deep\rin";
        // The loop runs MaxNesting + 1 times because the refused call adds its own name too: 1001
        // names for a limit of 1000. The 1000 in the message is fixed text and must change
        // together with the constant.
        for (int k = 0; k <= tKVLStream::MaxNesting; ++k)
            text += std::string("\rtKVLStream.") + operation;
        return text;
    };
    EXPECT_EQ(traceOf([&] { (void)SaveGraphBytes(tooDeep.front().get()); }),
              expected("SaveObject"));
    std::string tooDeepBytes;
    // Only the class headers are written, with nothing after the last one: the load must be
    // refused for its depth at level 1001, before it could notice that the data has ended.
    for (int k = 0; k <= tKVLStream::MaxNesting; ++k)
        tooDeepBytes += tBytes().full("tLink").bytes;
    EXPECT_EQ(traceOf([&] { (void)LoadGraphBytes(tooDeepBytes); }), expected("LoadObject"));
}

} // namespace
