#include "petri/Net.h"

#include "persistence/DynArray.h"
#include "persistence/Exceptions.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

bool ParseInteger(std::string_view Text, std::int32_t& Value) noexcept
{
    std::size_t i = 0;
    bool negative = false;
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
        negative = Text[0] == '-';
        i = 1;
    }
    if (i == Text.size())
        return false;
    // Accumulate the magnitude in 64 bits; anything beyond 2^31 is out of range already.
    std::int64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > std::int64_t{1} << 31)
            return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<std::int32_t>::max())
        return false;
    Value = static_cast<std::int32_t>(result);
    return true;
}

std::string NotAnIntegerText(std::string_view Text)
{
    std::string text = "'";
    text.append(Text).append("' is not an integer");
    return text;
}

// ---- tFormType ------------------------------------------------------------

tFormType::tFormType(std::string Spec, tMessageForm* Form) : Spec(std::move(Spec)), Form(Form)
{
    derive();
}

void tFormType::derive()
{
    const std::string_view spec = Spec;
    if (spec.empty())
        throw std::invalid_argument("Empty form specification");
    Letter = static_cast<unsigned char>(spec[0]);
    const std::string_view rest = spec.substr(1);
    if (rest.empty() || rest == "*")
        Number = -1;
    else if (!ParseInteger(rest, Number))
        throw std::invalid_argument(NotAnIntegerText(rest));
}

// ---- tStateVector -------------------------------------------------------------------

tStateVector::tStateVector(std::int32_t Count) : Count(Count)
{
    allocate(nullptr);
}

void tStateVector::allocate(std::int32_t* StoredMarking)
{
    Marking = StoredMarking;
    if (Count < 0 || Count > MaxCount) {
        release();
        throw EKarvel(std::string(StateVectorCountText));
    }
    if (Count == 0)
        return;
    const auto n = static_cast<std::uint16_t>(Count);
    try {
        Lists = NewReferenceArray<tKVLList>(n); // a failure below releases only what exists
        Flags = static_cast<std::uint8_t*>(DynNew(n, 1));
        std::fill_n(Flags, n, 0);
        if (!Marking) {
            Marking = static_cast<std::int32_t*>(DynNew(n, sizeof(std::int32_t)));
            std::fill_n(Marking, n, 0);
        }
        listBlock = std::make_unique<tKVLList[]>(n);
        for (std::int32_t v = 0; v < Count; ++v)
            Lists[v] = &listBlock[v];
    } catch (...) {
        release();
        throw;
    }
}

tStateVector::~tStateVector()
{
    release();
}

bool tStateVector::HasRunState() const noexcept
{
    if (OwnerSerial != 0 || Orphaned != 0 || !Entries.empty())
        return true;
    for (std::int32_t v = 0; v < Count; ++v)
        if (Flags[v] != 0 || !Lists[v]->IsEmpty())
            return true;
    return false;
}

void tStateVector::release() noexcept
{
    listBlock.reset(); // with the elements of every list
    DynFree(Flags);
    DynFree(Marking);
    DynFree(Lists);
}

// ---- tMOPN --------------------------------------------------------------------------

tMOPN::tMOPN(std::uint16_t VertexCount, std::uint16_t EdgeCount,
             std::unique_ptr<tStateVector> State)
    : EdgeCount(EdgeCount)
{
    if (!State || State->Count != VertexCount || VertexCount > MaxTransitions)
        throw EKarvel(std::string(NetCountsText));
    InitialState = std::move(State);
    const auto vertexSlots = static_cast<std::uint16_t>(VertexCount + 1);
    try {
        Vertices = NewReferenceArray<tVertex>(vertexSlots);
        Edges = NewReferenceArray<tEdge>(EdgeCount);
        vertexBlock = std::make_unique<tVertex[]>(vertexSlots);
        for (std::uint16_t v = 0; v < vertexSlots; ++v)
            Vertices[v] = &vertexBlock[v];
        if (EdgeCount > 0) {
            edgeBlock = std::make_unique<tEdge[]>(EdgeCount);
            for (std::uint16_t e = 0; e < EdgeCount; ++e)
                Edges[e] = &edgeBlock[e];
        }
    } catch (...) {
        release();
        throw;
    }
}

tMOPN::~tMOPN()
{
    release();
}

void tMOPN::release() noexcept
{
    // The vertices go before InitialState, whose Count they match (its Count + 1 is the
    // dimension of Vertices in every net built or loaded; a load that fails halfway
    // counts on the dimension alone).
    if (Vertices && !vertexBlock)
        for (std::int32_t v = 0; v < DynDim1(Vertices); ++v)
            delete Vertices[v];
    vertexBlock.reset();
    DynFree(Vertices);
    InitialState.reset();
    if (Edges && !edgeBlock)
        for (std::int32_t e = 0; e < DynDim1(Edges); ++e)
            delete Edges[e];
    edgeBlock.reset(); // with the form types
    DynFree(Edges);
    Instances.Clear();
}

void tMOPN::ReleaseInstances(std::int32_t Serial)
{
    tBase* next;
    for (tBase* s = Instances.First(); s; s = next) {
        next = s->NextItem(); // s may be destroyed
        auto* state = static_cast<tStateVector*>(s);
        if (state->OwnerSerial != Serial)
            continue;
        if (state->IsEntriesEmpty())
            delete state;
        else
            state->Orphaned = 1;
    }
}

// ---- tInstanceIndex -----------------------------------------------------------------

void tInstanceIndex::Add(const void* Key, tStateVector* Instance)
{
    if (2 * (used + 1) > slots.size()) {
        std::vector<tSlot> old(std::max<std::size_t>(16, 2 * slots.size()));
        old.swap(slots);
        mask = slots.size() - 1;
        for (const tSlot& s : old)
            if (s.Key) {
                std::size_t at = home(s.Key);
                while (slots[at].Key)
                    at = (at + 1) & mask;
                slots[at] = s;
            }
    }
    std::size_t at = home(Key);
    while (slots[at].Key)
        at = (at + 1) & mask;
    slots[at] = {Key, Instance};
    ++used;
}

void tInstanceIndex::Remove(const void* Key) noexcept
{
    if (used == 0)
        return;
    std::size_t at = home(Key);
    while (slots[at].Key != Key) {
        if (!slots[at].Key)
            return;
        at = (at + 1) & mask;
    }
    // Backward shift: every later key of the run that may move up to the hole does.
    for (std::size_t next = (at + 1) & mask; slots[next].Key; next = (next + 1) & mask) {
        const std::size_t want = home(slots[next].Key);
        // Moves unless its home lies cyclically in (at, next].
        const bool stays = at <= next ? (at < want && want <= next) : (at < want || want <= next);
        if (!stays) {
            slots[at] = slots[next];
            at = next;
        }
    }
    slots[at] = {};
    --used;
}

void tInstanceIndex::Clear() noexcept
{
    std::fill(slots.begin(), slots.end(), tSlot{});
    used = 0;
}

namespace {

bool sameVertex(const tVertex& A, const tVertex& B) noexcept
{
    return A.TransitionKind == B.TransitionKind && A.FirstEdge == B.FirstEdge &&
           A.Marking == B.Marking && A.NamedValue == B.NamedValue && A.IsEnd == B.IsEnd;
}

bool sameEdge(const tEdge& A, const tEdge& B) noexcept
{
    const bool sameForm =
        !A.FormType == !B.FormType && (!A.FormType || (A.FormType->Spec == B.FormType->Spec &&
                                                       A.FormType->Form == B.FormType->Form));
    return sameForm && A.Target == B.Target && A.PlaceKind == B.PlaceKind &&
           A.ComponentValue == B.ComponentValue && A.Component == B.Component &&
           A.ParamA == B.ParamA && A.ParamB == B.ParamB && A.EdgeKind == B.EdgeKind &&
           A.ParamC == B.ParamC;
}

} // namespace

std::string NetDifference(const tMOPN& A, const tMOPN& B)
{
    const std::int32_t V = A.VertexCount();
    if (V != B.VertexCount())
        return "it has " + std::to_string(V) + " transitions, not " +
               std::to_string(B.VertexCount());
    if (A.EdgeCount != B.EdgeCount)
        return "it has " + std::to_string(A.EdgeCount) + " places, not " +
               std::to_string(B.EdgeCount);
    for (std::int32_t v = 1; v <= V + 1; ++v) {
        const tVertex* a = A.Vertex(v);
        const tVertex* b = B.Vertex(v);
        if (!a || !b || !sameVertex(*a, *b) ||
            (v <= V && A.InitialState->MarkingAt(v - 1) != B.InitialState->MarkingAt(v - 1)))
            return "transition " + std::to_string(std::min(v, V)) + " differs"; // V + 1: V's places
    }
    for (std::int32_t e = 1; e <= A.EdgeCount; ++e) {
        const tEdge* a = A.Edge(e);
        const tEdge* b = B.Edge(e);
        if (!a || !b || !sameEdge(*a, *b))
            return "place " + std::to_string(e) + " differs";
    }
    return {};
}
