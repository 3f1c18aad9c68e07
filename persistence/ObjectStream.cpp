/*
 * Writes and reads object graphs as numbered items, and settles who frees what a load builds.
 * Saving looks an object up in an index, gives a new one the next number and lets its Store write
 * the fields, which calls back into the stream for nested objects. Loading mirrors this: a class's
 * Load runs a stream constructor that enters the object and then reads its fields. The outermost
 * load runs the deferred fix-ups, keeps the unowned objects on success and frees them on failure.
 * Numbers agree only if both sides enter an object before handling its fields.
 */
#include "persistence/ObjectStream.h"

#include "persistence/DynArray.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <stdexcept>

namespace {

constexpr std::uint8_t modeNil = 0;
constexpr std::uint8_t modeReference = 1;
constexpr std::uint8_t modeFull = 2;

[[noreturn]] void readPastEnd()
{
    throw std::ios_base::failure(std::string(ReadPastEndText));
}

} // namespace

std::string WrongClassText(std::string_view Field, std::string_view Needed, std::string_view Found)
{
    return std::string(Field) + " needs " + std::string(Needed) + ", not " + std::string(Found);
}

std::string AlreadyOwnedText(std::string_view Field, std::uint32_t Number)
{
    return std::string(Field) + ": object " + std::to_string(Number) + " already has an owner";
}

std::string OwnedBeforeLastText(std::string_view Field, std::uint32_t Number)
{
    return std::string(Field) + ": object " + std::to_string(Number) +
           " is freed last, after every object that is not, and cannot be owned here";
}

std::string NotInFullText(std::string_view Field, std::string_view Class)
{
    return std::string(Field) + " needs " + std::string(Class) + " written in full here";
}

std::string NotEnteredText(std::string_view Class)
{
    return "Class >" + std::string(Class) + "< did not enter its object into the table first";
}

// ---- tDummy -------------------------------------------------------------------------

tDummy::tDummy(tKVLStream& Stream)
{
    // Runs before a derived stream constructor reads its fields, so the object takes its number
    // ahead of its children, just as saveObject numbers it before calling Store. loadItem checks
    // that this happened.
    Stream.InsertObject(this);
}

void tDummy::Store(tKVLStream&) const {}

// ---- tLoadedObjects -----------------------------------------------------------------

tLoadedObjects& tLoadedObjects::operator=(tLoadedObjects&& Other) noexcept
{
    // Without this test, moving a list onto itself would delete the objects it holds.
    if (this != &Other) {
        Clear();
        objects = std::exchange(Other.objects, {});
    }
    return *this;
}

void tLoadedObjects::Add(tDummy* Object, bool ReleaseLast)
{
    // The list owns Object from here on. Duplicates are not looked for, so adding one object twice
    // would delete it twice.
    objects.emplace_back(Object, ReleaseLast);
}

void tLoadedObjects::Clear() noexcept
{
    // The list is emptied first, so a destructor that looks in here does not find objects that are
    // being freed.
    auto all = std::exchange(objects, {});
    // Two passes over the same list: when A (released last), B and C were added in that order, B
    // and C are deleted first, then A.
    for (const auto& [object, last] : all)
        if (!last)
            delete object;
    for (const auto& [object, last] : all)
        if (last)
            delete object;
}

bool tLoadedObjects::Contains(const tDummy* Object) const noexcept
{
    return std::any_of(objects.begin(), objects.end(),
                       [Object](const auto& entry) { return entry.first == Object; });
}

// ---- tKVLStream: opening and closing ------------------------------------------------

tKVLStream::tKVLStream() = default;

tKVLStream::~tKVLStream()
{
    // A save that was not closed still needs its file alive here. The buffer is written but the
    // file is not synced as in Close, and a failure is swallowed because an exception must not
    // leave a destructor.
    if (IsSaving()) {
        try {
            flushOut();
        } catch (...) {
        }
    }
}

tKVLStream::tNesting::tNesting(tKVLStream& Stream) : stream(Stream)
{
    // Checked before counting: when a constructor throws, its destructor does not run, so a level
    // counted first would never be taken back.
    if (stream.depth == MaxNesting)
        throw EKarvel(std::string(NestedTooDeepText));
    ++stream.depth;
}

void tKVLStream::resetTable() noexcept
{
    // Only pointers are dropped. No object in the table is deleted, and loaded keeps what earlier
    // loads built until it is taken.
    Table.clear();
    ChunkCount = 0;
    ObjectCount = 0;
    index.clear();
    entries.clear();
    whenLoaded.clear();
    depth = 0;
}

void tKVLStream::OpenForSaving(std::streambuf& File)
{
    resetTable();
    DataFile = &File;
    direction = tDirection::saving;
    // Bytes still buffered from an earlier save are dropped here, so that save must be closed
    // first.
    outUsed = 0;
}

void tKVLStream::OpenForLoading(std::streambuf& File)
{
    resetTable();
    DataFile = &File;
    direction = tDirection::loading;
    in.resize(BufferSize);
    // An empty window, so that the first read goes to refill.
    cur = end = in.data();
    // The size of what is left, if the file can tell: arrays are then refused before
    // anything is allocated for them.
    fileLeft = -1;
    // The size is found by seeking to the end and back. It counts only if the way back succeeds
    // too; otherwise fileLeft stays -1 and LoadArray gathers its data piece by piece.
    const auto here = File.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here != std::streampos(-1)) {
        const auto last = File.pubseekoff(0, std::ios_base::end, std::ios_base::in);
        if (last != std::streampos(-1) && File.pubseekpos(here, std::ios_base::in) == here)
            fileLeft = std::max<std::int64_t>(0, std::streamoff(last) - std::streamoff(here));
    }
}

void tKVLStream::OpenForLoading(std::string_view Bytes)
{
    resetTable();
    DataFile = nullptr;
    direction = tDirection::loading;
    cur = Bytes.data();
    end = cur + Bytes.size();
    // The whole input already lies between cur and end, so refill has nothing to fetch and
    // remaining is exact.
    fileLeft = 0;
}

void tKVLStream::Close()
{
    // Direction and file are copied before the reset, as the final write still needs them.
    const bool saving = IsSaving();
    std::streambuf* file = DataFile;
    direction = tDirection::closed;
    DataFile = nullptr;
    resetTable();
    if (!saving)
        return;
    // Written out after the state is reset, so a failure leaves a closed stream.
    const std::size_t used = std::exchange(outUsed, 0);
    if (used && file->sputn(out.data(), std::streamsize(used)) != std::streamsize(used))
        throw std::ios_base::failure(std::string(WriteFailedText));
    if (file->pubsync() == -1)
        throw std::ios_base::failure(std::string(WriteFailedText));
}

bool tKVLStream::IsExhausted()
{
    requireLoading();
    // An empty buffer alone does not mean the end, so this may read from the file.
    return cur == end && !refill();
}

void tKVLStream::requireSaving() const
{
    if (!IsSaving())
        throw EKarvel(std::string(NotOpenForSavingText));
}

void tKVLStream::requireLoading() const
{
    if (!IsLoading())
        throw EKarvel(std::string(NotOpenForLoadingText));
}

// ---- bytes --------------------------------------------------------------------------

void tKVLStream::flushOut()
{
    if (outUsed == 0)
        return;
    // Zeroed before the write, so that after a failure the destructor does not send the same bytes
    // again.
    const std::size_t used = std::exchange(outUsed, 0);
    if (DataFile->sputn(out.data(), std::streamsize(used)) != std::streamsize(used))
        throw std::ios_base::failure(std::string(WriteFailedText));
}

void tKVLStream::put(const void* Data, std::size_t Size)
{
    if (Size == 0)
        return; // Data may be null then
    // The buffer grows up to BufferSize, so small graphs stay cheap to write.
    if (Size > out.size() - outUsed && out.size() < BufferSize)
        out.resize(
            std::min(BufferSize, std::max({2 * out.size(), outUsed + Size, std::size_t(256)})));
    // Here the buffer has reached its full 65536 bytes. What it holds goes out first, to keep the
    // order. Then a block of 100000 bytes is written directly, while one of 300 is copied into the
    // emptied buffer.
    if (Size > out.size() - outUsed) {
        flushOut();
        if (Size >= out.size()) {
            if (DataFile->sputn(static_cast<const char*>(Data), std::streamsize(Size)) !=
                std::streamsize(Size))
                throw std::ios_base::failure(std::string(WriteFailedText));
            return;
        }
    }
    std::memcpy(out.data() + outUsed, Data, Size);
    outUsed += Size;
}

bool tKVLStream::refill()
{
    // Zero means that the known size is used up or that an earlier read found nothing; the file is
    // not asked again. The buffer must be consumed before this call, as it is overwritten.
    if (!DataFile || fileLeft == 0)
        return false;
    const std::streamsize n = DataFile->sgetn(in.data(), std::streamsize(in.size()));
    if (n <= 0) {
        fileLeft = 0;
        return false;
    }
    cur = in.data();
    end = cur + n;
    // With 70000 bytes in the file, a first full read leaves 4464. An unknown size stays -1.
    if (fileLeft > 0)
        fileLeft = std::max<std::int64_t>(0, fileLeft - n);
    return true;
}

void tKVLStream::get(void* Data, std::size_t Size)
{
    auto* to = static_cast<char*>(Data);
    // A value may straddle two buffers: with 3 bytes left, an 8-byte value takes those 3, then 5
    // more after the refill. When the input ends first, the part already copied stays in Data.
    while (Size > std::size_t(end - cur)) {
        const std::size_t have = std::size_t(end - cur);
        if (have)
            std::memcpy(to, cur, have);
        to += have;
        Size -= have;
        cur = end;
        if (!refill())
            readPastEnd();
    }
    if (Size)
        std::memcpy(to, cur, Size);
    cur += Size;
}

std::int64_t tKVLStream::remaining() const noexcept
{
    if (fileLeft < 0)
        return -1;
    return (end - cur) + fileLeft;
}

// ---- the table ----------------------------------------------------------------------

void tKVLStream::Expand()
{
    WithTrace("tKVLStream.Expand", [&] {
        // Keeps the 16-bit ChunkCount from wrapping: 65535 chunks of 4 slots give the limit of
        // 262140 objects.
        if (ChunkCount == MaxChunks)
            throw EKarvel(std::string(TooManyObjectsText));
        Table.push_back(std::make_unique<tChunk>());
        ++ChunkCount;
    });
}

std::uint32_t tKVLStream::append(tDummy* Obj)
{
    // A new chunk is due when the last one is full: object 4 opens chunk 1, and objects 5 to 7
    // fill it. ObjectCount rises only after the slot is set, so a failed Expand uses up no number.
    if (ObjectCount % 4 == 0)
        Expand();
    entry(ObjectCount) = Obj;
    return ObjectCount++;
}

std::uint32_t tKVLStream::InsertObject(const tDummy* Obj)
{
    auto* object = const_cast<tDummy*>(Obj); // the table never changes its objects
    if (IsLoading()) {
        // While loading, entries runs parallel to Table. The new element is taken back when append
        // fails, or later flags would be recorded under the wrong number.
        entries.emplace_back();
        try {
            return append(object);
        } catch (...) {
            entries.pop_back();
            throw;
        }
    }
    // One lookup both finds a known object and reserves the next number for a new one. The
    // reservation is erased if append fails, as the index would otherwise name a slot that was not
    // filled.
    const auto [at, isNew] = index.try_emplace(Obj, ObjectCount);
    if (!isNew)
        return at->second;
    try {
        return append(object);
    } catch (...) {
        index.erase(at);
        throw;
    }
}

tDummy* tKVLStream::ObjectAt(std::uint32_t Number) const noexcept
{
    return Number < ObjectCount ? entry(Number) : nullptr;
}

// ---- values, strings, arrays --------------------------------------------------------

void tKVLStream::SaveValue(const void* Buffer, std::uint16_t Size)
{
    WithTrace("tKVLStream.SaveValue", [&] {
        requireSaving();
        put(Buffer, Size);
    });
}

void tKVLStream::LoadValue(void* Buffer, std::uint16_t Size)
{
    WithTrace("tKVLStream.LoadValue", [&] {
        requireLoading();
        get(Buffer, Size);
    });
}

void tKVLStream::SaveString(std::string_view S)
{
    WithTrace("tKVLStream.SaveStreang", [&] {
        requireSaving();
        // Cutting would change the text without telling anyone.
        if (S.size() > 255)
            throw EKarvel(std::string(StringTooLongText));
        const auto n = std::uint8_t(S.size());
        put(&n, 1);
        put(S.data(), n);
    });
}

void tKVLStream::LoadString(std::string& S)
{
    WithTrace("tKVLStream.LoadString", [&] {
        requireLoading();
        std::uint8_t n;
        get(&n, 1);
        // The length byte limits this to 255 characters. S has already changed if the read below
        // fails.
        S.resize(n);
        get(S.data(), n);
    });
}

void tKVLStream::SaveArray(const void* P)
{
    WithTrace("tKVLStream.SaveArray", [&] {
        requireSaving();
        const std::uint16_t dim2 = DynDim2(P);
        const std::uint16_t dim1 = DynDim1(P);
        put(&dim2, 2);
        put(&dim1, 2);
        put(P, DynDataSize(P));
    });
}

void* tKVLStream::LoadArray()
{
    return WithTrace("tKVLStream.LoadArray", [&]() -> void* {
        requireLoading();
        std::uint16_t dim2;
        std::uint16_t dim1;
        get(&dim2, 2);
        get(&dim1, 2);
        if (dim1 == 0 || dim2 == 0)
            return nullptr;
        // At most 65535 x 65535 = 4294836225, which still fits in 32 unsigned bits, so the product
        // does not overflow.
        const std::size_t bytes = std::size_t(dim1) * dim2;
        const std::int64_t left = remaining();
        if (left < 0)
            return loadArrayUnknownSize(dim1, dim2, bytes);
        // The dimensions come from the file: nothing is allocated for more than it holds.
        if (std::int64_t(bytes) > left)
            readPastEnd();
        void* p = DynNew(dim1, dim2);
        // The array is a raw pointer until it is returned, so a failed read must free it here.
        try {
            get(p, bytes);
        } catch (...) {
            DynFree(p);
            throw;
        }
        return p;
    });
}

void* tKVLStream::loadArrayUnknownSize(std::uint16_t Dim1, std::uint16_t Dim2, std::size_t Bytes)
{
    // A file that cannot tell its size: the data is gathered as it arrives, so memory
    // grows only with what the file really holds.
    std::vector<char> data;
    // An array of 70000 bytes is read as 65536 and then 4464. If the input ends early, get raises
    // before the next piece is allocated.
    while (data.size() < Bytes) {
        const std::size_t piece = std::min(Bytes - data.size(), BufferSize);
        const std::size_t at = data.size();
        data.resize(at + piece);
        get(data.data() + at, piece);
    }
    void* p = DynNew(Dim1, Dim2);
    std::memcpy(p, data.data(), Bytes);
    return p;
}

// ---- objects: saving ----------------------------------------------------------------

void tKVLStream::SaveObject(const tDummy* Obj)
{
    WithTrace("tKVLStream.SaveObject", [&] {
        requireSaving();
        saveObject(Obj);
    });
}

void tKVLStream::saveObject(const tDummy* Obj)
{
    if (!Obj) {
        put(&modeNil, 1);
        return;
    }
    // Looked up by the object's dynamic type and before it is entered, so an unregistered class
    // raises without using up a number.
    const tClassRef& cls = ClassRegister.Reference(typeid(*Obj));
    const std::uint32_t before = ObjectCount;
    const std::uint32_t number = InsertObject(Obj);
    // A new object gets the number before itself, a known one a smaller number. With 3 objects in
    // the table, 3 means new and 0 to 2 mean a reference. An object is entered before its Store
    // runs, so a cycle back to it ends here as a reference.
    if (number < before) {
        put(&modeReference, 1);
        put(&number, 4);
        return;
    }
    // Counted only for full forms; nil and references do not add a level.
    tNesting nesting(*this);
    put(&modeFull, 1);
    SaveString(cls.Name);
    Obj->Store(*this);
}

void tKVLStream::SaveEmbedded(const tDummy& Member, const char* FieldName)
{
    WithTrace("tKVLStream.SaveObject", [&] {
        requireSaving();
        // Tested up front, because saveObject would write a known object as a reference, which
        // beginEmbedded refuses when loading.
        if (index.contains(&Member))
            throw EKarvel(NotInFullText(FieldName, StreamClassName(typeid(Member))));
        saveObject(&Member);
    });
}

// ---- objects: loading ---------------------------------------------------------------

tStreamItem tKVLStream::LoadItem()
{
    return WithTrace("tKVLStream.LoadObject", [&] {
        requireLoading();
        // Stream constructors call this again for their fields, at depth 1 or more. Only the
        // outermost call runs fix-ups and settles ownership, when the whole graph is built.
        return depth == 0 ? loadRoot() : loadItem();
    });
}

tStreamItem tKVLStream::loadRoot()
{
    // One stream can load several roots in turn. Numbers below first belong to earlier loads, and
    // neither keepLoose nor discardLoad touches them.
    const std::uint32_t first = ObjectCount;
    try {
        const tStreamItem item = loadItem();
        // Fix-ups may be added while running earlier ones.
        for (std::size_t k = 0; k < whenLoaded.size(); ++k)
            whenLoaded[k]();
        whenLoaded.clear();
        keepLoose(first);
        return item;
    } catch (...) {
        // Fix-ups can hold references to fields of objects that are gone or about to be freed, so
        // the rest are dropped without being run.
        whenLoaded.clear();
        discardLoad(first);
        throw;
    }
}

tStreamItem tKVLStream::loadItem()
{
    std::uint8_t mode;
    get(&mode, 1);
    if (mode == modeNil)
        return {};
    if (mode == modeReference) {
        std::uint32_t number;
        get(&number, 4);
        if (number >= ObjectCount)
            throw std::runtime_error(std::string(IncorrectReferenceText));
        // The complete flag is still clear while the object's own constructor runs, which is how a
        // cycle shows up as an incomplete item.
        return {entry(number), number, (entries[number].Flags & complete) != 0};
    }
    if (mode != modeFull)
        throw std::runtime_error(std::string(IncorrectModeText));
    tNesting nesting(*this);
    // className is one buffer for the whole stream and nested objects overwrite it, so after Load
    // only cls still names this class.
    LoadString(className);
    const tClassRef& cls = ClassRegister.Reference(className);
    const std::uint32_t number = ObjectCount;
    tDummy* object = cls.Load(*this); // unwinding frees it when its loading fails
    // The object must sit at the number that was next before Load, with its children after it: a
    // root that loads two children is 0, and they are 1 and 2.
    if (number >= ObjectCount || entry(number) != object) {
        // A stream constructor that does not start with its base's breaks the numbering.
        std::uint32_t at = number;
        while (at < ObjectCount && entry(at) != object)
            ++at;
        // Found under a later number, the object is marked complete so that discardLoad frees it.
        // Found nowhere, it is unknown to the table and must be deleted here. Exactly one of the
        // two may happen.
        if (at < ObjectCount)
            entries[at] = {&cls, complete};
        else
            delete object;
        throw EKarvel(NotEnteredText(cls.Name));
    }
    // This replaces the flags, so an owner recorded while the object was still loading would be
    // lost; that is why Adopt needs a complete item. Class is also unset until now.
    entries[number] = {&cls, complete};
    return {object, number, true};
}

std::uint32_t tKVLStream::beginEmbedded(tDummy& Member, const char* FieldName)
{
    requireLoading();
    const tClassRef& cls = ClassRegister.Reference(typeid(Member));
    std::uint8_t mode;
    get(&mode, 1);
    if (mode != modeFull)
        throw EKarvel(NotInFullText(FieldName, cls.Name));
    LoadString(className);
    if (className != cls.Name)
        throw EKarvel(WrongClassText(FieldName, cls.Name, className));
    const std::uint32_t number = InsertObject(&Member);
    // The embedded flag keeps keepLoose and discardLoad from deleting a member that its enclosing
    // object destroys. It is not complete yet: LoadEmbedded marks it so after the body is read.
    entries[number] = {&cls, embedded};
    return number;
}

void tKVLStream::Adopt(const tStreamItem& Item, const char* Field, bool OwnerReleasedLast)
{
    if (!Item.Object)
        return;
    // The number is not range-checked, so Item must come from this stream since it was last
    // opened.
    tEntry& e = entries[Item.Number];
    if (e.Flags & (owned | embedded))
        throw EKarvel(AlreadyOwnedText(Field, Item.Number));
    if (!OwnerReleasedLast && IsReleasedLast(Item.Number))
        throw EKarvel(OwnedBeforeLastText(Field, Item.Number));
    // Set only after both checks pass, so a refused item keeps its flags. From here on the stream
    // leaves freeing the object to its owner.
    e.Flags |= owned;
}

bool tKVLStream::IsReleasedLast(std::uint32_t Number) const noexcept
{
    // Class is null until the object is built, so this also answers false for one still being
    // loaded.
    return Number < entries.size() && entries[Number].Class && entries[Number].Class->ReleaseLast;
}

bool tKVLStream::HasOwner(std::uint32_t Number) const noexcept
{
    // Also true for objects of earlier loads that no field owns, since keepLoose marks them as
    // owned by the caller.
    return Number < entries.size() && (entries[Number].Flags & (owned | embedded)) != 0;
}

void tKVLStream::WhenLoaded(std::function<void()> Action)
{
    // Actions run in the order they were added, and not at all once the load has failed.
    whenLoaded.push_back(std::move(Action));
}

void tKVLStream::keepLoose(std::uint32_t First)
{
    // Built to the end, claimed by no field and not living inside another object: these are the
    // ones the caller must free.
    auto isLoose = [](const tEntry& e) {
        return (e.Flags & (complete | owned | embedded)) == complete;
    };
    // Room first, so that handing over cannot fail half way.
    loaded.Reserve(std::size_t(std::count_if(entries.begin() + First, entries.end(), isLoose)));
    for (std::uint32_t k = First; k < ObjectCount; ++k) {
        tEntry& e = entries[k];
        if (!isLoose(e))
            continue;
        e.Flags |= owned; // by the caller from now on
        loaded.Add(entry(k), e.Class && e.Class->ReleaseLast);
    }
}

void tKVLStream::discardLoad(std::uint32_t First) noexcept
{
    // The objects whose loading failed were freed while unwinding, together with what
    // they owned.  What is left to free is every complete object that no loaded object
    // owns, in the order tLoadedObjects keeps.
    for (const bool last : {false, true})
        for (std::uint32_t k = First; k < ObjectCount; ++k) {
            // Entries without the complete flag are skipped, as their objects no longer exist. The
            // outer loop deletes ordinary objects first and those released last in its second
            // pass.
            const tEntry& e = entries[k];
            if ((e.Flags & (complete | owned | embedded)) == complete &&
                (e.Class && e.Class->ReleaseLast) == last)
                delete entry(k);
        }
    // The table goes back to its state before this load, so the next object reuses number First.
    ObjectCount = First;
    entries.resize(First);
    // Rounds up to whole chunks: with First at 5, two chunks stay. Slots 5 to 7 keep old pointers,
    // but ObjectAt does not reach past ObjectCount and append overwrites them.
    Table.resize((First + 3) / 4);
    ChunkCount = std::uint16_t(Table.size());
}
