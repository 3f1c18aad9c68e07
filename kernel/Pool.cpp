#include "kernel/Pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

std::atomic<std::size_t> poolsAlive{0};
constexpr std::size_t blocksPerChunk = 32;

#if defined(__linux__)
// Bytes at an address that is a multiple of Bytes (a power of two), asked to be backed by
// huge pages; null when the system has no such memory to give.
void* mapAligned(std::size_t Bytes) noexcept
{
    void* wide =
        ::mmap(nullptr, 2 * Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(wide);
    const std::uintptr_t aligned = (begin + Bytes - 1) & ~(std::uintptr_t(Bytes) - 1);
    if (aligned > begin)
        ::munmap(wide, aligned - begin);
    if (const std::uintptr_t tail = begin + 2 * Bytes - (aligned + Bytes))
        ::munmap(reinterpret_cast<void*>(aligned + Bytes), tail);
    void* at = reinterpret_cast<void*>(aligned);
    ::madvise(at, Bytes, MADV_HUGEPAGE);
    return at;
}
#endif

} // namespace

void* tRecordPool::fromHeap(std::size_t Size)
{
    auto* header = static_cast<tHeader*>(::operator new(Size + sizeof(tHeader)));
    header->Pool = nullptr;
    header->Class = 0;
    return header + 1;
}

void tRecordPool::setCurrent(tRecordPool* Pool) noexcept
{
    if (Pool)
        Pool->hold();
    tRecordPool* old = current;
    current = Pool;
    if (old)
        old->drop();
}

void tRecordPool::destroy() noexcept
{
    delete this;
}

char* tRecordPool::carve(std::size_t Bytes)
{
    if (leftBytes < Bytes) {
        std::size_t bytes = arenas ? std::min(2 * arenas->Bytes, arenaMost) : arenaFirst;
        while (bytes < Bytes + sizeof(tArena))
            bytes *= 2;
        void* memory = nullptr;
        bool mapped = false;
#if defined(__linux__)
        if (bytes >= arenaMost) {
            memory = mapAligned(bytes);
            mapped = memory != nullptr;
        }
#endif
        if (!memory)
            memory = ::operator new(bytes);
        arenas = new (memory) tArena{arenas, bytes, mapped};
        left = static_cast<char*>(memory) + sizeof(tArena);
        leftBytes = bytes - sizeof(tArena);
    }
    char* chunk = left;
    left += Bytes;
    leftBytes -= Bytes;
    return chunk;
}

tRecordPool::tFree* tRecordPool::refill(std::size_t Class)
{
    const std::size_t size = (Class + 1) * step;
    char* chunk = carve(size * blocksPerChunk);
    for (std::size_t k = blocksPerChunk; k-- > 0;) {
        auto* block = reinterpret_cast<tFree*>(chunk + k * size);
        block->Next = free[Class];
        free[Class] = block;
    }
    return free[Class];
}

std::size_t tRecordPool::Alive() noexcept
{
    return poolsAlive.load(std::memory_order_relaxed);
}

tRecordPool::~tRecordPool()
{
    poolsAlive.fetch_sub(1, std::memory_order_relaxed);
    while (arenas) {
        tArena* arena = arenas;
        arenas = arena->Earlier;
#if defined(__linux__)
        if (arena->Mapped) {
            ::munmap(arena, arena->Bytes);
            continue;
        }
#endif
        ::operator delete(arena);
    }
}

tRecordPool::tOwner::tOwner() : pool(new tRecordPool)
{
    poolsAlive.fetch_add(1, std::memory_order_relaxed);
    pool->hold();
    setCurrent(pool);
}

tRecordPool::tOwner::~tOwner()
{
    pool->abandoned = true;
    if (current == pool)
        setCurrent(nullptr);
    pool->drop();
}

tRecordPool::tCurrent::tCurrent(tRecordPool& Pool) noexcept : outer(current)
{
    if (outer)
        outer->hold();
    setCurrent(&Pool);
}

tRecordPool::tCurrent::~tCurrent()
{
    setCurrent(outer && !outer->abandoned ? outer : nullptr);
    if (outer)
        outer->drop();
}
