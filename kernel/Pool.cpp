#include "kernel/Pool.h"

#include <atomic>

namespace {

std::atomic<std::size_t> poolsAlive{0};
constexpr std::size_t blocksPerChunk = 32;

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

tRecordPool::tFree* tRecordPool::refill(std::size_t Class)
{
    const std::size_t size = (Class + 1) * step;
    // The chunk's first 16 bytes link it to the chunks made before.
    auto* chunk = static_cast<char*>(::operator new(step + size * blocksPerChunk));
    *reinterpret_cast<void**>(chunk) = chunks;
    chunks = chunk;
    for (std::size_t k = blocksPerChunk; k-- > 0;) {
        auto* block = reinterpret_cast<tFree*>(chunk + step + k * size);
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
    while (chunks) {
        void* next = *static_cast<void**>(chunks);
        ::operator delete(chunks);
        chunks = next;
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
