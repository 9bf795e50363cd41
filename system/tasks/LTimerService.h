#pragma once

// The timer service: calls objects back once a given number of ticks has passed, one callback at
// a time, in due order, on its own task "Timer" and without the SystemLock (so a callback may
// take the lock or block; a slow callback delays every later one).
//
// Invariants (every field and every event link guarded by the SystemLock):
// - An event is in the pending list at most once. The list is ordered by due tick, compared by
//   signed difference (so the order holds across the wrap of the tick clock); events due at the
//   same tick keep the order in which they were scheduled.
// - `m_running` is the event whose callback runs on the timer task right now, else null;
//   `m_calls` counts the calls the timer task has started. A thread other than the timer task
//   that cancels, restarts or destroys that event waits on `m_waiters` until that call has
//   returned (not for later calls of the event); the timer task never waits for itself.
// - `m_runningCancelled` is set while such a thread cancels the running event and waits: a start
//   of that event by its own callback during the call is then dropped, so the event is idle when
//   the cancel returns. A start from any other thread clears it (the later start wins).
// - The service runs its task from the first scheduling that needs it until LTimerService::Stop;
//   once stopping it never starts a task again.

#include "system/base/LList.h"
#include "system/tasks/LTimerEvent.h"
#include "system/tasks/LWaitList.h"

#include <atomic>
#include <cstdint>

class LTask;

class LTimerService {
public:
    /// The longest the timer task sleeps without pending events (10 hours), and the slice in
    /// which a thread waits for a running callback.
    static constexpr int kIdleWait = 3600000;
    /// How long LTimerService::Stop waits for the timer task (60 s).
    static constexpr int kStopWait = 6000;

    /// A service without a task and without events.
    LTimerService() = default;
    LTimerService(const LTimerService&) = delete;
    LTimerService& operator=(const LTimerService&) = delete;

    /// Stops the service, wakes every thread waiting for a callback and forgets the pending
    /// events (they stay started: their own destructors cancel them). Must not run on the timer
    /// task.
    ~LTimerService();

    /// Schedules `event` at the absolute tick `due` with `callback`: takes the event out of the
    /// list, waits (unless on the timer task) while its callback runs, and either calls the
    /// callback at once on this thread, without the hold this call took on the SystemLock, when
    /// `runNow` is set and `due` has come (the event is then idle), or inserts the event behind
    /// every event due at the same tick or earlier and starts or wakes the timer task. Returns
    /// false when the timer task was needed and could not be started (the service is stopping,
    /// or no task could be made; the event then stays pending), or for a null event or callback.
    /// A callback that starts its own event while another thread cancels it gets true and the
    /// event stays idle. Blocking while the callback runs.
    bool Schedule(LTimerEvent* event, int due, LTimerCallbackInterface* callback, bool runNow);

    /// Makes `event` idle: out of the list, due 0, no callback. Returns when its callback does
    /// not run and will not be called for this start (waiting, unless on the timer task, for a
    /// call in progress, whose own start of the event meanwhile is dropped). Nothing for an idle
    /// or null event. Blocking while the callback runs.
    void Cancel(LTimerEvent* event);

    /// Starts the task "Timer" unless it runs; false when the service is stopping or no task
    /// could be made.
    bool StartTask();

    /// Sets the service stopping and waits at most 6000 ticks for its task to end. True when no
    /// task runs any more; false on time-out, and at once when called on the timer task itself
    /// (from a callback), which ends once the callback has returned. Blocking.
    bool Stop();

private:
    static void TimerTaskEntry(void* service, int argument);
    void Run();
    bool OnTimerTask() const;
    void WaitWhileRunning(const LTimerEvent* event);

    std::atomic<bool> m_stopping{false};
    std::atomic<LTask*> m_task{nullptr}; // Set and cleared under the SystemLock.
    uint32_t m_mask = 0;                 // The timer task's wake signal.
    LList m_pending;                     // Of LTimerEvent, by due tick.
    LTimerEvent* m_running = nullptr;
    uint32_t m_calls = 0;
    bool m_runningCancelled = false;
    LWaitList m_waiters;
};

/// The program's one timer service, made on first use and never destroyed, so that events of
/// other globals can still cancel on it at process exit.
LTimerService& GetTimerService();
