#include "NetFixture.h"

#include "persistence/DynArray.h"

#include <map>
#include <random>
#include <vector>

namespace {

TEST(ParseInteger, DecimalWithAnOptionalSignWithin32Bits)
{
    const struct {
        std::string_view text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"+7", true, 7},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1x", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"1\r", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t value = 12345;
        EXPECT_EQ(ParseInteger(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(NetParts, NewPartsHaveTheirInitialValues)
{
    const tVertex vertex;
    EXPECT_EQ(vertex.TransitionKind, tTransitionKind::tkUnset);
    EXPECT_EQ(std::uint8_t(vertex.TransitionKind), 2);
    EXPECT_EQ(vertex.FirstEdge, 0);
    EXPECT_EQ(vertex.Marking, 0);
    EXPECT_EQ(vertex.NamedValue, 0);
    EXPECT_EQ(vertex.IsEnd, 0);

    const tEdge edge;
    EXPECT_EQ(std::uint8_t(edge.PlaceKind), 8);
    EXPECT_EQ(std::uint8_t(edge.EdgeKind), 2);
    EXPECT_EQ(edge.Target, 0);
    EXPECT_EQ(edge.Component, nullptr);
    EXPECT_EQ(edge.FormType, nullptr);

    tStateVector state(3);
    EXPECT_EQ(DynDim1(state.Marking), 3);
    EXPECT_EQ(DynDim2(state.Marking), 4);
    EXPECT_EQ(DynDim2(state.Lists), sizeof(void*));
    EXPECT_EQ(DynDim2(state.Flags), 1);
    for (std::int32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(state.MarkingAt(v), 0);
        EXPECT_EQ(state.Flags[v], 0);
        EXPECT_TRUE(state.ListAt(v).IsEmpty());
    }
    EXPECT_NE(&state.ListAt(0), &state.ListAt(1));
    EXPECT_TRUE(state.IsEntriesEmpty());
    EXPECT_EQ(state.OwnerSerial, 0);
    EXPECT_EQ(state.Orphaned, 0);

    EXPECT_THROW(tStateVector(-1), EKarvel);
    EXPECT_THROW(tStateVector(65536), EKarvel);
    tStateVector largest(65535);
    EXPECT_EQ(DynDim1(largest.Lists), 65535);
}

TEST(NetParts, AFormTypeDerivesLetterAndNumberFromItsSpec)
{
    tFormType form("Q-12", nullptr);
    EXPECT_EQ(form.Letter, 'Q');
    EXPECT_EQ(form.Number, -12);
    EXPECT_EQ(tFormType("\xE9", nullptr).Letter, 0xE9);
    EXPECT_THROW(tFormType("", nullptr), std::invalid_argument);
    EXPECT_THROW(tFormType("Q1.5", nullptr), std::invalid_argument);
}

TEST(NetParts, ANetHasOneVertexMoreThanTransitions)
{
    tMOPN net(2, 0, std::make_unique<tStateVector>(2));
    EXPECT_EQ(DynDim1(net.Vertices), 3);
    EXPECT_EQ(net.Edges, nullptr);
    EXPECT_EQ(net.Owner, nullptr);
    EXPECT_EQ(net.Vertex(0), nullptr);
    EXPECT_NE(net.Vertex(3), nullptr);
    EXPECT_EQ(net.Vertex(4), nullptr);
    EXPECT_EQ(net.Edge(1), nullptr);

    EXPECT_THROW(tMOPN(2, 0, std::make_unique<tStateVector>(3)), EKarvel);
    EXPECT_THROW(tMOPN(2, 0, nullptr), EKarvel);
    EXPECT_THROW(tMOPN(65535, 0, std::make_unique<tStateVector>(65535)), EKarvel);
}

TEST_F(NetFixture, DestroyingANetDestroysItsFormTypesButNotWhatTheyReferTo)
{
    auto net = std::make_unique<tMOPN>(1, 2, std::make_unique<tStateVector>(1));
    tKVLList watch; // each form type leaves this list when it is destroyed
    for (std::int32_t e = 1; e <= 2; ++e) {
        tEdge& edge = *net->Edge(e);
        edge.Component = repair;
        edge.FormType = std::make_unique<tFormType>("A", formA);
        watch.LastIn(edge.FormType.get());
    }
    EXPECT_EQ(watch.Count(), 2);
    net.reset();
    EXPECT_TRUE(watch.IsEmpty());
    EXPECT_EQ(CountedMessage::Alive, 1);
    EXPECT_EQ(sim.FormList.First(), formA);
    EXPECT_EQ(repair->Id, 302); // still alive (ASan would object otherwise)
}

// Instances of one net; the i-th owned by Owners[i], with a non-empty Entries list where
// Busy[i] is set.
class Instances : public NetFixture {
protected:
    tStateVector* instance(std::int32_t Owner, bool Busy)
    {
        auto* state = new tStateVector(2);
        state->OwnerSerial = Owner;
        if (Busy)
            state->Entries.push_back(formA);
        theNet->Instances.LastIn(state);
        return state;
    }
    std::vector<tStateVector*> remaining() const
    {
        std::vector<tStateVector*> states;
        for (tBase* s = theNet->Instances.First(); s; s = s->NextItem())
            states.push_back(static_cast<tStateVector*>(s));
        return states;
    }

    tMOPN* theNet = [this] {
        manager->Net = std::make_unique<tMOPN>(2, 0, std::make_unique<tStateVector>(2));
        sim.RegisterNet(manager->Net.get());
        return static_cast<tMOPN*>(manager->Net.get());
    }();
};

TEST_F(Instances, ReleaseFreesIdleInstancesOrphansBusyOnesAndLeavesOthersAlone)
{
    tStateVector* idle1 = instance(7, false);
    tStateVector* other = instance(8, false);
    tStateVector* busy = instance(7, true);
    tStateVector* idle2 = instance(7, false);
    theNet->ReleaseInstances(9); // nobody's
    EXPECT_EQ(remaining(), (std::vector<tStateVector*>{idle1, other, busy, idle2}));
    EXPECT_EQ(busy->Orphaned, 0);
    theNet->ReleaseInstances(7);
    EXPECT_EQ(remaining(), (std::vector<tStateVector*>{other, busy}));
    EXPECT_EQ(busy->Orphaned, 1);
    EXPECT_EQ(other->Orphaned, 0);
}

TEST_F(Instances, ADestroyedComponentReleasesItsInstancesInEveryNet)
{
    tStateVector* mine = instance(prepare->Serial, false);
    tStateVector* kept = instance(repair->Serial, true);
    (void)mine;
    delete prepare;
    prepare = nullptr;
    EXPECT_EQ(remaining(), std::vector<tStateVector*>{kept});
    delete repair;
    repair = nullptr;
    EXPECT_EQ(remaining(), std::vector<tStateVector*>{kept});
    EXPECT_EQ(kept->Orphaned, 1);
}

} // namespace

// The index against a plain map, over adds and removes that collide and wrap around its
// table as it grows and empties.
TEST(InstanceIndex, FindsWhatAPlainMapFinds)
{
    tInstanceIndex index;
    std::map<const void*, tStateVector*> reference;
    std::vector<char> keys(4096);
    std::mt19937 rng(7);
    auto instance = [](std::size_t k) { return reinterpret_cast<tStateVector*>(k * 16 + 16); };
    for (int step = 0; step < 100000; ++step) {
        const std::size_t k = rng() % (step < 50000 ? keys.size() : 64);
        const void* key = &keys[k];
        if (reference.count(key)) {
            index.Remove(key);
            reference.erase(key);
        } else {
            index.Add(key, instance(k));
            reference[key] = instance(k);
        }
        if (step % 97 == 0)
            for (std::size_t j = 0; j < keys.size(); ++j) {
                const auto at = reference.find(&keys[j]);
                ASSERT_EQ(index.Find(&keys[j]), at == reference.end() ? nullptr : at->second);
            }
    }
    index.Clear();
    EXPECT_EQ(index.Find(&keys[0]), nullptr);
}
