#pragma once

#include <cstddef>
#include <cstdint>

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
    [[nodiscard]] static void* Allocate(std::size_t Size);
    static void Release(void* Record) noexcept;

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

    tRecordPool() = default;
    ~tRecordPool();

    static void setCurrent(tRecordPool* Pool) noexcept;
    void hold() noexcept
    {
        ++holds;
    }
    // The pool goes with its last hold.
    void drop() noexcept;

    void* take(std::size_t Class);
    void refill(std::size_t Class);
    void give(void* Block, std::size_t Class) noexcept;

    tFree* free[classes] = {};
    // Chunks, each linked to the one made before through its first word.
    void* chunks = nullptr;
    // Its owner, its records not yet returned, and the thread's current-pool slot and
    // tCurrent scopes that name it.
    std::size_t holds = 0;
    bool abandoned = false;
};
