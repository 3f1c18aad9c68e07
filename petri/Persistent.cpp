/*
 * Reads and writes the parts of a Petri net through a tKVLStream. Each class pairs a constructor
 * taking a stream with a Store, and the two must handle the same fields in the same order, because
 * the code writes no field names. tMOPN drives the rest: its state, vertices, edges and instances
 * come in one after another, and an edge brings its tFormType. A reference can lead back to an
 * object still being built, so checks and links that need finished objects wait in WhenLoaded
 * callbacks.
 */
#include "petri/Persistent.h"

#include "kernel/Persistent.h"
#include "persistence/ClassRegister.h"
#include "persistence/DynArray.h"
#include "persistence/ObjectStream.h"
#include "petri/Net.h"

#include <cstring>
#include <memory>

namespace {

tNode* castStateVector(tDummy* Object)
{
    return dynamic_cast<tStateVector*>(Object);
}

tNode* newStateVectorStandIn()
{
    return new tStateVector(0);
}

// A net's instances are state vectors.
constinit const tItemClass StateVectorItems{typeid(tStateVector), &castStateVector,
                                            &newStateVectorStandIn};

struct tDynFree {
    void operator()(void* P) const noexcept { DynFree(P); }
};
using tDynArray = std::unique_ptr<void, tDynFree>;

// An array item with the dimensions of Slots, an array of references, and zero bytes.
void saveSlots(tKVLStream& Stream, const void* Slots)
{
    const tDynArray zeros(DynNew(DynDim1(Slots), DynDim2(Slots)));
    if (zeros)
        std::memset(zeros.get(), 0, DynDataSize(Slots));
    Stream.SaveArray(zeros.get());
}

// The first dimension of an array item whose bytes carry no meaning.
std::uint16_t loadSlotCount(tKVLStream& Stream)
{
    const tDynArray stored(Stream.LoadArray());
    return DynDim1(stored.get());
}

} // namespace

// ---- tVertex, tEdge, tFormType ------------------------------------------------------

tVertex::tVertex(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.Load(TransitionKind);
    Stream.Load(FirstEdge);
    Stream.Load(Marking);
    Stream.Load(NamedValue);
    Stream.Load(IsEnd);
}

void tVertex::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(TransitionKind);
    Stream.Save(FirstEdge);
    Stream.Save(Marking);
    Stream.Save(NamedValue);
    Stream.Save(IsEnd);
}

tEdge::tEdge(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.Load(Target);
    Stream.Load(PlaceKind);
    Stream.Load(ComponentValue);
    Stream.LoadReference(Component, "tEdge.Component");
    Stream.Load(ParamA);
    Stream.Load(ParamB);
    Stream.Load(EdgeKind);
    Stream.Load(ParamC);
    Stream.LoadOwned(FormType, "tEdge.FormType", true);
}

void tEdge::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(Target);
    Stream.Save(PlaceKind);
    Stream.Save(ComponentValue);
    Stream.SaveObject(Component);
    Stream.Save(ParamA);
    Stream.Save(ParamB);
    Stream.Save(EdgeKind);
    Stream.Save(ParamC);
    // Null when the edge has no form type; an item is still written, since the reader expects one
    // here.
    Stream.SaveObject(FormType.get());
}

tFormType::tFormType(tKVLStream& Stream) : tNode(Stream)
{
    Stream.LoadString(Spec);
    Stream.LoadReference(Form, "tFormType.Form");
    // Letter and Number are not in the stream, so they are worked out from Spec, which must be
    // loaded by now.
    derive();
}

void tFormType::Store(tKVLStream& Stream) const
{
    tNode::Store(Stream);
    Stream.SaveString(Spec);
    Stream.SaveObject(Form);
}

// ---- tStateVector -------------------------------------------------------------------

namespace {

// Whether Array is a dynamic array of Count elements of Size bytes (nil for 0): every
// entry is read by vertex number.
bool covers(const void* Array, std::int32_t Count, std::uint16_t Size) noexcept
{
    // A nil array passes for Count 0 alone, and a negative Count passes in neither branch, since a
    // dimension cannot be negative. This is where a negative stored count is refused.
    return Array ? DynDim1(Array) == Count && DynDim2(Array) == Size : Count == 0;
}

} // namespace

tStateVector::tStateVector(tKVLStream& Stream) : tNode(Stream), Count(0)
{
    std::int32_t stored;
    Stream.Load(stored);
    // The upper half of a count in range is the form; anything else is a bad count of
    // the plain form, which the checks below refuse.
    const bool running = stored >= RunningForm && stored < 2 * RunningForm;
    if (stored >= 2 * RunningForm)
        throw EKarvel(std::string(StoredStateFormText));
    // With RunningForm 65536, a stored 3 is the plain form for 3 vertices and 65539 the running
    // form for the same 3, while 131072 and above has been refused. Both branches leave Count at
    // 65535 or less.
    Count = running ? stored - RunningForm : stored;
    tDynArray marking(Stream.LoadArray());
    if (!covers(marking.get(), Count, sizeof(std::int32_t)))
        throw EKarvel(std::string(StoredMarkingText));
    allocate(static_cast<std::int32_t*>(marking.release()));
    if (!running)
        return;
    try {
        loadRunState(Stream);
    } catch (...) {
        release(); // no destructor runs for an object whose constructor failed
        throw;
    }
}

void tStateVector::loadRunState(tKVLStream& Stream)
{
    const tDynArray flags(Stream.LoadArray());
    if (!covers(flags.get(), Count, 1))
        throw EKarvel(std::string(StoredFlagsText));
    // allocate made Flags with the same length. For Count 0 both pointers are nil, and memcpy must
    // not be given those.
    if (Count > 0)
        std::memcpy(Flags, flags.get(), static_cast<std::size_t>(Count));
    for (std::int32_t v = 0; v < Count; ++v)
        Lists[v]->LoadItems(Stream, "tStateVector.Lists", AnyNodeItems);
    // One by one: a count the file cannot back fails at its end.
    std::uint32_t entries;
    Stream.Load(entries);
    for (std::uint32_t k = 0; k < entries; ++k) {
        const tStreamItem item = Stream.LoadItem();
        // An entry may be an object still being read, such as one that refers back to this vector.
        // It gets a null slot for now, which keeps later entries at their numbers.
        Entries.push_back(item.Complete ? Stream.Expect<tDummy>(item, "tStateVector.Entries", false)
                                        : nullptr);
        // Captures the index k and not the slot's address, because later push_back calls can move
        // the vector's storage. The item is copied, while the stream is held by reference and must
        // outlive the callback.
        if (!item.Complete)
            Stream.WhenLoaded([this, &Stream, item, k] {
                Entries[k] = Stream.Expect<tDummy>(item, "tStateVector.Entries", false);
            });
    }
    Stream.Load(OwnerSerial);
    Stream.Load(Orphaned);
}

void tStateVector::Store(tKVLStream& Stream) const
{
    tNode::Store(Stream);
    if (!HasRunState()) {
        Stream.Save(Count);
        Stream.SaveArray(Marking);
        return;
    }
    Stream.Save(Count + RunningForm);
    Stream.SaveArray(Marking);
    Stream.SaveArray(Flags);
    for (std::int32_t v = 0; v < Count; ++v) {
        // The list is a ring through its head: the walk starts after Lists[v] and ends on reaching
        // it again. An empty list writes just the closing nil.
        for (const tBase* item = Lists[v]->Next; item != Lists[v]; item = item->Next)
            Stream.SaveObject(item);
        Stream.SaveObject(nullptr);
    }
    Stream.Save(static_cast<std::uint32_t>(Entries.size()));
    for (const tDummy* entry : Entries)
        Stream.SaveObject(entry);
    Stream.Save(OwnerSerial);
    Stream.Save(Orphaned);
}

// ---- tMOPN --------------------------------------------------------------------------

tMOPN::tMOPN(tKVLStream& Stream) : tNetBase(Stream), EdgeCount(0)
{
    try {
        Stream.LoadOwned(InitialState, "tMOPN.InitialState", false);
        Stream.LoadReference(Owner, "tMOPN.Owner");
        const std::uint16_t vertexSlots = loadSlotCount(Stream);
        if (vertexSlots == 0) // there is always the sentinel
            throw EKarvel(std::string(StoredVerticesText));
        // All slots start as null, so if a vertex fails to load, release finds null and not stray
        // pointers in the slots not yet filled.
        Vertices = NewReferenceArray<tVertex>(vertexSlots);
        for (std::uint16_t v = 0; v < vertexSlots; ++v)
            Stream.LoadOwned<tVertex>("tMOPN.Vertices", false,
                                      [this, v](tVertex* vertex) { Vertices[v] = vertex; });
        Stream.Load(EdgeCount);
        // The count is stored twice, as EdgeCount and as the dimension of the slot array; the two
        // must agree before the array is made.
        if (loadSlotCount(Stream) != EdgeCount)
            throw EKarvel(std::string(StoredEdgesText));
        Edges = NewReferenceArray<tEdge>(EdgeCount);
        for (std::uint16_t e = 0; e < EdgeCount; ++e)
            Stream.LoadOwned<tEdge>("tMOPN.Edges", false,
                                    [this, e](tEdge* edge) { Edges[e] = edge; });
        Stream.LoadEmbedded(Instances, "tMOPN.Instances", [&] {
            Instances.LoadItems(Stream, "tMOPN.Instances", StateVectorItems);
        });
        // The state may still be in the making here (a reference back to it).
        Stream.WhenLoaded([this] {
            // V transitions need V + 1 vertices, so a state of 3 goes with 4. A state of 65535
            // would need 65536, more than a 16-bit dimension holds, so a loaded net also stays
            // within MaxTransitions.
            if (!InitialState || InitialState->Count + 1 != DynDim1(Vertices))
                throw EKarvel(std::string(StoredVerticesText));
            // An executor reads an instance's arrays by transition number.
            for (tBase* s = Instances.First(); s; s = s->NextItem())
                if (static_cast<tStateVector*>(s)->Count != InitialState->Count)
                    throw EKarvel(std::string(StoredInstancesText));
        });
    } catch (...) {
        release(); // no destructor runs for an object whose constructor failed
        throw;
    }
}

void tMOPN::Store(tKVLStream& Stream) const
{
    tNetBase::Store(Stream);
    Stream.SaveObject(InitialState.get());
    Stream.SaveObject(Owner);
    saveSlots(Stream, Vertices);
    for (std::int32_t v = 0; v < DynDim1(Vertices); ++v)
        Stream.SaveObject(Vertices[v]);
    Stream.Save(EdgeCount);
    saveSlots(Stream, Edges);
    for (std::int32_t e = 0; e < EdgeCount; ++e)
        Stream.SaveObject(Edges[e]);
    Stream.SaveEmbedded(Instances, "tMOPN.Instances");
}

// ---- registration -------------------------------------------------------------------

void RegisterNetClasses()
{
    // The order of the calls sets the places: the kernel's classes come first, so that tVertex
    // lands on 14 and tMOPN on 18.
    RegisterKernelClasses();
    ClassRegister.Insert(ClassRefOf<tVertex>("tVertex"));
    ClassRegister.Insert(ClassRefOf<tFormType>("tFormType"));
    ClassRegister.Insert(ClassRefOf<tEdge>("tEdge"));
    ClassRegister.Insert(ClassRefOf<tStateVector>("tStateVector"));
    ClassRegister.Insert(ClassRefOf<tMOPN>("tMOPN"));
}
