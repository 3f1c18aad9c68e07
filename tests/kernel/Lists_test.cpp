/*
 * Checks who owns a node in tKVLList and tHeap. A node is in one list at a time, a deleted node
 * leaves its list by itself, and a container destroys what it still holds, while a node taken out
 * belongs to the caller. Item carries a value to show the order and a pointer to a counter that
 * its destructor raises.
 */
#include "kernel/Lists.h"
#include "persistence/Exceptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : tNode {
    explicit Item(int v, int* destroyed = nullptr) : Value(v), Destroyed(destroyed) {}
    ~Item() override
    {
        if (Destroyed)
            ++*Destroyed;
    }
    int Value;
    int* Destroyed;
};

// The cast requires that the list holds Item nodes and nothing else.
std::vector<int> values(const tKVLList& list)
{
    std::vector<int> out;
    for (tBase* p = list.First(); p; p = p->NextItem())
        out.push_back(static_cast<Item*>(p)->Value);
    return out;
}

TEST(tKVLList, LastInMovesWithinAListAndBetweenLists)
{
    tKVLList a, b;
    auto* one = new Item(1);
    auto* two = new Item(2);
    auto* three = new Item(3);
    a.LastIn(one);
    a.LastIn(two);
    a.LastIn(three);
    a.LastIn(one); // already here: moves to the tail
    EXPECT_EQ(values(a), (std::vector<int>{2, 3, 1}));
    b.LastIn(three); // leaves a
    EXPECT_EQ(values(a), (std::vector<int>{2, 1}));
    EXPECT_EQ(values(b), (std::vector<int>{3}));
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(b.Count(), 1);
}

TEST(tKVLList, DestroyedElementLeavesAndListDestroysTheRest)
{
    // Declared outside the inner block, since the list's destructor still raises it: 1 for the
    // deleted node plus 3 for the rest gives 4.
    int destroyed = 0;
    {
        tKVLList list;
        for (int i = 1; i <= 4; ++i)
            list.LastIn(new Item(i, &destroyed));
        delete static_cast<Item*>(list.First()->NextItem()); // the 2
        EXPECT_EQ(values(list), (std::vector<int>{1, 3, 4}));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 4);
}

TEST(tKVLList, FirstOutLeavesTheElementFreeAndEmptyListsGiveNull)
{
    tKVLList list;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.FirstOut(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
    auto* item = new Item(1);
    list.LastIn(item);
    tNode* out = list.FirstOut();
    EXPECT_EQ(out, item);
    EXPECT_TRUE(out->IsFree());
    EXPECT_TRUE(list.IsEmpty());
    // FirstOut gives up ownership, so the list's destructor will not destroy this item.
    delete out;
}

TEST(tKVLList, LastInOfNilRaisesATraceAndLeavesTheListAlone)
{
    tKVLList list;
    list.LastIn(new Item(1));
    try {
        list.LastIn(nullptr);
        FAIL() << "no exception";
    } catch (const ETrace& e) {
        EXPECT_STREQ(e.what(), "Trace:\rNode = nil\rin\rtKVLList.LastIn");
    }
    EXPECT_EQ(values(list), (std::vector<int>{1}));
}

// A heap whose nodes always claim to come first.
TEST(tHeap, AlwaysTruePrecedesGivesReverseInsertionOrder)
{
    tHeap heap;
    // tHeap is used as it is, without an ordering of its own. Each new node goes ahead of the
    // current first one, so 5 leaves before 4.
    for (int i = 1; i <= 5; ++i)
        heap.Insert(new Item(i));
    std::vector<int> out;
    while (tBase* n = heap.ExtractFirst()) {
        EXPECT_TRUE(n->IsFree());
        out.push_back(static_cast<Item*>(n)->Value);
        delete n;
    }
    EXPECT_EQ(out, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(heap.ExtractFirst(), nullptr);
}

TEST(tHeap, OneNodeHeapEmptiesAndDestroyingFreesNodes)
{
    tHeap heap;
    auto* only = new Item(1);
    heap.Insert(only);
    EXPECT_EQ(heap.ExtractFirst(), only);
    EXPECT_EQ(heap.Root, nullptr);
    EXPECT_TRUE(heap.IsEmpty());
    delete only;

    int destroyed = 0;
    {
        // The inner block ends with the nodes still in the heap, so its destructor has to account
        // for all 10.
        tHeap owner;
        for (int i = 0; i < 10; ++i)
            owner.Insert(new Item(i, &destroyed));
    }
    EXPECT_EQ(destroyed, 10);
}

} // namespace
