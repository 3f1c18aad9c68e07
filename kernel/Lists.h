#pragma once

#include "persistence/Dummy.h"

#include <cstdint>
#include <typeinfo>

// Two intrusive containers share the two links of tBase: a circular doubly linked list
// whose head is itself a tBase, and a pairing heap.  Moving an object from one list to
// another only rewrites links.  (The calendar of messages, kernel/Calendar.h, keeps its
// own array; a message waiting there has links of the calendar's, with Next null.)

class tBase : public tDummy {
public:
    // A new object is in no list: both links point to itself.
    tBase() noexcept : Prev(this), Next(this) {}
    // Loaded, the object is in no list either.
    explicit tBase(tKVLStream& Stream) : tDummy(Stream), Prev(this), Next(this) {}

    virtual bool IsListHead() const noexcept { return false; }

    // Leaves the list the object is in, joining its neighbours; nothing for a free object.
    // Heap links (null meaning "none") are not list links and are left alone, and so are
    // the links of a message waiting in the calendar.
    void Unlink() noexcept
    {
        if (Prev == this || !Prev || !Next)
            return;
        Prev->Next = Next;
        Next->Prev = Prev;
        Prev = Next = this;
    }

    // The object after this one in its list, or null when that is the list head.
    [[nodiscard]] tBase* NextItem() const noexcept { return Next->IsListHead() ? nullptr : Next; }

    // True when the object is in no list, no heap and no calendar.
    bool IsFree() const noexcept { return Prev == this && Next == this; }

    // In a list: neighbours.  In a heap: Prev is the first child and Next the right
    // sibling, null meaning none.
    tBase* Prev;
    tBase* Next;
};

// Anything that may be put into a tKVLList.  Destroying it first takes it out of its list.
class tNode : public tBase {
public:
    tNode() noexcept = default;
    explicit tNode(tKVLStream& Stream) : tBase(Stream) {}
    ~tNode() override { Unlink(); }
};

// What a loaded list or heap accepts as items: objects of one class (tNode for any).
// NewStandIn makes a free object of that class, which holds the place of an item that is
// still being loaded (a reference back to an enclosing object) until the load has built it.
struct tItemClass {
    const std::type_info& Type;
    tNode* (*Cast)(tDummy* Object); // null when Object is not of the class
    tNode* (*NewStandIn)();
};
extern const tItemClass AnyNodeItems;

// A list head.  The list owns its elements: destroying the list, or Clear, destroys every
// element still in it.
class tKVLList : public tBase {
public:
    tKVLList() noexcept = default;
    // Reads items until a nil one and appends each with LastIn.
    explicit tKVLList(tKVLStream& Stream);
    ~tKVLList() override { Clear(); }

    // Writes every item in list order, then nil.
    void Store(tKVLStream& Stream) const override;
    // Reads items of class Items until a nil one and appends each.  Refuses anything else
    // and an item that already has an owner (Field names the list in errors).
    void LoadItems(tKVLStream& Stream, const char* Field, const tItemClass& Items);

    bool IsListHead() const noexcept override { return true; }

    bool IsEmpty() const noexcept { return Next == this; }

    [[nodiscard]] tNode* First() const noexcept
    {
        return Next == this ? nullptr : static_cast<tNode*>(Next);
    }

    // Moves Node to the tail of this list, out of whatever list it was in (this one
    // included).  A null Node raises a trace of "Node = nil" in "tKVLList.LastIn".
    void LastIn(tNode* Node);
    // LastIn of a node that is there: what the kernel's own queues use.
    void Append(tNode& Node) noexcept
    {
        Node.Prev->Next = Node.Next;
        Node.Next->Prev = Node.Prev;
        Node.Prev = Prev;
        Node.Next = this;
        Prev->Next = &Node;
        Prev = &Node;
    }

    // Removes and returns the first element, linked to itself; null when empty.
    [[nodiscard]] tNode* FirstOut() noexcept
    {
        if (Next == this)
            return nullptr;
        auto* node = static_cast<tNode*>(Next);
        Next = node->Next;
        Next->Prev = this;
        node->Prev = node->Next = node;
        return node;
    }

    // Number of elements, found by walking the ring (16-bit, as the stored form has it).
    std::uint16_t Count() const noexcept;

    // Destroys elements, always the current first, until the list is empty.
    void Clear() noexcept
    {
        while (tNode* first = First())
            delete first; // its destructor unlinks it
    }
};

// The class of a manager's mailbox; behaves exactly like a list.
class tMailBox : public tKVLList {
public:
    using tKVLList::tKVLList;
};

// Pairing heap over the links of tBase.  The heap owns its nodes: destroying it extracts
// and destroys every node in order.  The order is given by Precedes; equal keys come out
// as the pairing rules leave them.
class tHeap : public tDummy {
public:
    tHeap() noexcept = default;
    // Reads the chain that Store writes: nodes in order until a nil one.
    explicit tHeap(tKVLStream& Stream);
    ~tHeap() override;

    // Reorders the heap into a single chain in extraction order (still a valid heap that
    // returns its nodes in the same order), then writes the nodes in that order and nil.
    void Store(tKVLStream& Stream) const override;
    // Reads nodes of class Items until a nil one into a chain (the first read is the
    // root).  The heap must be empty.
    void LoadNodes(tKVLStream& Stream, const char* Field, const tItemClass& Items);

    // Ordering predicate on a node A and its right sibling A.Next.  Always true here.
    virtual bool Precedes(const tBase& A) const;

    bool IsEmpty() const noexcept { return Root == nullptr; }
    void Insert(tBase* Node);
    [[nodiscard]] tBase* ExtractFirst();

    tBase* Root = nullptr;

protected:
    tHeap(tKVLStream& Stream, const char* Field, const tItemClass& Items);

    // The pairing operations written once over any predicate, so that a derived heap
    // with a fixed order can run them without a virtual call per comparison.
    template <class Pred>
    static tBase* LinkWith(tBase* A, Pred precedes);
    template <class Pred>
    void InsertWith(tBase* Node, Pred precedes);
    template <class Pred>
    tBase* ExtractFirstWith(Pred precedes);
};

// One pairing step on A and its right sibling B: the winner takes the other as its first
// child.  A false answer (also on a tie) puts B on top, keeping B's own right sibling.
template <class Pred>
tBase* tHeap::LinkWith(tBase* A, Pred precedes)
{
    tBase* B = A->Next;
    if (!B)
        return A;
    if (precedes(*A)) {
        A->Next = B->Next;
        B->Next = A->Prev;
        A->Prev = B;
        return A;
    }
    A->Next = B->Prev;
    B->Prev = A;
    return B;
}

template <class Pred>
void tHeap::InsertWith(tBase* Node, Pred precedes)
{
    Node->Prev = nullptr;
    Node->Next = Root;
    Root = Root ? LinkWith(Node, precedes) : Node;
}

template <class Pred>
tBase* tHeap::ExtractFirstWith(Pred precedes)
{
    tBase* R = Root;
    if (!R)
        return nullptr;
    Root = R->Prev;
    R->Prev = R->Next = R;
    if (!Root)
        return R;
    // Left-to-right pairing passes until a single tree remains.
    while (Root->Next) {
        Root = LinkWith(Root, precedes);
        for (tBase* P = Root; P->Next; P = P->Next) {
            // The pass walks a chain of nodes scattered in memory: ask for the next pair
            // while this one is linked.
            if (tBase* ahead = P->Next->Next)
                __builtin_prefetch(ahead->Next);
            P->Next = LinkWith(P->Next, precedes);
        }
    }
    return R;
}
