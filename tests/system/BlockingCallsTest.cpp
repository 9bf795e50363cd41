// Every blocking call of the library gives the SystemLock up completely while it blocks, whatever
// depth its caller holds, and takes it back to that depth; the calls that must not block keep
// it. In each row a thread holds the SystemLock three deep and makes the call; the test thread
// takes the lock meanwhile and does what lets the call return.

#include "platform/win/Handle.h"
#include "platform/win/Sync.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/LTimerService.h"
#include "system/tasks/LWaitList.h"
#include "system/tasks/SysTime.h"
#include "tests/support/TaskFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace {

constexpr int kHeldDepth = 3;
// How long the test thread waits for the SystemLock before it calls a row broken.
constexpr int kGiveUpTicks = 3000;

// What one row works with.
struct Scene {
    Scene() { other.Init(); }
    ~Scene() { CloseHandle(event); }

    LTimerService service;
    LTimerEvent timerEvent;
    HeldTimerCallback callback;
    LMutex other;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LWaitList list;
    Sleeper sleeper;
    // The blocking thread's record and a signal bit of it, set before it takes the lock.
    LTask* blocker = nullptr;
    uint32_t blockerMask = 0;
    // What the call returned, and for mutex rows the depth of `other` held afterwards.
    int64_t result = -1;
    int otherDepth = -1;
    bool callbackDoneAtReturn = false;
};

void StartHeldCallback(Scene& scene) {
    ASSERT_TRUE(scene.service.Schedule(&scene.timerEvent, GetSysTicks(), &scene.callback, false));
    scene.callback.entered.wait();
}

enum class Repeat { Once, UntilLockTaken };

// The result of a signal wait: the blocking thread's own signal bit.
constexpr int64_t kBlockerMask = -2;
// Rows that lock `other` check that the blocking thread holds it once after the call.
constexpr int kNotLocked = -1;

struct BlockingRow {
    const char* call;
    void (*prepare)(Scene& scene); // test thread, before the blocking thread starts
    void (*block)(Scene& scene);   // blocking thread, holding the SystemLock three deep
    void (*release)(Scene& scene); // test thread, holding the SystemLock taken during the call
    int64_t result;                // what the call returns
    int otherDepth;                // depth of `other` the blocking thread holds afterwards
    Repeat repeat;                 // sleeps are repeated until the lock was taken meanwhile
};

const BlockingRow kBlockingRows[] = {
    // Sleeps.
    {"SysSleepMs", nullptr, [](Scene&) { SysSleepMs(2); }, nullptr, -1, kNotLocked,
     Repeat::UntilLockTaken},
    {"SysSleep", nullptr, [](Scene&) { SysSleep(1); }, nullptr, -1, kNotLocked,
     Repeat::UntilLockTaken},
    // Locking another mutex that is busy: it comes back held once, with the SystemLock.
    {"LMutex::Enter of a busy mutex", [](Scene& s) { s.other.Enter(); },
     [](Scene& s) {
         s.result = s.other.Enter();
         s.other.ReleaseAll(&s.otherDepth);
     },
     [](Scene& s) { s.other.Leave(); }, 1, 1, Repeat::Once},
    {"LMutex::Lock of a busy mutex", [](Scene& s) { s.other.Enter(); },
     [](Scene& s) {
         s.result = s.other.Lock(kLongTicks);
         s.other.ReleaseAll(&s.otherDepth);
     },
     [](Scene& s) { s.other.Leave(); }, 1, 1, Repeat::Once},
    // Handle and signal waits.
    {"WaitHandlesUnlocked", nullptr,
     [](Scene& s) { s.result = WaitHandlesUnlocked(1, &s.event, false, kLongTicks * 10); },
     [](Scene& s) { SetEvent(s.event); }, WAIT_OBJECT_0, kNotLocked, Repeat::Once},
    {"LTask::WaitSignals", nullptr,
     [](Scene& s) { s.result = LTask::WaitSignals(s.blocker, s.blockerMask, kLongTicks); },
     [](Scene& s) { LTask::Signal(s.blocker, s.blockerMask); }, kBlockerMask, kNotLocked,
     Repeat::Once},
    {"LTask::WaitSignalsUntil", nullptr,
     [](Scene& s) {
         uint64_t now = 0;
         GetSysTicks64(&now);
         s.result = LTask::WaitSignalsUntil(s.blocker, s.blockerMask, now + kLongTicks);
     },
     [](Scene& s) { LTask::Signal(s.blocker, s.blockerMask); }, kBlockerMask, kNotLocked,
     Repeat::Once},
    {"LTask::WaitSignalsForever", nullptr,
     [](Scene& s) { s.result = LTask::WaitSignalsForever(s.blocker, s.blockerMask); },
     [](Scene& s) { LTask::Signal(s.blocker, s.blockerMask); }, kBlockerMask, kNotLocked,
     Repeat::Once},
    // Joins.
    {"WaitTaskEnd", [](Scene& s) { s.sleeper.Start("Sleeper"); },
     [](Scene& s) { s.result = WaitTaskEnd(s.sleeper.task, kLongTicks); },
     [](Scene& s) { LTask::Signal(s.sleeper.task, s.sleeper.mask); }, 1, kNotLocked, Repeat::Once},
    {"LTask::Join", [](Scene& s) { s.sleeper.Start("Sleeper"); },
     [](Scene& s) { s.result = LTask::Join(s.sleeper.task, kLongTicks); },
     [](Scene& s) { LTask::Signal(s.sleeper.task, s.sleeper.mask); }, 1, kNotLocked, Repeat::Once},
    // Wait lists.
    {"LWaitList::Wait", nullptr, [](Scene& s) { s.result = s.list.Wait(kLongTicks); },
     [](Scene& s) { s.list.WakeAll(); }, 1, kNotLocked, Repeat::Once},
    // The timer service's waits for a callback in progress, and for its task.
    {"LTimerService::Cancel of a running event", StartHeldCallback,
     [](Scene& s) {
         s.service.Cancel(&s.timerEvent);
         s.callbackDoneAtReturn = s.callback.returned;
         s.result = 0;
     },
     [](Scene& s) { s.callback.gate.Open(); }, 0, kNotLocked, Repeat::Once},
    {"LTimerService::Schedule of a running event", StartHeldCallback,
     [](Scene& s) {
         s.result =
             s.service.Schedule(&s.timerEvent, GetSysTicks() + kLongTicks, &s.callback, false);
         s.callbackDoneAtReturn = s.callback.returned;
         s.service.Cancel(&s.timerEvent);
     },
     [](Scene& s) { s.callback.gate.Open(); }, 1, kNotLocked, Repeat::Once},
    {"LTimerService::Stop", StartHeldCallback,
     [](Scene& s) {
         s.result = s.service.Stop();
         s.callbackDoneAtReturn = s.callback.returned;
     },
     [](Scene& s) { s.callback.gate.Open(); }, 1, kNotLocked, Repeat::Once},
};

TEST(BlockingCallsTest, ReleaseTheSystemLockCompletelyAndRestoreTheDepth) {
    for (const BlockingRow& row : kBlockingRows) {
        SCOPED_TRACE(row.call);
        Scene scene;
        if (row.prepare != nullptr) {
            row.prepare(scene);
        }
        std::latch holding(1);
        std::atomic<bool> inCall{false};
        std::atomic<bool> taken{false};
        std::atomic<bool> gaveUp{false};
        int depthAfter = -1;
        std::thread blocking([&] {
            scene.blocker = GetTask();
            scene.blockerMask = 1u << LTask::AllocSignal(scene.blocker);
            for (int i = 0; i < kHeldDepth; ++i) {
                SystemLock.Enter();
            }
            holding.count_down();
            do {
                inCall = true;
                row.block(scene);
                inCall = false;
            } while (row.repeat == Repeat::UntilLockTaken && !taken && !gaveUp);
            SystemLock.ReleaseAll(&depthAfter);
        });
        holding.wait();
        const bool locked = SystemLock.Lock(kGiveUpTicks) != 0;
        if (!locked) {
            // The call kept the lock. The release below then waits for the lock itself, until
            // the call returns by its own time-out, so that the thread can be joined and the
            // failure reported.
            gaveUp = true;
            ADD_FAILURE() << "the call did not release the SystemLock";
        }
        taken = inCall.load();
        if (row.release != nullptr) {
            row.release(scene);
        }
        if (locked) {
            SystemLock.Leave();
        }
        blocking.join();
        if (!locked) {
            continue;
        }
        EXPECT_TRUE(taken);
        EXPECT_EQ(depthAfter, kHeldDepth);
        if (row.repeat == Repeat::Once) {
            EXPECT_EQ(scene.result, row.result == kBlockerMask ? scene.blockerMask : row.result);
        }
        if (row.otherDepth != kNotLocked) {
            EXPECT_EQ(scene.otherDepth, row.otherDepth);
        }
        if (row.prepare == StartHeldCallback) {
            EXPECT_TRUE(scene.callbackDoneAtReturn);
        }
    }
}

struct KeepingRow {
    const char* call;
    void (*prepare)(Scene& scene); // test thread
    int64_t (*keep)(Scene& scene); // thread holding the SystemLock three deep; returns the result
    void (*finish)(Scene& scene);  // test thread, afterwards
    int64_t result;
};

const KeepingRow kKeepingRows[] = {
    {"SysBeep", nullptr,
     [](Scene&) -> int64_t {
         SysBeep(1);
         return 0;
     },
     nullptr, 0},
    {"WaitHandlesUnlocked with time-out 0", nullptr,
     [](Scene& s) -> int64_t { return WaitHandlesUnlocked(1, &s.event, false, 0); }, nullptr,
     WAIT_TIMEOUT},
    {"LTask::WaitSignals with time-out 0", nullptr,
     [](Scene& s) -> int64_t { return LTask::WaitSignals(s.blocker, s.blockerMask, 0); }, nullptr,
     0},
    {"LMutex::Lock of a busy mutex with time-out 0", [](Scene& s) { s.other.Enter(); },
     [](Scene& s) -> int64_t { return s.other.Lock(0); }, [](Scene& s) { s.other.Leave(); }, 0},
    {"LMutex::Enter of a free mutex", nullptr,
     [](Scene& s) -> int64_t {
         const int depth = s.other.Enter();
         s.other.Leave();
         return depth;
     },
     nullptr, 1},
    {"LWaitList::Wait with time-out 0", nullptr, [](Scene& s) -> int64_t { return s.list.Wait(0); },
     nullptr, 0},
    {"WaitTaskEnd with time-out 0", [](Scene& s) { s.sleeper.Start("Sleeper"); },
     [](Scene& s) -> int64_t { return WaitTaskEnd(s.sleeper.task, 0); },
     [](Scene& s) {
         LTask::Signal(s.sleeper.task, s.sleeper.mask);
         EXPECT_TRUE(LTask::Join(s.sleeper.task, kLongTicks));
     },
     0},
};

TEST(BlockingCallsTest, NonBlockingCallsKeepTheSystemLock) {
    for (const KeepingRow& row : kKeepingRows) {
        SCOPED_TRACE(row.call);
        Scene scene;
        if (row.prepare != nullptr) {
            row.prepare(scene);
        }
        std::latch holding(1);
        std::latch trying(1);
        std::latch stopped(1);
        std::atomic<bool> done{false};
        int64_t result = -1;
        int depthAfter = -1;
        std::thread keeping([&] {
            scene.blocker = GetTask();
            scene.blockerMask = 1u << LTask::AllocSignal(scene.blocker);
            for (int i = 0; i < kHeldDepth; ++i) {
                SystemLock.Enter();
            }
            holding.count_down();
            trying.wait();
            result = row.keep(scene);
            done = true;
            stopped.wait();
            SystemLock.ReleaseAll(&depthAfter);
        });
        holding.wait();
        // Try for the lock all through the call; no try may succeed.
        bool taken = false;
        bool first = true;
        while (!done) {
            if (SystemLock.Lock(0) != 0) {
                taken = true;
                SystemLock.Leave();
            }
            if (first) {
                trying.count_down();
                first = false;
            }
        }
        stopped.count_down();
        keeping.join();
        EXPECT_FALSE(taken);
        EXPECT_EQ(depthAfter, kHeldDepth);
        EXPECT_EQ(result, row.result);
        if (row.finish != nullptr) {
            row.finish(scene);
        }
    }
}

} // namespace
