#include "kernel/Pool.h"

#include <atomic>
#include <new>

namespace {

constexpr bool heapOnly = !tRecordPool::Pooling;
std::atomic<std::size_t> poolsAlive{0};

// The pool new records come from on this thread; null for the heap.
thread_local constinit tRecordPool* currentPool = nullptr;

// Every record is preceded by a header naming its pool (null: the heap) and its size class,
// 16 bytes so that the record keeps the alignment of operator new.
struct alignas(16) tHeader {
    tRecordPool* Pool;
    std::size_t Class;
};
static_assert(sizeof(tHeader) == 16);

constexpr std::size_t blocksPerChunk = 32;

} // namespace

void* tRecordPool::Allocate(std::size_t Size)
{
    tRecordPool* pool = currentPool;
    const std::size_t total = Size + sizeof(tHeader);
    if (heapOnly || !pool || total > MaxSize) {
        auto* header = static_cast<tHeader*>(::operator new(total));
        header->Pool = nullptr;
        header->Class = 0;
        return header + 1;
    }
    const std::size_t cls = (total + step - 1) / step - 1;
    auto* header = static_cast<tHeader*>(pool->take(cls));
    header->Pool = pool;
    header->Class = cls;
    return header + 1;
}

void tRecordPool::Release(void* Record) noexcept
{
    if (!Record)
        return;
    tHeader* header = static_cast<tHeader*>(Record) - 1;
    tRecordPool* pool = header->Pool;
    if (!pool) {
        ::operator delete(header);
        return;
    }
    pool->give(header, header->Class);
}

void tRecordPool::setCurrent(tRecordPool* Pool) noexcept
{
    if (Pool)
        Pool->hold();
    tRecordPool* old = currentPool;
    currentPool = Pool;
    if (old)
        old->drop();
}

void tRecordPool::drop() noexcept
{
    if (--holds == 0)
        delete this;
}

void* tRecordPool::take(std::size_t Class)
{
    if (!free[Class])
        refill(Class);
    tFree* block = free[Class];
    free[Class] = block->Next;
    hold();
    return block;
}

void tRecordPool::refill(std::size_t Class)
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
}

void tRecordPool::give(void* Block, std::size_t Class) noexcept
{
    auto* block = static_cast<tFree*>(Block);
    block->Next = free[Class];
    free[Class] = block;
    drop();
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
    if (currentPool == pool)
        setCurrent(nullptr);
    pool->drop();
}

tRecordPool::tCurrent::tCurrent(tRecordPool& Pool) noexcept : outer(currentPool)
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
