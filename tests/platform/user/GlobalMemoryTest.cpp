/*
 * Checks the life of fixed global memory blocks, from allocation through lock and size to free,
 * and how a handle that names no live block is refused. Where an error code is checked, the last
 * error is first set to another value, so that a stale one cannot pass.
 */
#include "platform/user/GlobalMemory.h"

#include "platform/win/LastError.h"
#include "tests/support/StaleHandles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(GlobalMemoryTest, FixedBlockLifecycle) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    void* bytes = GlobalLock(block);
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xAB, 100);
    // FALSE from GlobalUnlock can mean "no longer locked" as well as failure; only the last error,
    // cleared to ERROR_SUCCESS, tells them apart.
    SetLastError(ERROR_GEN_FAILURE);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, ZeroInitClearsTheBlock) {
    HGLOBAL block = GlobalAlloc(GPTR, 64);
    ASSERT_NE(block, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Handles that name no live block are refused with the Win32 failure values, never
// dereferenced.
TEST(GlobalMemoryTest, DeadHandlesAreRefused) {
    HGLOBAL freed = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    // A stack address serves as a handle that was never allocated.
    int local = 0;
    HGLOBAL handles[] = {freed, &local};
    for (HGLOBAL handle : handles) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(handle), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(GlobalSize(handle), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(GlobalUnlock(handle), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        // GlobalFree answers null for success and the handle itself for failure, so freeing null
        // below counts as success.
        EXPECT_EQ(GlobalFree(handle), handle);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

// Blocks allocated and freed 100,000 times while one stays: every freed handle stays refused
// although the heap hands the same addresses out again.
TEST(GlobalMemoryTest, FreedHandlesStayRefusedAfterManyReuses) {
    constexpr int kRounds = 100000;
    // Stays allocated through the rounds; its size at the end shows that the stale calls did not
    // touch it.
    HGLOBAL live = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(live, nullptr);
    const std::vector<HGLOBAL> freed = MakeAndCloseMany(
        kRounds, [] { return GlobalAlloc(GMEM_FIXED, 16); },
        [](HGLOBAL block) { return block != nullptr && GlobalFree(block) == nullptr; });
    // Counts wrong answers, up to three for each handle, so that one check at the end covers them.
    int accepted = 0;
    for (HGLOBAL block : freed) {
        accepted += GlobalLock(block) != nullptr;
        accepted += GlobalSize(block) != 0;
        // A refused free gives the same handle back; any other answer means it was accepted.
        accepted += GlobalFree(block) != block;
    }
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(GlobalSize(live), 16u);
    EXPECT_EQ(GlobalFree(live), nullptr);
}

TEST(GlobalMemoryTest, MovableBlocksAreNotMade) {
    constexpr UINT kMovable = 0x0002;
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(kMovable, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Null means failure, so even a block of 0 bytes needs a real handle, distinct from other live
// ones and freed on its own.
TEST(GlobalMemoryTest, EmptyBlockHasAHandleOfItsOwn) {
    HGLOBAL a = GlobalAlloc(GMEM_FIXED, 0);
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GlobalFree(a), nullptr);
    EXPECT_EQ(GlobalFree(b), nullptr);
}

} // namespace
