#include "system/tasks/LTimerService.h"

#include "platform/win/Thread.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"
#include "tests/support/TaskFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The log of callbacks: which ran, in which order, on which thread.
class CallLog {
public:
    void Add(int id) {
        std::lock_guard lock(m_mutex);
        m_ids.push_back(id);
        m_threads.push_back(GetCurrentThreadId());
        m_changed.notify_all();
    }

    // Waits until `count` calls are logged; false when they do not come within a minute.
    bool WaitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1),
                                  [&] { return m_ids.size() >= count; });
    }

    std::vector<int> Ids() {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }

    DWORD ThreadOf(size_t call) {
        std::lock_guard lock(m_mutex);
        return m_threads.at(call);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_ids;
    std::vector<DWORD> m_threads;
};

class Logging : public LTimerCallbackInterface {
public:
    Logging(CallLog& log, int id) : m_log(log), m_id(id) {}
    void OnTimer() override { m_log.Add(m_id); }

private:
    CallLog& m_log;
    int m_id;
};

TEST(LTimerServiceTest, FiresInDueOrderThenInOrderOfScheduling) {
    LTimerService service;
    CallLog log;
    Logging first(log, 50), second(log, 20), third(log, 21);
    LTimerEvent a, b, c;
    {
        // Scheduled under the SystemLock, so the timer task cannot fire one before all are in,
        // however long this thread is held up between the calls.
        SystemLockGuard lock;
        const int now = GetSysTicks();
        ASSERT_TRUE(service.Schedule(&a, now + 50, &first, false));
        ASSERT_TRUE(service.Schedule(&b, now + 20, &second, false));
        ASSERT_TRUE(service.Schedule(&c, now + 20, &third, false));
    }
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.Ids(), (std::vector<int>{20, 21, 50}));
    EXPECT_NE(log.ThreadOf(0), GetCurrentThreadId());
}

TEST(LTimerServiceTest, RunNowCallsOnTheStartingThread) {
    CallLog log;
    Logging now(log, 1), later(log, 2);
    LTimerEvent event;
    // Due already: called before Start returns, on this thread; the event is then idle.
    ASSERT_TRUE(event.Start(0, &now, true));
    ASSERT_EQ(log.Ids(), (std::vector<int>{1}));
    EXPECT_EQ(log.ThreadOf(0), GetCurrentThreadId());
    // Without run-now: on the timer task.
    ASSERT_TRUE(event.Start(0, &later, false));
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_NE(log.ThreadOf(1), GetCurrentThreadId());
    EXPECT_NE(FindTaskByName("Timer"), nullptr);
}

// Starting a pending event again moves it; it fires once, at its new place.
TEST(LTimerServiceTest, RestartMovesAPendingEvent) {
    LTimerService service;
    CallLog log;
    Logging moved(log, 1), marker(log, 2);
    LTimerEvent a, b;
    const int now = GetSysTicks();
    ASSERT_TRUE(service.Schedule(&a, now + 100000, &moved, false));
    ASSERT_TRUE(service.Schedule(&a, now + 5, &moved, false));
    ASSERT_TRUE(service.Schedule(&b, now + 10, &marker, false));
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.Ids(), (std::vector<int>{1, 2}));
}

// A callback that starts its own event again does not block.
class Restarting : public LTimerCallbackInterface {
public:
    Restarting(LTimerService& service, LTimerEvent& event, CallLog& log)
        : m_service(service), m_event(event), m_log(log) {}

    void OnTimer() override {
        m_log.Add(++m_runs);
        if (m_runs < 3) {
            m_service.Schedule(&m_event, GetSysTicks() + 1, this, false);
        }
    }

private:
    LTimerService& m_service;
    LTimerEvent& m_event;
    CallLog& m_log;
    int m_runs = 0;
};

TEST(LTimerServiceTest, CallbackRestartsItsOwnEvent) {
    LTimerService service;
    CallLog log;
    LTimerEvent event;
    Restarting restarting(service, event, log);
    ASSERT_TRUE(service.Schedule(&event, GetSysTicks(), &restarting, false));
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.Ids(), (std::vector<int>{1, 2, 3}));
}

// Runs `call`, which waits for a callback held at `gate`, while another thread opens the gate;
// the opener gets the SystemLock only while the call waits (the wait gives it up).
template <class Call>
void WhileTheCallbackIsHeld(Gate& gate, Call call) {
    SystemLockGuard lock;
    std::thread opener([&gate] {
        SystemLockGuard inner;
        gate.Open();
    });
    call();
    lock.Release();
    opener.join();
}

// Cancelling from another thread while the callback runs returns once it has returned.
TEST(LTimerServiceTest, CancelWaitsForARunningCallback) {
    LTimerService service;
    HeldTimerCallback held;
    LTimerEvent event;
    ASSERT_TRUE(service.Schedule(&event, GetSysTicks(), &held, false));
    held.entered.wait();
    WhileTheCallbackIsHeld(held.gate, [&] { service.Cancel(&event); });
    EXPECT_TRUE(held.returned);
    service.Cancel(&event); // idle now: nothing
}

// A callback that, held on its first call, starts its own event again, due at once, when
// released; with `holdSecond` set its second call waits for `second` (at most a minute).
class HeldRestarting : public LTimerCallbackInterface {
public:
    HeldRestarting(LTimerService& service, LTimerEvent& event, CallLog& log)
        : m_service(service), m_event(event), m_log(log) {}

    void OnTimer() override {
        m_log.Add(1);
        ++m_calls;
        if (m_calls == 1) {
            entered.count_down();
            gate.Wait();
            static_cast<void>(m_service.Schedule(&m_event, GetSysTicks(), this, false));
        } else if (m_calls == 2 && holdSecond) {
            secondOpened = second.WaitFor(std::chrono::minutes(1));
        }
    }

    std::latch entered{1};
    Gate gate;
    bool holdSecond = false;
    Gate second;
    std::atomic<bool> secondOpened{false};

private:
    LTimerService& m_service;
    LTimerEvent& m_event;
    CallLog& m_log;
    int m_calls = 0; // Touched on the timer task only.
};

// The running callback starts its event again while a cancel waits for it; the cancel still
// leaves the event idle. A restarted event would be due before the marker and fire first.
TEST(LTimerServiceTest, CancelWinsOverARestartByTheRunningCallback) {
    LTimerService service;
    CallLog log;
    LTimerEvent event, markerEvent;
    HeldRestarting restarting(service, event, log);
    Logging marker(log, 2);
    ASSERT_TRUE(service.Schedule(&event, GetSysTicks(), &restarting, false));
    restarting.entered.wait();
    WhileTheCallbackIsHeld(restarting.gate, [&] { service.Cancel(&event); });
    ASSERT_TRUE(service.Schedule(&markerEvent, GetSysTicks() + 1, &marker, false));
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_EQ(log.Ids(), (std::vector<int>{1, 2}));
    service.Cancel(&markerEvent);
}

// Starting an event from another thread waits only for the call in progress, not for the calls
// its callback makes after it by starting the event again due at once (the second call here
// waits until that start has returned).
TEST(LTimerServiceTest, AStartWaitsOnlyForTheCallInProgress) {
    LTimerService service;
    CallLog log;
    LTimerEvent event;
    HeldRestarting restarting(service, event, log);
    restarting.holdSecond = true;
    ASSERT_TRUE(service.Schedule(&event, GetSysTicks(), &restarting, false));
    restarting.entered.wait();
    WhileTheCallbackIsHeld(restarting.gate, [&] {
        EXPECT_TRUE(service.Schedule(&event, TickAdd(GetSysTicks(), 100000), &restarting, false));
    });
    restarting.second.Open();
    ASSERT_TRUE(log.WaitFor(2));
    service.Cancel(&event);
    EXPECT_TRUE(restarting.secondOpened);
}

// Destroying an event whose callback runs on the timer task waits for the callback.
TEST(LTimerServiceTest, DestroyingARunningEventWaits) {
    HeldTimerCallback held;
    auto* event = new LTimerEvent;
    ASSERT_TRUE(event->Start(0, &held, false));
    held.entered.wait();
    SystemLockGuard lock;
    std::thread opener([&held] {
        SystemLockGuard inner;
        held.gate.Open();
    });
    delete event;
    EXPECT_TRUE(held.returned);
    lock.Release();
    opener.join();
}

TEST(LTimerServiceTest, StoppedServiceStartsNothingButRunNowStillCalls) {
    LTimerService service;
    CallLog log;
    Logging logging(log, 7);
    LTimerEvent event;
    ASSERT_TRUE(service.StartTask());
    EXPECT_TRUE(service.Stop());
    EXPECT_FALSE(service.StartTask());
    EXPECT_FALSE(service.Schedule(&event, GetSysTicks() + 10, &logging, false));
    EXPECT_FALSE(service.Schedule(&event, GetSysTicks() + 10, &logging, true));
    service.Cancel(&event);
    EXPECT_TRUE(service.Schedule(&event, GetSysTicks(), &logging, true));
    EXPECT_EQ(log.Ids(), (std::vector<int>{7}));
    EXPECT_FALSE(service.Schedule(nullptr, 0, &logging, true));
    EXPECT_FALSE(service.Schedule(&event, 0, nullptr, true));
}

// Stop called from a callback cannot wait for its own task: false at once; the task ends after
// the callback.
class Stopping : public LTimerCallbackInterface {
public:
    explicit Stopping(LTimerService& service) : m_service(service) {}
    void OnTimer() override {
        stopped = m_service.Stop();
        done.count_down();
    }

    bool stopped = true;
    std::latch done{1};

private:
    LTimerService& m_service;
};

TEST(LTimerServiceTest, StopFromACallbackReturnsAtOnce) {
    LTimerService service;
    Stopping stopping(service);
    LTimerEvent event;
    ASSERT_TRUE(service.Schedule(&event, GetSysTicks(), &stopping, false));
    stopping.done.wait();
    EXPECT_FALSE(stopping.stopped);
    EXPECT_TRUE(service.Stop());
    service.Cancel(&event);
}

} // namespace
