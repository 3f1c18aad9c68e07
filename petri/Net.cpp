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

tVertex* tMOPN::Vertex(std::int32_t Number) const noexcept
{
    if (Number < 1 || Number > VertexCount() + 1)
        return nullptr;
    return Vertices[Number - 1];
}

tEdge* tMOPN::Edge(std::int32_t Number) const noexcept
{
    if (Number < 1 || Number > EdgeCount)
        return nullptr;
    return Edges[Number - 1];
}

tMOPN::tEdgeRange tMOPN::EdgesOf(std::int32_t Transition) const noexcept
{
    const tVertex* from =
        Transition >= 1 && Transition <= VertexCount() ? Vertex(Transition) : nullptr;
    if (!from)
        return {1, 0};
    // 64 bits: FirstEdge values come from unchecked sums and may sit anywhere.
    const std::int64_t first = std::max<std::int64_t>(from->FirstEdge, 1);
    const std::int64_t last =
        std::min<std::int64_t>(std::int64_t{Vertex(Transition + 1)->FirstEdge} - 1, EdgeCount);
    if (first > last)
        return {1, 0};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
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
