#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Dynamic arrays: untyped blocks of Dim1 x Dim2 bytes handled through the address of
// their first data byte, with a header of two 16-bit dimensions (Dim1 first) stored in
// the four bytes immediately before that address.  nullptr is the empty array, whose
// dimensions read as 0.  Where the framework makes arrays itself, Dim1 is the element
// count and Dim2 the element size.  The data bytes are not initialised.  The owner of the
// address owns the block and releases it with DynFree.
//
// The data address is aligned for any scalar (8 bytes), so arrays of doubles and of
// pointers can be used directly through DynData.

// A new array, or nullptr when either dimension is 0.  Throws std::bad_alloc when memory
// is exhausted.
[[nodiscard]] void* DynNew(std::uint16_t Dim1, std::uint16_t Dim2);

// Releases the block and sets P to nullptr; nothing for nullptr.
void DynFree(void*& P) noexcept;

std::uint16_t DynDim1(const void* P) noexcept;
std::uint16_t DynDim2(const void* P) noexcept;

// Number of data bytes, Dim1 x Dim2 (0 for nullptr).
inline std::size_t DynDataSize(const void* P) noexcept
{
    return std::size_t(DynDim1(P)) * DynDim2(P);
}

// The data of an array seen as elements of T.
template <class T>
T* DynData(void* P) noexcept
{
    return static_cast<T*>(P);
}
template <class T>
const T* DynData(const void* P) noexcept
{
    return static_cast<const T*>(P);
}

// Typed frees for arrays held in typed pointers.
template <class T>
void DynFree(T*& P) noexcept
{
    void* raw = P;
    DynFree(raw);
    P = nullptr;
}
