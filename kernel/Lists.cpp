#include "kernel/Lists.h"

#include "persistence/Exceptions.h"

void tKVLList::LastIn(tNode* Node)
{
    WithTrace("tKVLList.LastIn", [&] {
        if (!Node)
            throw EKarvel("Node = nil");
        Append(*Node);
    });
}

std::uint16_t tKVLList::Count() const noexcept
{
    std::uint16_t n = 0;
    for (const tBase* p = Next; p != this; p = p->Next)
        ++n;
    return n;
}

tHeap::~tHeap()
{
    while (tBase* node = ExtractFirst())
        delete node;
}

bool tHeap::Precedes(const tBase&) const
{
    return true;
}

void tHeap::Insert(tBase* Node)
{
    InsertWith(Node, [this](const tBase& A) { return Precedes(A); });
}

tBase* tHeap::ExtractFirst()
{
    return ExtractFirstWith([this](const tBase& A) { return Precedes(A); });
}
