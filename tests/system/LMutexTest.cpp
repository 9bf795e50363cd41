/*
 * Tests a recursive mutex: Lock and Enter return the depth the caller now holds, or 0 when Lock
 * gives up, and Leave returns the depth that remains, with 0 also for a caller that holds nothing.
 * Locks taken on one thread are probed from another, because a further call by the holder would
 * only recurse. SystemLock is shared between tests, so those that take it must end with it free.
 */
#include "system/tasks/LMutex.h"

#include "system/tasks/LTask.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Waits for the thread to end, so the body may capture the caller's locals by reference and its
// results can be read afterwards. A lock the caller holds stays held meanwhile, so a body that
// waits for it without limit would never return.
template <class Body>
void OnOtherThread(Body body) {
    std::thread other(body);
    other.join();
}

TEST(LMutexTest, DepthsTimeOutsAndOwnership) {
    LMutex mutex;
    mutex.Init();
    EXPECT_EQ(mutex.Lock(0), 1); // free: taken at once
    EXPECT_EQ(mutex.Lock(0), 2); // the holder: recursion
    EXPECT_EQ(mutex.Enter(), 3);

    struct Row {
        const char* call;
        int (*run)(LMutex& mutex);
        int result;
    };
    // What another thread gets from a mutex held three deep, and that it changes nothing.
    const Row others[] = {
        {"Lock(0)", [](LMutex& m) { return m.Lock(0); }, 0},
        {"Lock(1)", [](LMutex& m) { return m.Lock(1); }, 0},
        {"Leave", [](LMutex& m) { return m.Leave(); }, 0},
        {"ReleaseAll",
         [](LMutex& m) {
             int depth = -1;
             m.ReleaseAll(&depth);
             // The depth handed back is 0, and reacquiring 0 must take nothing: waiting for the
             // mutex here would hang the test, as the main thread holds it.
             m.Reacquire(depth);
             return depth;
         },
         0},
    };
    for (const Row& row : others) {
        SCOPED_TRACE(row.call);
        int result = -1;
        OnOtherThread([&] { result = row.run(mutex); });
        EXPECT_EQ(result, row.result);
    }
    EXPECT_EQ(mutex.Leave(), 2);
    EXPECT_EQ(mutex.Leave(), 1);
    EXPECT_EQ(mutex.Leave(), 0); // count 1: freed
    EXPECT_EQ(mutex.Leave(), 0); // not held: nothing
    int result = -1;
    OnOtherThread([&] {
        result = mutex.Lock(0);
        mutex.Leave();
    });
    EXPECT_EQ(result, 1);
}

TEST(LMutexTest, UninitialisedAndClosedRecords) {
    LMutex mutex;
    EXPECT_EQ(mutex.Leave(), 0);
    mutex.Close();
    int depth = -1;
    mutex.ReleaseAll(&depth);
    EXPECT_EQ(depth, 0);
    // Takes nothing, so the Lock below returns 1 and not 2.
    mutex.Reacquire(0);
    EXPECT_EQ(mutex.Lock(0), 1); // set up on first use
    EXPECT_EQ(mutex.Leave(), 0);
    mutex.Close();
    EXPECT_EQ(mutex.Leave(), 0);
    EXPECT_EQ(mutex.Enter(), 1); // set up again
    EXPECT_EQ(mutex.Leave(), 0);
}

TEST(LMutexTest, ReleaseAllAndReacquireRestoreTheDepth) {
    for (int i = 0; i < 3; ++i) {
        SystemLock.Enter();
    }
    int depth = -1;
    SystemLock.ReleaseAll(&depth);
    EXPECT_EQ(depth, 3);
    int other = -1;
    OnOtherThread([&] {
        other = SystemLock.Lock(0);
        SystemLock.Leave();
    });
    EXPECT_EQ(other, 1); // free while released
    SystemLock.Reacquire(depth);
    // Measures the restored depth and also leaves the shared lock free for later tests.
    SystemLock.ReleaseAll(&depth);
    EXPECT_EQ(depth, 3);
}

// Threads that set up the same record on first use and then count under it.
TEST(LMutexTest, ExcludesAndSetsUpOnceUnderRaces) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A new record for each attempt, with no Init, so that the threads race to set it up.
        LMutex mutex;
        int counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    mutex.Enter();
                    ++counter;
                    mutex.Leave();
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // The counter is a plain int, so overlapping increments could get lost and leave less than
        // 4 * 100 = 400.
        ASSERT_EQ(counter, kThreads * kRounds);
    }
}

struct HeldAtEnd {
    LMutex* other;
};

void EndHoldingLocks(void* data, int /*argument*/) {
    auto* held = static_cast<HeldAtEnd*>(data);
    SystemLock.Enter();
    SystemLock.Enter();
    held->other->Enter();
}

// A task that ends while it holds the SystemLock and another mutex gives both up, and says so.
TEST(LMutexTest, TaskEndingWithLocksReleasesThemAndReports) {
    LMutex other;
    other.Init();
    HeldAtEnd held{&other};
    testing::internal::CaptureStderr();
    LTask* task = CreateTask("Careless", 0, EndHoldingLocks, 0, &held, 0);
    ASSERT_NE(task, nullptr);
    // The task works on locals of this test, so the test must not go on before it has ended.
    ASSERT_TRUE(LTask::Join(task, LTask::kForever));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(other.Lock(0), 1);
    EXPECT_EQ(other.Leave(), 0);
    int result = -1;
    OnOtherThread([&] {
        result = SystemLock.Lock(0);
        SystemLock.Leave();
    });
    EXPECT_EQ(result, 1);
    EXPECT_NE(report.find("Task \"Careless\" ended holding the system lock 2 deep"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Task \"Careless\" ended holding a mutex 1 deep"), std::string::npos)
        << report;
}

} // namespace
