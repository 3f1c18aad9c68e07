#pragma once

#include "kernel/Lists.h"
#include "kernel/Net.h"
#include "persistence/DynArray.h"
#include "petri/Executor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class tMessageForm;
class tMsgComponent;
class tSimComponent;

// The in-memory Petri net of a message component: transitions as vertices, places as
// edges between transitions, the initial marking and the net's running instances.  The
// system builds, keeps, stores and frees nets; it never fires a transition.
//
// Vertices and edges are numbered from 1.  The edges of transition v are those numbered
// from FirstEdge of v up to FirstEdge of v + 1 minus 1, which is why a net has one vertex
// more than it has transitions (the sentinel).  The counts in a net file are not checked
// against each other, so readers go through tMOPN::Vertex, Edge and EdgesOf, which never
// reach outside the arrays.

enum class tPlaceKind : std::uint8_t {
    pkNotice = 0,
    pkSend = 1,
    pkStart = 2,
    pkFinish = 3,
    pkRequest = 4,
    pkResponse = 5,
    pkHold = 6,
    pkProgram = 7,
    pkNoPlace = 8, // also a new edge's kind
};

enum class tTransitionKind : std::uint8_t {
    tkST = 0,
    tkDT = 1,
    tkUnset = 2, // no line has set it
};

enum class tEdgeKind : std::uint8_t {
    ekExec = 0,
    ekFict = 1,
    ekUnset = 2, // no line has set it
};

// The file tokens of the kinds, indexed by their values (the unset kinds have none).
inline constexpr std::string_view PlaceKindTokens[] = {
    "Notice", "Send", "Start", "Finish", "Request", "Response", "Hold", "Program", "NoPlace",
};
inline constexpr std::string_view TransitionKindTokens[] = {"ST", "DT"};
inline constexpr std::string_view EdgeKindTokens[] = {"Exec", "Fict"};

// Text is a decimal integer with an optional sign and nothing else (no blanks), within
// 32 bits.  Sets Value only on success.
[[nodiscard]] bool ParseInteger(std::string_view Text, std::int32_t& Value) noexcept;

// The conversion error raised for a text that ParseInteger refuses.
[[nodiscard]] std::string NotAnIntegerText(std::string_view Text);

// A new dynamic array of Count null references to T (element size sizeof(void*)), nil
// for 0.
template <class T>
[[nodiscard]] T** NewReferenceArray(std::uint16_t Count)
{
    auto** array = static_cast<T**>(DynNew(Count, sizeof(T*)));
    std::fill_n(array, Count, nullptr);
    return array;
}

// One transition.
class tVertex : public tDummy {
public:
    tVertex() noexcept = default;
    explicit tVertex(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    tTransitionKind TransitionKind = tTransitionKind::tkUnset;
    std::int32_t FirstEdge = 0;
    std::int32_t Marking = 0;
    std::int32_t NamedValue = 0;
    std::uint8_t IsEnd = 0;
};

// The message form an edge refers to, as written in a net file: a first character (a
// form name, or "=", "+", "~") and an optional number or "*".
class tFormType : public tNode {
public:
    // Derives Letter and Number from Spec.  Raises std::invalid_argument for an empty Spec
    // or a rest that is neither empty, "*" nor an integer.
    tFormType(std::string Spec, tMessageForm* Form);
    // Reads Spec and Form, and derives the rest as the constructor above does.
    explicit tFormType(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    std::string Spec;
    // Character code (0 to 255) of the first character of Spec.
    std::int32_t Letter = 0;
    // The integer after the first character; -1 when there is none or it is "*".
    std::int32_t Number = -1;
    // A registered prototype message; not owned.
    tMessageForm* Form = nullptr;

private:
    void derive();
};

// One place, leading to transition Target.
class tEdge : public tDummy {
public:
    tEdge() noexcept = default;
    explicit tEdge(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    std::int32_t Target = 0;
    tPlaceKind PlaceKind = tPlaceKind::pkNoPlace;
    std::int32_t ComponentValue = 0;
    // Not owned.
    tSimComponent* Component = nullptr;
    std::int32_t ParamA = 0;
    std::int32_t ParamB = 0;
    tEdgeKind EdgeKind = tEdgeKind::ekUnset;
    std::int32_t ParamC = 0;
    // Owned.
    std::unique_ptr<tFormType> FormType;
};

// A marking of a net over Count vertices, with per-vertex lists and flags for whatever
// executes the net, and the bookkeeping that lets a destroyed owner release it.
//
// Stored form, plain (a vector without run state: OwnerSerial and Orphaned 0, no entries,
// no flag set and every list empty, such as a net's initial marking): Count (4), Marking
// (array).  Running (any other): Count + RunningForm (4), Marking and Flags (arrays), each
// vertex's list (its items, then nil), the number of entries (4) and each entry (object,
// not owned), OwnerSerial (4) and Orphaned (1).  The stored count's upper half is thus
// the form's version; a version beyond RunningForm is refused (StoredStateFormText).
class tStateVector : public tNode {
public:
    static constexpr std::int32_t MaxCount = 65535;
    static constexpr std::int32_t RunningForm = 0x10000;

    // Raises EKarvel (StateVectorCountText) for a Count outside 0 to MaxCount.  The
    // arrays are nil for 0; otherwise the marking and flags are zero and every vertex
    // has a new empty list.
    explicit tStateVector(std::int32_t Count);
    // Reads either form; what the plain form does not hold is empty or 0.
    explicit tStateVector(tKVLStream& Stream);
    // Destroys the lists (with their elements), frees the flags, the marking and the
    // list array, then Entries goes and the vector leaves its list.
    ~tStateVector() override;
    void Store(tKVLStream& Stream) const override;

    [[nodiscard]] bool IsEntriesEmpty() const noexcept { return Entries.empty(); }
    // Whether anything beyond Count and Marking differs from a new vector's.
    [[nodiscard]] bool HasRunState() const noexcept;

    // Entry Vertex (0 to Count - 1) of each array; no bounds check.
    std::int32_t& MarkingAt(std::int32_t Vertex) noexcept { return Marking[Vertex]; }
    tKVLList& ListAt(std::int32_t Vertex) noexcept { return *Lists[Vertex]; }

    std::int32_t Count;
    // Dynamic arrays of Count elements (element sizes 4, sizeof(void*) and 1), nil for 0.
    std::int32_t* Marking = nullptr;
    // The lists are owned by the state vector (made in one piece): never delete one.
    tKVLList** Lists = nullptr;
    std::uint8_t* Flags = nullptr;
    // References, not owned.
    std::vector<tDummy*> Entries;
    std::int32_t OwnerSerial = 0;
    std::uint8_t Orphaned = 0;
    // The transition whose flag says it waits for the message, which the executor keeps
    // beside Flags (0 for none).  Not stored: made again from Flags when a net first runs.
    std::int32_t WaitingAt = 0;

private:
    // Checks Count, then makes the lists and flags and, unless given, the marking.
    void allocate(std::int32_t* StoredMarking);
    void release() noexcept;
    void loadRunState(tKVLStream& Stream);

    // The lists Lists refers to, made in one allocation (a net file of a few bytes can
    // ask for 65,534 of them).
    std::unique_ptr<tKVLList[]> listBlock;
};

inline constexpr std::string_view StateVectorCountText = "tStateVector: Count out of range";
inline constexpr std::string_view NetCountsText = "tMOPN: vertex count does not match the state";
inline constexpr std::string_view StoredMarkingText = "tStateVector.Marking does not match Count";
inline constexpr std::string_view StoredFlagsText = "tStateVector.Flags does not match Count";
inline constexpr std::string_view StoredStateFormText =
    "tStateVector: stored form of a later version (this program reads the plain and the "
    "running form)";
inline constexpr std::string_view StoredVerticesText =
    "tMOPN.Vertices does not match the count of tMOPN.InitialState";
inline constexpr std::string_view StoredEdgesText = "tMOPN.Edges does not match tMOPN.EdgeCount";
inline constexpr std::string_view StoredInstancesText =
    "tMOPN.Instances holds an instance of another count than tMOPN.InitialState";

// Which instance of a net holds a message in its Entries, by the message's address: an
// open-addressing table that allocates only when it grows.  A key is at most once in it.
class tInstanceIndex {
public:
    [[nodiscard]] tStateVector* Find(const void* Key) const noexcept
    {
        if (used == 0)
            return nullptr;
        for (std::size_t at = home(Key);; at = (at + 1) & mask) {
            if (slots[at].Key == Key)
                return slots[at].Instance;
            if (!slots[at].Key)
                return nullptr;
        }
    }
    // Key must not be in the index yet.
    void Add(const void* Key, tStateVector* Instance);
    // Nothing when Key is not in the index.
    void Remove(const void* Key) noexcept;
    void Clear() noexcept;

private:
    struct tSlot {
        const void* Key = nullptr;
        tStateVector* Instance = nullptr;
    };
    std::size_t home(const void* Key) const noexcept
    {
        const auto bits = reinterpret_cast<std::uintptr_t>(Key);
        return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    }

    std::vector<tSlot> slots; // a power of 2 of them, at most half used
    std::size_t mask = 0;
    std::size_t used = 0;
};

// One Petri net, owned by the message component whose Net it is.
class tMOPN : public tNetBase {
public:
    // The largest transition count: the vertex array has one entry more, and 16-bit
    // dimensions.
    static constexpr std::int32_t MaxTransitions = 65534;
    static constexpr std::int32_t MaxEdges = 65535;

    // VertexCount + 1 new vertices and EdgeCount new edges; the net owns State.  Raises
    // EKarvel (NetCountsText) when State is null, its Count differs from VertexCount, or
    // VertexCount is beyond MaxTransitions.
    tMOPN(std::uint16_t VertexCount, std::uint16_t EdgeCount, std::unique_ptr<tStateVector> State);
    // Reads the initial state, the owner, the vertices, the edges and the instances; the
    // array items of Vertices and Edges only give the counts of the objects that follow.
    // A loaded net is in no simulation's NetList.
    explicit tMOPN(tKVLStream& Stream);
    // Destroys the vertices and frees their array, destroys InitialState, destroys the
    // edges (with their form types) and frees their array, destroys the instances.
    ~tMOPN() override;

    // The bytes written for the two reference arrays are zeros: addresses mean nothing
    // in a file.
    void Store(tKVLStream& Stream) const override;

    // Destroys each instance owned by the component with Serial, or marks it Orphaned
    // when its Entries are not empty.
    void ReleaseInstances(std::int32_t Serial) override;

    // The number of transitions V (the sentinel not counted).
    [[nodiscard]] std::int32_t VertexCount() const noexcept { return InitialState->Count; }
    // Vertex 1 to V + 1, or null for any other number.
    [[nodiscard]] tVertex* Vertex(std::int32_t Number) const noexcept
    {
        if (Number < 1 || Number > VertexCount() + 1)
            return nullptr;
        return Vertices[Number - 1];
    }
    // Edge 1 to EdgeCount, or null for any other number.
    [[nodiscard]] tEdge* Edge(std::int32_t Number) const noexcept
    {
        if (Number < 1 || Number > EdgeCount)
            return nullptr;
        return Edges[Number - 1];
    }

    // Edge numbers First to Last of one transition, cut to the edges the net has; empty
    // (First > Last) when its FirstEdge values describe none.
    struct tEdgeRange {
        std::int32_t First;
        std::int32_t Last;
    };
    [[nodiscard]] tEdgeRange EdgesOf(std::int32_t Transition) const noexcept
    {
        if (Transition < 1 || Transition > VertexCount())
            return {1, 0};
        // 64 bits: FirstEdge values come from unchecked sums and may sit anywhere.
        const std::int64_t first = std::max<std::int64_t>(Vertices[Transition - 1]->FirstEdge, 1);
        const std::int64_t last =
            std::min<std::int64_t>(std::int64_t{Vertices[Transition]->FirstEdge} - 1, EdgeCount);
        if (first > last)
            return {1, 0};
        return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    }

    // Not owned.
    tMsgComponent* Owner = nullptr;
    std::unique_ptr<tStateVector> InitialState;
    // Dynamic array of V + 1 owned vertices (element size sizeof(void*)).  Never delete
    // one: a net made by the constructor holds them in one piece.
    tVertex** Vertices = nullptr;
    std::uint16_t EdgeCount;
    // Dynamic array of EdgeCount owned edges, nil for none; held like the vertices.
    tEdge** Edges = nullptr;
    // Owned state vectors.
    tKVLList Instances;

    // What the executor (petri/Executor.h) keeps beside the instances and makes again from
    // them, and from the net, whenever Prepared is false: when a net first runs, a loaded
    // one included.  Not stored.
    struct tRunState {
        // A transition as the executor fires it: its edges First to Last (Last < First for
        // none), read once from the vertices.
        struct tTransition {
            std::int32_t First;
            std::int32_t Last;
            tTransitionKind Kind;
            bool IsEnd;
        };
        // A place as the executor acts on it, read once from its edge, with what its
        // checks find: the first that fails is the place's Fault (0 for none, else the
        // executor's own number of the cause), raised when the place acts.
        struct tPlace {
            const tEdge* Edge;
            // Edge->Component, to which a Notice, Send, Request or Start addresses its message.
            tSimComponent* Addressee;
            std::int32_t Target;
            std::int32_t ParamA;
            std::int32_t ParamB;
            std::int64_t Choice; // ParamC
            tPlaceKind Kind;
            bool Waits;         // an Exec Request, Start or Hold: waits for the message back
            bool Timed;         // a Hold whose duration a routine gives
            bool Asks;          // a Request of the instance's message that waits at Target
                                // (no fault)
            std::uint8_t Use;   // the executor's own numbers
            std::uint8_t Fault; // the executor's own numbers, 0 for none
            // A Program place's routine, or a timed Hold's; null where there is none.
            tNetRoutine Routine;
            // The form a New place makes its message of.
            const tMessageForm* Form;
        };
        // A transition with initial tokens: its number, named value and tokens.
        struct tStart {
            std::int32_t Transition;
            std::int32_t Named;
            std::int32_t Tokens;
        };
        bool Prepared = false;
        // Two instances hold one message (a damaged file): the index is not used.
        bool Shared = false;
        // An instance waits at more than one transition (a damaged file): the flags are
        // scanned for the first, and WaitingAt is not used.
        bool ScanFlags = false;
        // An instance's lists hold items (a loaded file's: the executor puts none there), so
        // that an instance that ends has them to clear.
        bool ListsHoldItems = false;
        // The instance whose Entries holds a message.
        tInstanceIndex Holders;
        // The transitions with initial tokens, in order.
        std::vector<tStart> Starts;
        // Instances that ended, cleared for the next message to start one.
        tKVLList Spare;
        // Transitions 1 to V and places 1 to E at index 0 to V - 1 and 0 to E - 1, made for
        // Owner with Programs; made again when a run gives another owner or other routines.
        std::vector<tTransition> Transitions;
        std::vector<tPlace> Places;
        const tMsgComponent* CompiledFor = nullptr;
        const tNetProgram* CompiledPrograms = nullptr;
        std::size_t CompiledProgramCount = 0;
        // The room for the tokens ready to fire during one message, kept from one message to
        // the next.  Both fields of 8 bytes, so that a token read back at once from where it
        // was just written is forwarded from the stores, with no stall.
        struct tToken {
            std::int64_t Transition;
            std::int64_t Choice;
        };
        std::vector<tToken> Agenda;
    };
    tRunState Run;

private:
    void release() noexcept;

    // The vertices and edges the constructor made, each kind in one allocation (a net
    // file of a few bytes can ask for 65,535 of each).  A loaded net's come one by one
    // from the stream, and these stay empty.
    std::unique_ptr<tVertex[]> vertexBlock;
    std::unique_ptr<tEdge[]> edgeBlock;
};

// The first difference between what A and B say (transitions, places and the initial
// marking, with the components, codes, routines and message forms they name), as
// "it has 23 places, not 22" or "place 10 differs", A being "it"; empty when they say the
// same.  Running instances are not compared.
[[nodiscard]] std::string NetDifference(const tMOPN& A, const tMOPN& B);
