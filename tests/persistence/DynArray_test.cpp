/*
 * Checks that an array carries its two dimensions just before its data, and that nil stands for an
 * empty one.
 */
#include "persistence/DynArray.h"

#include <gtest/gtest.h>

namespace {

TEST(DynArray, ZeroDimensionGivesNilAndNilReadsAsZero)
{
    EXPECT_EQ(DynNew(0, 4), nullptr);
    EXPECT_EQ(DynNew(4, 0), nullptr);
    void* nil = nullptr;
    EXPECT_EQ(DynDim1(nil), 0);
    EXPECT_EQ(DynDim2(nil), 0);
    DynFree(nil);
    EXPECT_EQ(nil, nullptr);
}

TEST(DynArray, HeaderSitsRightBeforeTheDataAndTheLargestArrayIsWhole)
{
    void* p = DynNew(65535, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DynDim1(p), 65535);
    EXPECT_EQ(DynDim2(p), 4);
    // 65535 * 4 = 262140 does not fit in 16 bits, unlike each dimension.
    EXPECT_EQ(DynDataSize(p), 262140u);
    std::uint16_t header[2];
    std::memcpy(header, static_cast<unsigned char*>(p) - 4, 4);
    EXPECT_EQ(header[0], 65535);
    EXPECT_EQ(header[1], 4);
    // Every data byte is usable (the sanitizer build checks the bounds).
    std::memset(p, 0xAB, DynDataSize(p));
    // The 4-byte header must not push the data off a double's boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(double), 0u);
    DynFree(p);
    EXPECT_EQ(p, nullptr);
}

} // namespace
