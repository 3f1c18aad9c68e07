#include "persistence/DynArray.h"

#include <cstdlib>
#include <new>

namespace {

// The block is [4 bytes padding][Dim1][Dim2][data...]: the header stays immediately in
// front of the data while the data itself starts 8 bytes into a malloc'ed block.
constexpr std::size_t padding = 4;
constexpr std::size_t header = 4;

unsigned char* blockOf(const void* P) noexcept
{
    return static_cast<unsigned char*>(const_cast<void*>(P)) - header - padding;
}

} // namespace

void* DynNew(std::uint16_t Dim1, std::uint16_t Dim2)
{
    if (Dim1 == 0 || Dim2 == 0)
        return nullptr;
    const std::size_t bytes = std::size_t(Dim1) * std::size_t(Dim2);
    auto* block = static_cast<unsigned char*>(std::malloc(padding + header + bytes));
    if (!block)
        throw std::bad_alloc();
    unsigned char* data = block + padding + header;
    std::memcpy(data - 4, &Dim1, 2);
    std::memcpy(data - 2, &Dim2, 2);
    return data;
}

void DynFree(void*& P) noexcept
{
    if (!P)
        return;
    std::free(blockOf(P));
    P = nullptr;
}

std::uint16_t DynDim1(const void* P) noexcept
{
    if (!P)
        return 0;
    std::uint16_t d;
    std::memcpy(&d, static_cast<const unsigned char*>(P) - 4, 2);
    return d;
}

std::uint16_t DynDim2(const void* P) noexcept
{
    if (!P)
        return 0;
    std::uint16_t d;
    std::memcpy(&d, static_cast<const unsigned char*>(P) - 2, 2);
    return d;
}
