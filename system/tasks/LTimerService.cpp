#include "system/tasks/LTimerService.h"

#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <new>

namespace {

constexpr int kTimerPriority = 2;
constexpr int kTimerStack = 4096;

} // namespace

LTimerService::~LTimerService() {
    static_cast<void>(Stop());
    SystemLockGuard lock;
    m_waiters.WakeAll();
    m_pending.DetachAll();
}

bool LTimerService::OnTimerTask() const {
    LTask* task = m_task.load(std::memory_order_relaxed);
    return task != nullptr && GetTask() == task;
}

void LTimerService::WaitWhileRunning(const LTimerEvent* event) {
    // Only the call in progress is waited for: a callback that starts its own event again, due
    // at once, runs it again before this thread gets the lock back, and waiting for that call
    // too could go on for ever.
    const uint32_t call = m_calls;
    const auto inProgress = [&] { return m_running == event && m_calls == call; };
    while (inProgress()) {
        if (!m_waiters.Wait(kIdleWait) && inProgress()) {
            // Either a whole slice passed or the caller has no free signal bit (the wait then
            // fails at once): look again a tick later.
            SysSleep(1);
        }
    }
}

bool LTimerService::Schedule(LTimerEvent* event, int due, LTimerCallbackInterface* callback,
                             bool runNow) {
    if (event == nullptr || callback == nullptr) {
        return false;
    }
    SystemLockGuard lock;
    const bool onTimerTask = OnTimerTask();
    if (m_running == event && m_runningCancelled) {
        if (onTimerTask) {
            // The callback starts its own event again while another thread cancels it and waits
            // for this call: the cancel wins, the event stays idle.
            return true;
        }
        // A start after the cancel wins over it.
        m_runningCancelled = false;
    }
    event->Remove();
    if (event->m_callback != nullptr && m_running == event && !onTimerTask) {
        WaitWhileRunning(event);
        // Another thread may have scheduled the event while this one waited.
        event->Remove();
    }
    if (runNow && TickDiff(due, GetSysTicks()) <= 0) {
        event->m_due = 0;
        event->m_callback = nullptr;
        lock.Release();
        callback->OnTimer();
        return true;
    }
    event->m_due = due;
    event->m_callback = callback;
    // Behind every event due at the same tick or earlier: walk back over the later ones.
    LNode* before = nullptr;
    for (LNode* node = m_pending.GetTailPrev(); node->prev != nullptr; node = node->prev) {
        if (TickDiff(LTimerEvent::FromNode(node)->m_due, due) <= 0) {
            break;
        }
        before = node;
    }
    if (before != nullptr) {
        ListInsertBefore(event, before);
    } else {
        m_pending.AddTail(event);
    }
    LTask* task = m_task.load(std::memory_order_relaxed);
    if (task == nullptr) {
        return StartTask();
    }
    if (m_pending.First() == event) {
        LTask::Signal(task, m_mask);
    }
    return true;
}

void LTimerService::Cancel(LTimerEvent* event) {
    if (event == nullptr) {
        return;
    }
    SystemLockGuard lock;
    if (event->m_callback == nullptr) {
        return;
    }
    event->Remove();
    event->m_due = 0;
    event->m_callback = nullptr;
    if (m_running == event && !OnTimerTask()) {
        m_runningCancelled = true;
        WaitWhileRunning(event);
    }
}

bool LTimerService::StartTask() {
    if (m_task.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    SystemLockGuard lock;
    if (m_task.load(std::memory_order_relaxed) != nullptr) {
        return true;
    }
    if (m_stopping.load(std::memory_order_relaxed)) {
        return false;
    }
    LTask* task = CreateTask("Timer", kTimerPriority, TimerTaskEntry, kTimerStack, this, 0);
    m_task.store(task, std::memory_order_release);
    return task != nullptr;
}

bool LTimerService::Stop() {
    SystemLockGuard lock;
    m_stopping.store(true, std::memory_order_release);
    LTask* task = m_task.load(std::memory_order_relaxed);
    if (task == nullptr) {
        return true;
    }
    // A callback that stops its own service: the task ends when the callback has returned, and
    // waiting here for that would only use up the time-out.
    if (GetTask() == task) {
        return false;
    }
    LTask::Signal(task, m_mask);
    return LTask::Join(task, kStopWait);
}

void LTimerService::TimerTaskEntry(void* service, int /*argument*/) {
    static_cast<LTimerService*>(service)->Run();
}

void LTimerService::Run() {
    SystemLockGuard lock;
    LTask* self = GetTask();
    const int bit = LTask::AllocSignal(self);
    m_mask = bit >= 0 ? 1u << bit : 0;
    while (!m_stopping.load(std::memory_order_acquire)) {
        int wait = kIdleWait;
        while (!m_stopping.load(std::memory_order_acquire)) {
            LNode* first = m_pending.First();
            if (first == nullptr) {
                wait = kIdleWait;
                break;
            }
            LTimerEvent* event = LTimerEvent::FromNode(first);
            wait = TickDiff(event->m_due, GetSysTicks());
            if (wait > 0) {
                break;
            }
            event->Remove();
            LTimerCallbackInterface* callback = event->m_callback;
            if (callback == nullptr) {
                continue;
            }
            m_running = event;
            m_runningCancelled = false;
            ++m_calls;
            {
                // The callback runs without the lock; it comes back before the bookkeeping.
                const SystemLockReleased released;
                callback->OnTimer();
            }
            m_running = nullptr;
            m_runningCancelled = false;
            m_waiters.WakeAll();
        }
        if (!m_stopping.load(std::memory_order_acquire)) {
            static_cast<void>(LTask::WaitSignals(self, m_mask, wait));
        }
    }
    m_task.store(nullptr, std::memory_order_release);
}

LTimerService& GetTimerService() {
    // Built in static storage on first use and never destroyed.
    alignas(LTimerService) static unsigned char storage[sizeof(LTimerService)];
    static LTimerService* const service = new (storage) LTimerService;
    return *service;
}
