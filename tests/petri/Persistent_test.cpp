#include "NetFixture.h"

#include "kernel/Persistent.h"
#include "persistence/ObjectFile.h"
#include "persistence/StreamTesting.h"
#include "petri/Persistent.h"
#include "petri/Print.h"

#include <sstream>

namespace {

std::string printed(const tMOPN& Net)
{
    std::ostringstream out;
    PrintNet(out, Net);
    return out.str();
}

TEST(NetClasses, TakeTheirPlacesInTheRegister)
{
    RegisterNetClasses();
    RegisterNetClasses();
    const char* names[] = {"tVertex", "tFormType", "tEdge", "tStateVector", "tMOPN"};
    for (std::int32_t k = 0; k < 5; ++k) {
        const tClassRef* cls = ClassRegister.ClassAt(14 + k);
        ASSERT_NE(cls, nullptr) << names[k];
        EXPECT_STREQ(cls->Name, names[k]);
    }
    EXPECT_STREQ(ClassRegister.ClassAt(13)->Name, "tHeapCalendar");
    EXPECT_STREQ(ClassRegister.ClassAt(19)->Name, "tNode");
}

// The net with no transitions and no edges, byte for byte.
TEST(NetClasses, AnEmptyNetIsStoredItemByItem)
{
    RegisterNetClasses();
    tMOPN net(0, 0, std::make_unique<tStateVector>(0));
    net.Vertex(1)->FirstEdge = 1;
    const std::string expected = tBytes()
                                     .full("tMOPN")
                                     .full("tStateVector")
                                     .i32(0)
                                     .array(0, 0)
                                     .nil() // Owner
                                     .array(1, sizeof(void*), std::string(sizeof(void*), '\0'))
                                     .full("tVertex")
                                     .u8(2)
                                     .i32(1)
                                     .i32(0)
                                     .i32(0)
                                     .u8(0)
                                     .value(std::uint16_t(0))
                                     .array(0, 0)
                                     .full("tKVLList")
                                     .nil()
                                     .bytes;
    EXPECT_EQ(SaveGraphBytes(&net), expected);
    const tLoadedGraph loaded = LoadGraphBytes(expected);
    const tMOPN& back = loaded.RootAs<tMOPN>();
    EXPECT_EQ(back.VertexCount(), 0);
    EXPECT_EQ(back.Vertex(1)->FirstEdge, 1);
    EXPECT_EQ(back.Edges, nullptr);
    EXPECT_EQ(back.InitialState->Marking, nullptr);
}

class StoredNet : public NetFixture {
protected:
    StoredNet()
    {
        RegisterNetClasses();
        // Components of classes a stream can hold.
        owner = new tPlainManager(401, "", agent);
        other = new tPlainContinualAssistant(402, "", agent);
        sim.AddressList.clear();
        sim.RegisterAddress(other, "ProcesOpravy", 302);
        sim.RegisterAddress(owner, "ManagerServisnychJam", 301);
        sim.FormList.Clear();
        formA = new tMessageForm(&sim); // named "A"
        sim.RegisterMessageForm(formA);
    }

    tPlainManager* owner;
    tPlainContinualAssistant* other;
};

TEST_F(StoredNet, ANetComesBackWithItsComponentFormsAndInstances)
{
    TempFile file("net\r\n\r\n3;3\r\n"
                  "1;2;DT;ProcesOpravy;End\r\n"
                  "4;1;ST;-;-\r\n"
                  "0;0;DT;ManagerServisnychJam;-\r\n"
                  "--\r\n"
                  "a;2;Request;ProcesOpravy;ManagerServisnychJam;-;Exec;ProcesOpravy;A12\r\n"
                  "b;3;Response;-;-;ProcesOpravy;Fict;-;=\r\n"
                  "c;1;Notice;ManagerServisnychJam;-;-;Exec;-;-\r\n");
    owner->FileName = file.Path;
    owner->LoadNet();
    auto& net = static_cast<tMOPN&>(*owner->Net);
    for (std::int32_t serial : {7, 8}) {
        auto* state = new tStateVector(3);
        state->MarkingAt(2) = serial;
        state->OwnerSerial = serial;
        net.Instances.LastIn(state);
    }

    const std::string bytes = SaveGraphBytes(owner);
    const tLoadedGraph loaded = LoadGraphBytes(bytes);
    auto& back = loaded.RootAs<tManager>();
    ASSERT_NE(back.Net, nullptr);
    const auto& backNet = dynamic_cast<const tMOPN&>(*back.Net);

    EXPECT_EQ(printed(backNet), printed(net));
    EXPECT_EQ(backNet.Owner, &back);
    EXPECT_EQ(backNet.InitialState->MarkingAt(0), 1);
    EXPECT_EQ(backNet.InitialState->MarkingAt(1), 4);
    EXPECT_EQ(DynDim1(backNet.InitialState->Lists), 3);
    // The edges refer to the loaded component and form, the same ones the loaded
    // simulation's registry and form list hold.
    tSimulation& backSim = *back.Simulation;
    ASSERT_NE(&backSim, &sim);
    EXPECT_EQ(backNet.Edge(1)->Component, backSim.AddressList[0]->Component);
    EXPECT_EQ(backNet.Edge(3)->Component, &back);
    for (std::int32_t e : {1, 2}) {
        const tFormType& before = *net.Edge(e)->FormType;
        const tFormType& after = *backNet.Edge(e)->FormType;
        EXPECT_EQ(after.Spec, before.Spec);
        EXPECT_EQ(after.Letter, before.Letter);
        EXPECT_EQ(after.Number, before.Number);
        EXPECT_EQ(after.Form, backSim.FormList.First());
    }
    std::vector<std::int32_t> markings;
    for (tBase* s = backNet.Instances.First(); s; s = s->NextItem()) {
        auto* state = static_cast<tStateVector*>(s);
        markings.push_back(state->MarkingAt(2));
        EXPECT_EQ(state->OwnerSerial, state->MarkingAt(2));
        EXPECT_TRUE(state->IsEntriesEmpty());
        EXPECT_TRUE(state->ListAt(0).IsEmpty());
    }
    EXPECT_EQ(markings, (std::vector<std::int32_t>{7, 8}));
    // Saved again, the loaded graph gives the same bytes.
    EXPECT_EQ(SaveGraphBytes(&back), bytes);
}

// An instance with run state, byte for byte: the count word carries the running form, and
// every field beyond the marking follows; loaded, it is the same instance.
TEST(NetClasses, ARunningInstanceIsStoredWithItsRunState)
{
    RegisterNetClasses();
    tStateVector state(2);
    state.MarkingAt(1) = 1;
    state.Flags[1] = 1;
    tNode* parked = new tNode;
    state.ListAt(0).LastIn(parked);
    tKVLList held; // what the entry refers to: a list, so that the test owns it
    state.Entries.push_back(&held);
    state.OwnerSerial = 42;
    state.Orphaned = 1;
    const std::string marking = tBytes().i32(0).i32(1).bytes;
    const std::string expected = tBytes()
                                     .full("tStateVector")
                                     .i32(2 + tStateVector::RunningForm)
                                     .array(2, 4, marking)
                                     .array(2, 1, std::string("\0\1", 2))
                                     .full("tNode")
                                     .nil() // the list of transition 1
                                     .nil() // of transition 2
                                     .u32(1)
                                     .full("tKVLList")
                                     .nil() // the entry: an empty list
                                     .i32(42)
                                     .u8(1)
                                     .bytes;
    EXPECT_EQ(SaveGraphBytes(&state), expected);
    const tLoadedGraph loaded = LoadGraphBytes(expected);
    auto& back = loaded.RootAs<tStateVector>();
    EXPECT_EQ(back.Count, 2);
    EXPECT_EQ(back.MarkingAt(1), 1);
    EXPECT_EQ(back.Flags[0], 0);
    EXPECT_EQ(back.Flags[1], 1);
    EXPECT_EQ(back.ListAt(0).Count(), 1);
    EXPECT_TRUE(back.ListAt(1).IsEmpty());
    ASSERT_EQ(back.Entries.size(), 1u);
    EXPECT_NE(dynamic_cast<const tKVLList*>(back.Entries[0]), nullptr);
    EXPECT_EQ(back.OwnerSerial, 42);
    EXPECT_EQ(back.Orphaned, 1);
    EXPECT_EQ(SaveGraphBytes(&back), expected);

    // Without run state it is the plain form again.
    delete parked;
    state.Entries.clear();
    state.Flags[1] = 0;
    state.OwnerSerial = 0;
    state.Orphaned = 0;
    EXPECT_EQ(SaveGraphBytes(&state),
              tBytes().full("tStateVector").i32(2).array(2, 4, marking).bytes);
}

// Stored forms that do not add up are refused with a clear error and nothing leaks.
TEST(NetClasses, InconsistentStoredNetsAreRefused)
{
    RegisterNetClasses();
    const std::string noVertex = tBytes().full("tVertex").u8(2).i32(0).i32(0).i32(0).u8(0).bytes;
    auto net = [&](std::int32_t count, std::uint16_t vertexSlots, std::uint16_t edgeCount,
                   std::uint16_t edgeSlots) {
        tBytes b;
        b.full("tMOPN").full("tStateVector").i32(count);
        if (count > 0)
            b.array(std::uint16_t(count), 4, std::string(4 * std::size_t(count), '\0'));
        else
            b.array(0, 0);
        b.nil().array(vertexSlots, 8, std::string(8u * vertexSlots, '\0'));
        for (std::uint16_t v = 0; v < vertexSlots; ++v)
            b.raw(noVertex);
        b.value(edgeCount).array(edgeSlots, 8, std::string(8u * edgeSlots, '\0'));
        return b;
    };
    const struct {
        std::string why;
        std::string bytes;
        std::string_view error;
    } cases[] = {
        {"vertices beyond the state", net(1, 3, 0, 0).full("tKVLList").nil().bytes,
         StoredVerticesText},
        {"no sentinel", net(0, 0, 0, 0).bytes, StoredVerticesText},
        {"edges beyond the count", net(0, 1, 1, 2).bytes, StoredEdgesText},
        {"marking shorter than the count",
         tBytes().full("tStateVector").i32(3).array(2, 4, std::string(8, '\0')).bytes,
         StoredMarkingText},
        {"marking of 2-byte entries",
         tBytes().full("tStateVector").i32(2).array(2, 2, std::string(4, '\0')).bytes,
         StoredMarkingText},
        {"negative count", tBytes().full("tStateVector").i32(-1).array(0, 0).bytes,
         StoredMarkingText},
        {"an instance that is no state vector",
         net(0, 1, 0, 0).full("tKVLList").full("tNode").nil().bytes, "tMOPN.Instances"},
        {"an instance of another count than the net",
         net(0, 1, 0, 0)
             .full("tKVLList")
             .full("tStateVector")
             .i32(1)
             .array(1, 4, std::string(4, '\0'))
             .nil()
             .bytes,
         StoredInstancesText},
        {"a form of a later version",
         tBytes().full("tStateVector").i32(2 * tStateVector::RunningForm).array(0, 0).bytes,
         StoredStateFormText},
        {"flags shorter than the count",
         tBytes()
             .full("tStateVector")
             .i32(2 + tStateVector::RunningForm)
             .array(2, 4, std::string(8, '\0'))
             .array(1, 1, std::string(1, '\0'))
             .bytes,
         StoredFlagsText},
        {"an entry that is nil",
         tBytes()
             .full("tStateVector")
             .i32(tStateVector::RunningForm)
             .array(0, 0)
             .array(0, 0)
             .u32(1)
             .nil()
             .bytes,
         "tStateVector.Entries"},
        {"entries the stream cannot back",
         tBytes()
             .full("tStateVector")
             .i32(tStateVector::RunningForm)
             .array(0, 0)
             .array(0, 0)
             .u32(4000000000u)
             .bytes,
         ReadPastEndText},
    };
    for (const auto& c : cases) {
        const std::string error = traceOf([&] { (void)LoadGraphBytes(c.bytes); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.why << ": " << error;
    }
}

} // namespace
