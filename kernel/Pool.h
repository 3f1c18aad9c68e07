#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Memory for the records a simulation makes as it runs: its messages (of any class) and
// their return stacks, and its animation records and acts.  Each simulation keeps a pool of free
// lists, one for every size up to MaxSize in steps of 16 bytes, filled a chunk at a time; a record
// freed goes back to the free list of the pool it came from, and is the next one of its size taken,
// so that a simulation in its steady state allocates nothing per message.
//
// New records come from the pool of the running thread's current simulation: the one whose
// Run is running on it or else the one built on it last (tRecordPool::tCurrent); with none,
// from the heap.  Every record remembers its pool, so a record may be freed anywhere,
// whenever, with plain delete, also after its simulation is gone: a pool lives until its
// simulation is destroyed and its last record has come back, and then frees its chunks.
// One pool is never used by two threads at once, as one simulation never is.
//
// Under AddressSanitizer every record comes from the heap, so that a use after free is
// still caught.
class tRecordPool {
public:
    static constexpr std::size_t MaxSize = 1024;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool Pooling = false;
#else
    static constexpr bool Pooling = true;
#endif

    // What the pooled classes' operator new and delete call.  Allocate raises
    // std::bad_alloc when memory runs out.
    [[nodiscard]] static void* Allocate(std::size_t Size)
    {
        tRecordPool* pool = current;
        const std::size_t total = Size + sizeof(tHeader);
        if (!Pooling || !pool || total > MaxSize) [[unlikely]]
            return fromHeap(Size);
        const std::size_t cls = (total + step - 1) / step - 1;
        tFree* block = pool->free[cls];
        if (!block) [[unlikely]]
            block = pool->refill(cls);
        pool->free[cls] = block->Next;
        pool->hold();
        auto* header = reinterpret_cast<tHeader*>(block);
        header->Pool = pool;
        header->Class = cls;
        return header + 1;
    }
    static void Release(void* Record) noexcept
    {
        if (!Record)
            return;
        tHeader* header = static_cast<tHeader*>(Record) - 1;
        tRecordPool* pool = header->Pool;
        if (!pool) [[unlikely]] {
            ::operator delete(header);
            return;
        }
        auto* block = reinterpret_cast<tFree*>(header);
        const std::size_t cls = header->Class;
        block->Next = pool->free[cls];
        pool->free[cls] = block;
        pool->drop();
    }

    // Pools not yet freed, in the whole process.
    [[nodiscard]] static std::size_t Alive() noexcept;

    // A simulation's pool: made with it and current on its thread from then on, until
    // another is made or run there; abandoned (and freed once empty) when it is destroyed.
    class tOwner {
    public:
        tOwner();
        ~tOwner();
        tOwner(const tOwner&) = delete;
        tOwner& operator=(const tOwner&) = delete;
        [[nodiscard]] tRecordPool& Pool() const noexcept { return *pool; }

    private:
        tRecordPool* pool;
    };

    // Makes Pool current on this thread for the scope's lifetime; then the pool current
    // before comes back, or none if its simulation is gone meanwhile.
    class tCurrent {
    public:
        explicit tCurrent(tRecordPool& Pool) noexcept;
        ~tCurrent();
        tCurrent(const tCurrent&) = delete;
        tCurrent& operator=(const tCurrent&) = delete;

    private:
        tRecordPool* outer;
    };

private:
    static constexpr std::size_t step = 16;
    static constexpr std::size_t classes = MaxSize / step;

    struct tFree {
        tFree* Next;
    };
    // Every record is preceded by a header naming its pool (null: the heap) and its size
    // class, 16 bytes so that the record keeps the alignment of operator new.
    struct alignas(16) tHeader {
        tRecordPool* Pool;
        std::size_t Class;
    };

    // The pool new records come from on this thread; null for the heap.
    static thread_local constinit inline tRecordPool* current = nullptr;

    tRecordPool() = default;
    ~tRecordPool();

    [[nodiscard]] static void* fromHeap(std::size_t Size);
    static void setCurrent(tRecordPool* Pool) noexcept;
    void hold() noexcept
    {
        ++holds;
    }
    // The pool goes with its last hold.
    void drop() noexcept
    {
        if (--holds == 0) [[unlikely]]
            destroy();
    }
    void destroy() noexcept;
    // Fills the free list of Class with a new chunk; returns its first block.
    tFree* refill(std::size_t Class);
    // Room for a chunk of Bytes (a multiple of 16) in the arena, which a new one replaces
    // when it has too little left.
    [[nodiscard]] char* carve(std::size_t Bytes);

    // The memory chunks are carved from, an arena at a time.  Each arena is twice the one
    // before, up to ArenaMost: a pool of a few records stays small, and one of many
    // records fills arenas that are whole huge pages where the system gives them
    // (Linux), so that records far apart in a large pool do not each cost a page-table
    // walk.
    struct alignas(16) tArena {
        tArena* Earlier;
        std::size_t Bytes;
        bool Mapped;
    };
    static constexpr std::size_t arenaFirst = std::size_t(64) << 10;
    static constexpr std::size_t arenaMost = std::size_t(2) << 20;

    tFree* free[classes] = {};
    // The arenas, the last made first, and what is left of it.
    tArena* arenas = nullptr;
    char* left = nullptr;
    std::size_t leftBytes = 0;
    // Its owner, its records not yet returned, and the thread's current-pool slot and
    // tCurrent scopes that name it.
    std::size_t holds = 0;
    bool abandoned = false;
};
