#pragma once

#include "persistence/ClassRegister.h"
#include "persistence/Dummy.h"
#include "persistence/Exceptions.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Object streams: a graph of framework objects written to a byte stream and read back.
// Each object is written once in full (saving mode 2: its class name, then what its Store
// writes) and every further occurrence as mode 1 with its object number; nil is mode 0.
// Objects are numbered identically on both sides, in the order in which their full forms
// begin.  Values are little-endian in their in-memory widths; a string is a length byte and
// that many characters; a dynamic array its second dimension, its first dimension (2
// bytes each) and first x second bytes.
//
// Every failure inside SaveObject, LoadObject, SaveValue, LoadValue, SaveString,
// LoadString, SaveArray, LoadArray and Expand reaches the caller as an ETrace that adds
// "tKVLStream." and the operation's name (SaveString's is "SaveStreang"), so a failure deep
// in a graph arrives with one line per object level it passed.  The format's own errors
// (an unregistered class, a bad object number, a bad saving mode) are raised as
// std::runtime_error, and a read past the end as std::ios_base::failure, before wrapping.
//
// Loading treats its input as untrusted.  A field that needs an object of some class gets
// a clear error for anything else; an object can have one owner only (a repeated list or
// heap item, a return stack shared by two messages are refused); arrays longer than the
// rest of the input are refused before anything is allocated; objects nest at most
// MaxNesting levels deep.  When a load fails, everything it built is freed.
//
// Ownership of what a load builds: an object that a loaded field owns (a list item, a
// message's return stack, ...) belongs to that field's object; every other object the load
// built is kept by the stream until TakeLoaded hands it over, and freed with the stream
// otherwise.

inline constexpr std::string_view IncorrectReferenceText = "Incorrect reference to an object";
inline constexpr std::string_view IncorrectModeText = "Incorrect saving mode in stream";
inline constexpr std::string_view ReadPastEndText = "Read beyond end of file";
inline constexpr std::string_view WriteFailedText = "Could not write to the stream's file";
inline constexpr std::string_view TooManyObjectsText = "Object stream holds at most 262140 objects";
inline constexpr std::string_view StringTooLongText =
    "String longer than 255 characters cannot be stored";
inline constexpr std::string_view NestedTooDeepText = "Objects nested more than 1000 levels deep";
inline constexpr std::string_view NotOpenForSavingText = "Stream is not open for saving";
inline constexpr std::string_view NotOpenForLoadingText = "Stream is not open for loading";
inline constexpr std::string_view TrailingDataText = "Stream continues after its first object";

// Field " needs " Needed ", not " Found, e.g. "tMessageForm.ReturnStack needs tStack, not
// tBase" (Found is "nil" for a nil object).
[[nodiscard]] std::string WrongClassText(std::string_view Field, std::string_view Needed,
                                         std::string_view Found);
// Field ": object " Number " already has an owner".
[[nodiscard]] std::string AlreadyOwnedText(std::string_view Field, std::uint32_t Number);
// Field ": object " Number " is freed last, after every object that is not, and cannot be
// owned here".
[[nodiscard]] std::string OwnedBeforeLastText(std::string_view Field, std::uint32_t Number);
// Field " needs " Class " written in full here": a member object that lives inside its
// owner cannot be stored as a reference to elsewhere, nor loaded from one.
[[nodiscard]] std::string NotInFullText(std::string_view Field, std::string_view Class);
// A class whose stream constructor did not enter its object into the table first.
[[nodiscard]] std::string NotEnteredText(std::string_view Class);

// Owns objects with a safe order of destruction: those of classes registered ReleaseLast
// (simulations, which other objects' destructors may still reach) go after all the others;
// otherwise in the order added.
class tLoadedObjects {
public:
    tLoadedObjects() = default;
    tLoadedObjects(tLoadedObjects&& Other) noexcept : objects(std::exchange(Other.objects, {})) {}
    tLoadedObjects& operator=(tLoadedObjects&& Other) noexcept;
    ~tLoadedObjects() { Clear(); }

    // Room for Count more, so that as many Adds cannot fail.
    void Reserve(std::size_t Count) { objects.reserve(objects.size() + Count); }
    void Add(tDummy* Object, bool ReleaseLast);
    void Clear() noexcept;
    [[nodiscard]] std::size_t Count() const noexcept { return objects.size(); }
    [[nodiscard]] bool Contains(const tDummy* Object) const noexcept;

private:
    std::vector<std::pair<tDummy*, bool>> objects;
};

// One object item as loaded: the object (null for nil), its number, and whether it is
// complete.  An object is incomplete while its stream constructor runs, so a reference
// back to an enclosing object (a cycle) gives an incomplete item: such an object may be
// stored untyped at once, but cast, owned or linked only once the load has built it (see
// WhenLoaded; the typed helpers below do this).
struct tStreamItem {
    tDummy* Object = nullptr;
    std::uint32_t Number = 0;
    bool Complete = true;
};

class tKVLStream {
public:
    static constexpr std::uint16_t MaxChunks = 65535;
    static constexpr std::uint32_t MaxObjects = 4u * MaxChunks;
    static constexpr int MaxNesting = 1000;
    static constexpr std::size_t BufferSize = 1 << 16;
    using tChunk = std::array<tDummy*, 4>;

    tKVLStream();
    // Writes out what a save left buffered (errors can no longer be reported: call Close)
    // and frees the loaded objects nobody took.
    ~tKVLStream();
    tKVLStream(const tKVLStream&) = delete;
    tKVLStream& operator=(const tKVLStream&) = delete;

    // Opening empties the table.  The file stays the caller's; it must outlive the use.
    // Loading reads ahead of what it has consumed.
    void OpenForSaving(std::streambuf& File);
    void OpenForLoading(std::streambuf& File);
    // Loads from bytes in memory, which must stay valid while the stream reads them.
    void OpenForLoading(std::string_view Bytes);
    // Saving: writes out what is buffered and flushes the file; raises
    // std::ios_base::failure when that fails.  Then the table is emptied.
    void Close();

    [[nodiscard]] bool IsSaving() const noexcept { return direction == tDirection::saving; }
    [[nodiscard]] bool IsLoading() const noexcept { return direction == tDirection::loading; }
    // Loading: true when no byte is left.
    [[nodiscard]] bool IsExhausted();

    // Writes an object item for Obj, which may be null.
    void SaveObject(const tDummy* Obj);
    // Reads an object item: the object, or null.
    [[nodiscard]] tDummy* LoadObject() { return LoadItem().Object; }
    // LoadObject with what a loader needs to know about the item.
    [[nodiscard]] tStreamItem LoadItem();
    void SaveValue(const void* Buffer, std::uint16_t Size);
    void LoadValue(void* Buffer, std::uint16_t Size);
    // Refuses a string longer than 255 characters.
    void SaveString(std::string_view S);
    void LoadString(std::string& S);
    // P is a dynamic array (persistence/DynArray.h) or null.
    void SaveArray(const void* P);
    // A new dynamic array owned by the caller, or null for a zero dimension.
    [[nodiscard]] void* LoadArray();
    // Saving: the number of Obj, entering it at the end when it is not there yet (constant
    // time).  Loading: enters Obj at the end (objects being loaded are always new).
    std::uint32_t InsertObject(const tDummy* Obj);
    // Adds one chunk to Table; refuses a chunk beyond MaxChunks.
    void Expand();

    // Object Number of Table, or null outside 0 to ObjectCount - 1.
    [[nodiscard]] tDummy* ObjectAt(std::uint32_t Number) const noexcept;

    // Values of arithmetic and enumeration types in their in-memory width; bool as 1 byte.
    template <class T>
    void Save(const T& Value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t byte = Value ? 1 : 0;
            SaveValue(&byte, 1);
        } else {
            SaveValue(&Value, sizeof(T));
        }
    }
    template <class T>
    void Load(T& Value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t byte;
            LoadValue(&byte, 1);
            Value = byte != 0;
        } else {
            LoadValue(&Value, sizeof(T));
        }
    }

    // ---- loading fields --------------------------------------------------------------
    // Field names ("tMessageForm.ReturnStack") only go into error texts.

    // Item's object as a T (null for nil when NilAllowed); a clear error otherwise.  Item
    // must be complete.
    template <class T>
    [[nodiscard]] T* Expect(const tStreamItem& Item, const char* Field, bool NilAllowed) const
    {
        if (!Item.Object) {
            if (NilAllowed)
                return nullptr;
            throw EKarvel(WrongClassText(Field, StreamClassName(typeid(T)), "nil"));
        }
        if (T* object = dynamic_cast<T*>(Item.Object))
            return object;
        throw EKarvel(WrongClassText(Field, StreamClassName(typeid(T)),
                                     StreamClassName(typeid(*Item.Object))));
    }
    // Item's object now belongs to the field being loaded.  Raises when it already has an
    // owner (another field, an earlier load, or it lives inside its owner), and when it is
    // of a class released last unless OwnerReleasedLast says the owner is too: an owner
    // freed before it would free it while others still reach it.  Item must be complete;
    // nil is accepted and ignored.
    void Adopt(const tStreamItem& Item, const char* Field, bool OwnerReleasedLast = false);
    // Whether object Number of this load is of a class released last.  False outside the
    // table.
    [[nodiscard]] bool IsReleasedLast(std::uint32_t Number) const noexcept;
    // Whether object Number of this load already belongs to a field, or lives inside its
    // owner: Adopt would refuse it.  False outside the table.
    [[nodiscard]] bool HasOwner(std::uint32_t Number) const noexcept;
    // Runs Action when the current load has built all its objects, before LoadObject
    // returns to its caller; Action may raise to fail the load.  What Action touches must
    // be alive then (it is whenever the load succeeds).
    void WhenLoaded(std::function<void()> Action);

    // A field that refers to an object it does not own.  Field is set at once, or to null
    // and then at the end of the load when the object is still being built.
    template <class T>
    void LoadReference(T*& Field, const char* FieldName)
    {
        const tStreamItem item = LoadItem();
        if (item.Complete) {
            Field = Expect<T>(item, FieldName, true);
            return;
        }
        Field = nullptr;
        WhenLoaded([this, &Field, item, FieldName] { Field = Expect<T>(item, FieldName, true); });
    }
    // A field that owns its object: Take receives it (not null) once it is built; Take
    // must not raise.  Nil is refused unless NilAllowed.
    template <class T, class Take>
    void LoadOwned(const char* FieldName, bool NilAllowed, Take&& take)
    {
        const tStreamItem item = LoadItem();
        if (!item.Object) {
            if (!NilAllowed)
                throw EKarvel(WrongClassText(FieldName, StreamClassName(typeid(T)), "nil"));
            return;
        }
        auto adopt = [this, item, FieldName, take = std::forward<Take>(take)]() mutable {
            T* object = Expect<T>(item, FieldName, false);
            Adopt(item, FieldName);
            take(object);
        };
        if (item.Complete)
            adopt();
        else
            WhenLoaded(std::move(adopt));
    }
    template <class T>
    void LoadOwned(std::unique_ptr<T>& Field, const char* FieldName, bool NilAllowed)
    {
        LoadOwned<T>(FieldName, NilAllowed, [&Field](T* object) { Field.reset(object); });
    }
    // A member object that lives inside the object being loaded (a manager's mailbox): the
    // item must be its class written in full.  Member enters the table as that object and
    // Body reads its contents.  Failures carry the context of LoadObject.
    template <class Body>
    void LoadEmbedded(tDummy& Member, const char* FieldName, Body&& body)
    {
        WithTrace("tKVLStream.LoadObject", [&] {
            tNesting nesting(*this);
            const std::uint32_t number = beginEmbedded(Member, FieldName);
            body();
            markComplete(number);
        });
    }

    // ---- saving fields ---------------------------------------------------------------

    // Saves a member object that lives inside the object being saved; refuses one that was
    // already written (as it could not be loaded back as a reference).
    void SaveEmbedded(const tDummy& Member, const char* FieldName);

    // The objects that the loads so far built and that no loaded object owns, in the order
    // of their numbers; the stream keeps none of them any more.
    [[nodiscard]] tLoadedObjects TakeLoaded() noexcept { return std::move(loaded); }

    // Object k is in slot k mod 4 of chunk k div 4.  Chunks are added one at a time, while
    // the array of chunk references grows geometrically: saving and loading n objects
    // stay linear, as do the lookups through the index beside it.
    std::vector<std::unique_ptr<tChunk>> Table;
    std::uint16_t ChunkCount = 0;
    std::streambuf* DataFile = nullptr;
    std::uint32_t ObjectCount = 0;

private:
    enum class tDirection : std::uint8_t { closed, saving, loading };

    // Per object of a load: its class, and flags.
    enum : std::uint8_t { complete = 1, owned = 2, embedded = 4 };
    struct tEntry {
        const tClassRef* Class = nullptr;
        std::uint8_t Flags = 0;
    };

    // Counts a level of object nesting for as long as it lives.
    class tNesting {
    public:
        explicit tNesting(tKVLStream& Stream);
        ~tNesting() { --stream.depth; }
        tNesting(const tNesting&) = delete;
        tNesting& operator=(const tNesting&) = delete;

    private:
        tKVLStream& stream;
    };

    void resetTable() noexcept;
    void requireSaving() const;
    void requireLoading() const;
    tDummy*& entry(std::uint32_t Number) const noexcept { return (*Table[Number / 4])[Number % 4]; }
    std::uint32_t append(tDummy* Obj);

    void put(const void* Data, std::size_t Size);
    void flushOut();
    void get(void* Data, std::size_t Size);
    bool refill();
    // Bytes left to read, or -1 when the file's size is unknown.
    std::int64_t remaining() const noexcept;
    void* loadArrayUnknownSize(std::uint16_t Dim1, std::uint16_t Dim2, std::size_t Bytes);

    void saveObject(const tDummy* Obj);
    tStreamItem loadRoot();
    tStreamItem loadItem();
    std::uint32_t beginEmbedded(tDummy& Member, const char* FieldName);
    void markComplete(std::uint32_t Number) noexcept { entries[Number].Flags |= complete; }
    void keepLoose(std::uint32_t First);
    void discardLoad(std::uint32_t First) noexcept;

    tDirection direction = tDirection::closed;
    int depth = 0;

    // Saving: where each object went in Table, beside it so that a lookup is constant time.
    std::unordered_map<const tDummy*, std::uint32_t> index;
    std::vector<char> out;
    std::size_t outUsed = 0;

    // Loading.
    std::vector<tEntry> entries;
    std::vector<std::function<void()>> whenLoaded;
    tLoadedObjects loaded;
    std::vector<char> in;
    const char* cur = nullptr;
    const char* end = nullptr;
    std::int64_t fileLeft = 0; // not yet read from DataFile; -1 unknown
    std::string className;
};

static_assert(std::endian::native == std::endian::little,
              "the stream writes values in their in-memory form, which must be little-endian");
