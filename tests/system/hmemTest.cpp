/*
 * Checks reference-counted memory blocks through plain handles, counting views, typed arrays and
 * texts built on them. Tests that watch destruction allocate with a callback that writes into one
 * shared record, which the fixture resets before each test. Such a test must store the block's
 * handle in that record before the last release, because the callback reads the count through it.
 * The test then drops references one by one and compares the record with the expected outcome.
 */
#include "system/bitmaps/hmem.h"

#include "system/base/XAString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// What the destroy callback saw.
struct Destroyed {
    int calls = 0;
    int userData = 0;
    int countDuringCallback = 0;
    bool mutexFreeDuringCallback = false;
    // A plain copy that adds no reference: with three views alive the count is still 3, so keeping
    // it here does not delay destruction.
    HMem handle;
};

// Global because the callback receives only the data pointer and an int, so it has no other route
// back to the test.
Destroyed g_destroyed;

// Records the call, the block's count and whether another thread can take HMemMutex (it can
// only when the callback runs with the mutex released completely).
void RecordDestroy(void* /*data*/, int userData) {
    ++g_destroyed.calls;
    g_destroyed.userData = userData;
    g_destroyed.countDuringCallback = g_destroyed.handle.GetRefCount();
    // The probe needs its own thread: HMemMutex can be entered repeatedly by its owner, so a try
    // from the releasing thread would succeed even while the mutex was held. Joining before
    // returning makes the result visible to the test and keeps the reference to the global record
    // valid.
    std::thread probe([] {
        if (HMemMutex.Lock(0) > 0) {
            g_destroyed.mutexFreeDuringCallback = true;
            HMemMutex.Leave();
        }
    });
    probe.join();
}

class HMemTest : public testing::Test {
protected:
    // Clears the counters and the handle left by the previous test, so expected call counts start
    // from zero.
    void SetUp() override { g_destroyed = Destroyed(); }
};

TEST_F(HMemTest, CallbackRunsOnceAfterTheLastRelease) {
    HMemRef view;
    ASSERT_NE(view.Alloc(10, &RecordDestroy, 77), nullptr);
    g_destroyed.handle = view.GetHandle();
    HMemRef copy1(view);
    HMemRef copy2;
    // Copy construction and copy assignment each add a reference, giving 3 together with the
    // original view.
    copy2 = copy1;
    EXPECT_EQ(view.GetHandle().GetRefCount(), 3);
    view.Free();
    copy1.Free();
    EXPECT_EQ(g_destroyed.calls, 0);
    copy2.Free();
    EXPECT_EQ(g_destroyed.calls, 1);
    EXPECT_EQ(g_destroyed.userData, 77);
    // The last reference is still counted while the callback runs, so the block's handle can be
    // queried from inside it.
    EXPECT_EQ(g_destroyed.countDuringCallback, 1);
    EXPECT_TRUE(g_destroyed.mutexFreeDuringCallback);
    EXPECT_TRUE(view.IsEmpty() && copy1.IsEmpty() && copy2.IsEmpty());
    // Freeing an already empty view must not run the callback a second time.
    copy2.Free();
    EXPECT_EQ(g_destroyed.calls, 1);
}

// A caller holding HMemMutex several levels deep gets it back at its depth.
TEST_F(HMemTest, CallbackReleasesTheCallersDepthAndRestoresIt) {
    HMemRef view;
    ASSERT_NE(view.Alloc(4, &RecordDestroy, 1), nullptr);
    g_destroyed.handle = view.GetHandle();
    HMemMutex.Enter();
    HMemMutex.Enter();
    view.Free();
    EXPECT_TRUE(g_destroyed.mutexFreeDuringCallback);
    // Leave returns the depth that remains, so two Enter calls unwind as 1, then 0. Other values
    // would mean the depth was not restored after the callback.
    EXPECT_EQ(HMemMutex.Leave(), 1);
    EXPECT_EQ(HMemMutex.Leave(), 0);
}

TEST_F(HMemTest, HandleHoldersCountOnce) {
    HMemRef view;
    ASSERT_NE(view.Alloc(4, &RecordDestroy, 5), nullptr);
    g_destroyed.handle = view.GetHandle();
    HMem holder;
    // Unlike a plain copy of the handle, this takes a reference: one for the view plus one for the
    // holder makes 2.
    holder.AssignFromRef(view);
    EXPECT_EQ(holder.GetRefCount(), 2);

    // Assigning itself, a handle of the same block, or -1 to -1 changes nothing.
    holder.Assign(holder);
    // An uncounted copy, so it needs no release of its own.
    HMem same = view.GetHandle();
    holder.Assign(same);
    EXPECT_EQ(holder.GetRefCount(), 2);
    HMem none;
    HMem alsoNone;
    none.Assign(alsoNone);
    EXPECT_EQ(none.GetValue(), HMem::kNone);

    view.Free();
    EXPECT_EQ(g_destroyed.calls, 0);
    // The holder has the last reference now, so this runs the callback and resets the handle to
    // kNone, which turns the two releases below into no-ops.
    holder.ReleaseIfSet();
    EXPECT_EQ(holder.GetValue(), HMem::kNone);
    EXPECT_EQ(g_destroyed.calls, 1);
    holder.ReleaseIfSet();
    holder.Release();
    EXPECT_EQ(g_destroyed.calls, 1);
}

TEST_F(HMemTest, ZeroAndMinusOneNameNoBlock) {
    HMem zero;
    zero = 0;
    EXPECT_FALSE(zero.IsSet());
    EXPECT_EQ(zero.GetData(), nullptr);
    // Zero is normalised on the way in: the view, and the holder below, end up with kNone rather
    // than 0.
    HMemRef view(zero);
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_EQ(view.GetHandle().GetValue(), HMem::kNone);
    HMem holder;
    holder.Assign(zero);
    EXPECT_EQ(holder.GetValue(), HMem::kNone);
    EXPECT_TRUE(GetEmptyHMemRef().IsEmpty());
}

TEST_F(HMemTest, AllocRoundsAndRefusesNegativeSizes) {
    HMemRef view;
    auto* data = static_cast<unsigned char*>(view.Alloc(5, nullptr, 0));
    ASSERT_NE(data, nullptr);
    std::memset(data, 0xEE, 8); // the rounded size is usable
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    // A refused size also drops the block the view held from the earlier call, leaving it empty.
    EXPECT_EQ(view.Alloc(-1, nullptr, 0), nullptr);
    EXPECT_TRUE(view.IsEmpty());
}

TEST_F(HMemTest, MovedViewsKeepTheirOneReference) {
    HMemRef view;
    ASSERT_NE(view.Alloc(4, &RecordDestroy, 9), nullptr);
    g_destroyed.handle = view.GetHandle();
    HMemRef moved(std::move(view));
    EXPECT_TRUE(view.IsEmpty());
    // A count of 2 here would mean the move added a reference that the emptied source no longer
    // releases.
    EXPECT_EQ(moved.GetHandle().GetRefCount(), 1);
    HMemRef target;
    target = std::move(moved);
    EXPECT_EQ(target.GetHandle().GetRefCount(), 1);
    // Assigning an unset handle gives up the view's only reference, so the callback runs.
    target.AssignHandle(HMem());
    EXPECT_EQ(g_destroyed.calls, 1);
}

TEST_F(HMemTest, PaletteArraysStartBlack) {
    HMemArray<int> palette;
    const int* entries = palette.Alloc(3);
    ASSERT_NE(entries, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(entries);
    // Entries are four bytes wide, so i = 2 checks bytes 9 to 11. Byte 0 of an entry is left
    // unchecked.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bytes[4 * i + 1], 0);
        EXPECT_EQ(bytes[4 * i + 2], 0);
        EXPECT_EQ(bytes[4 * i + 3], 0);
    }
    EXPECT_EQ(palette.Alloc(-1), nullptr);
    EXPECT_EQ(palette.Alloc(0x40000000), nullptr); // 4 GiB does not fit an int size
}

TEST_F(HMemTest, ArraysFromValues) {
    const short units[] = {1, -2, 3};
    const auto copy = HMemArray<short>::FromShorts(units, 3);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(std::memcmp(copy.Data(), units, sizeof units), 0);
    // A zero count or a null source yields an empty array, not a block of length zero.
    EXPECT_TRUE(HMemArray<short>::FromShorts(units, 0).IsEmpty());
    EXPECT_TRUE(HMemArray<short>::FromShorts(nullptr, 3).IsEmpty());
    const int entries[] = {0x11223344};
    const auto palette = HMemArray<int>::FromInts(entries, 1);
    ASSERT_FALSE(palette.IsEmpty());
    EXPECT_EQ(palette.Data()[0], 0x11223344);
}

TEST_F(HMemTest, Texts) {
    // Null and "" must behave alike: no block is allocated, and converting back gives an empty
    // string.
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        const HText text(empty);
        EXPECT_EQ(text.GetHandle().GetValue(), HMem::kNone);
        EXPECT_EQ(text.GetLength(), 0);
        EXPECT_EQ(FromHText(text), "");
    }
    const HText name("bitmap.bmp");
    EXPECT_EQ(name.GetLength(), 10);
    EXPECT_EQ(name.GetHandle().GetRefCount(), 1);
    EXPECT_STREQ(name.CStr(), "bitmap.bmp");
    {
        // The inner scope makes the copy's destructor release its reference, taking the count from
        // 2 back to 1.
        HText copy;
        copy = name;
        EXPECT_EQ(name.GetHandle().GetRefCount(), 2);
        EXPECT_EQ(FromHText(copy), "bitmap.bmp");
    }
    EXPECT_EQ(name.GetHandle().GetRefCount(), 1);
}

} // namespace
