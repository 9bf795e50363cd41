/*
 * Checks that XRef's reference count holds up when several threads copy and release holders of one
 * block. The threads share the block and its count, and all are joined before the results are
 * read.
 */
#include "system/base/XRef.h"
#include "tests/support/Counted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(XRefConcurrencyTest, HoldersInSeveralThreadsShareOneBlock) {
    Counted::ResetCounters();
    {
        XRef<Counted> shared;
        shared.New();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Threads only read the shared holder; what they change is the count, twice up and
            // twice down per pass.
            threads.emplace_back([&shared] {
                for (int i = 0; i < 20000; ++i) {
                    XRef<Counted> copy(shared);
                    XRef<Counted> other;
                    other = copy;
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(shared.GetRefCount(), 1);
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

// The last holder to let go frees the block, whichever thread it is on.
TEST(XRefConcurrencyTest, LastReleaseInAnotherThreadFrees) {
    Counted::ResetCounters();
    for (int round = 0; round < 200; ++round) {
        XRef<Counted> a;
        a.New()->value = round;
        XRef<Counted> b(a);
        // Both releases may run at once, so either thread can be the last holder.
        std::thread other([held = std::move(b)]() mutable { held.Reset(); });
        a.Reset();
        other.join();
    }
    EXPECT_EQ(Counted::live, 0);
}

} // namespace
