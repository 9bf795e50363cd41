#include "system/tasks/LWaitList.h"

#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int kLongTicks = 6000;

TEST(LWaitListTest, WaitsThatEndAtOnce) {
    LWaitList list;
    list.WakeAll(); // empty: nothing
    EXPECT_FALSE(list.Wait(0));
    EXPECT_FALSE(list.Wait(-1));
    // A wake before the wait is not remembered: the wait times out.
    list.WakeAll();
    EXPECT_FALSE(list.Wait(1));
}

TEST(LWaitListTest, WakeAllWakesEveryWaiter) {
    constexpr int kWaiters = 3;
    LWaitList list;
    int waiting = 0; // Guarded by the SystemLock.
    bool woken[kWaiters] = {};
    std::vector<std::thread> waiters;
    for (bool& result : woken) {
        waiters.emplace_back([&list, &waiting, &result] {
            SystemLockGuard lock;
            ++waiting;
            // Linked before the wait gives the lock up.
            result = list.Wait(LTask::kForever);
        });
    }
    for (;;) {
        SystemLockGuard lock;
        if (waiting == kWaiters) {
            list.WakeAll();
            break;
        }
        lock.Release();
        std::this_thread::yield();
    }
    for (auto& waiter : waiters) {
        waiter.join();
    }
    for (bool result : woken) {
        EXPECT_TRUE(result);
    }
    // Every waiter left the list: a later wait is not woken by the earlier wake.
    EXPECT_FALSE(list.Wait(1));
}

// A task whose signal bits are all taken cannot wait: false at once, not after the time-out.
TEST(LWaitListTest, WaitWithoutAFreeSignalBitFailsAtOnce) {
    std::thread foreign([] {
        LTask* self = GetTask();
        while (LTask::AllocSignal(self) >= 0) {
        }
        LWaitList list;
        EXPECT_FALSE(list.Wait(LTask::kForever));
    });
    foreign.join();
}

} // namespace
