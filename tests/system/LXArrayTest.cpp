/*
 * Tests a growable array whose element 0 is a dummy, so indices handed out start at 1. The public
 * data pointer mirrors the storage and must follow it when it moves.
 */
#include "system/base/LXArray.h"

#include <gtest/gtest.h>

namespace {

TEST(LXArrayTest, AllocHandsOutConsecutiveIndicesAfterTheDummy) {
    LXArray<int32_t> a(0);
    EXPECT_EQ(a.Alloc(3), 1) << "the dummy element 0 comes with the first allocation";
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a.Alloc(2), 4);
    EXPECT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.data, a.items.GetData());
}

TEST(LXArrayTest, ReserveDoublesWithTheCapacity) {
    LXArray<int32_t> a(4);
    ASSERT_EQ(a.Alloc(1), 1);
    const int32_t capacity = a.items.GetCapacity();
    EXPECT_EQ(a.items.GetReserve(), 2 * capacity);
    int32_t reallocations = 0;
    const int32_t* data = a.data;
    for (int32_t i = 0; i < 10000; ++i) {
        ASSERT_NE(a.Alloc(1), 0);
        if (a.data != data) {
            ++reallocations;
            data = a.data;
        }
    }
    // Even from a capacity of 1, 14 doublings reach 16384, enough for these 10,000 single
    // allocations.
    EXPECT_LT(reallocations, 16) << "the capacity roughly doubles on each reallocation";
}

TEST(LXArrayTest, EnsureIndexAddsTheDummyOnAnEmptyArray) {
    LXArray<double> a(8);
    // The count becomes 7, one more than indices 0 to 5 need; asking for a lower index afterwards
    // changes nothing.
    EXPECT_EQ(a.EnsureIndex(5), 5);
    EXPECT_EQ(a.GetCount(), 7);
    EXPECT_EQ(a.EnsureIndex(3), 3);
    EXPECT_EQ(a.GetCount(), 7);
}

TEST(LXArrayTest, ClearKeepsElementZeroAsItIs) {
    LXArray<int32_t> a(16);
    ASSERT_EQ(a.Alloc(3), 1);
    a[0] = 42;
    a.Clear();
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a[0], 42);
    a.Reset(32);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.items.GetReserve(), 32);
}

} // namespace
