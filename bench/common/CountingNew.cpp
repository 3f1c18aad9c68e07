/*
 * Replaces the global new and delete so that allocations pass through one pair of helpers, which
 * keep the running totals the benchmarks read.
 */
#include "CountingNew.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::size_t allocations = 0;
std::size_t live = 0;
std::size_t peak = 0;

void* allocate(std::size_t n)
{
    // malloc(0) may return null, which would look like a failure here.
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    ++allocations;
    // Counts the usable size, which can exceed n, because release can read the same figure back.
    live += malloc_usable_size(p);
    if (live > peak)
        peak = live;
    return p;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    // The size must be read before free gives the block up.
    live -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

std::size_t AllocationCount() noexcept
{
    return allocations;
}
std::size_t PeakLiveBytes() noexcept
{
    return peak;
}
std::size_t LiveBytes() noexcept
{
    return live;
}
void ResetPeakBytes() noexcept
{
    peak = live;
}

void* operator new(std::size_t n)
{
    return allocate(n);
}
void* operator new[](std::size_t n)
{
    return allocate(n);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
