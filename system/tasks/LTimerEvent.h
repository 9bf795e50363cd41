#pragma once

// A timed event: an object embeds an LTimerEvent, implements LTimerCallbackInterface and starts
// the event with a delay in ticks; the timer service calls it back on its task "Timer", without
// the SystemLock.
//
// An event is idle (no callback), pending (in the service's list, callback set), running (its
// callback executes on the timer task), fired (out of the list, callback still set), and pending
// again when started again or idle after a cancel. Its fields and links are guarded by the
// SystemLock.

#include "system/base/LList.h"

class LTimerService;

/// The callback of a timed event.
class LTimerCallbackInterface {
public:
    /// Called on the timer task, without the SystemLock, when the event is due (or on the
    /// starting thread for a run-now start whose time has come).
    virtual void OnTimer() = 0;

protected:
    ~LTimerCallbackInterface() = default;
};

class LTimerEvent : public TSafeNode<LTimerEvent> {
public:
    /// An idle event.
    LTimerEvent() = default;
    LTimerEvent(const LTimerEvent&) = delete;
    LTimerEvent& operator=(const LTimerEvent&) = delete;

    /// Cancels the event on the global service when it has a callback (waiting, unless on the
    /// timer task itself, for a callback that runs right now), then leaves any list.
    virtual ~LTimerEvent();

    /// Schedules the event on the global service, due `delay` ticks from now
    /// (LTimerService::Schedule). Starting a pending event again moves it; it fires once.
    bool Start(int delay, LTimerCallbackInterface* callback, bool runNow);

private:
    friend class LTimerService;

    int m_due = 0;                                 // A GetSysTicks value.
    LTimerCallbackInterface* m_callback = nullptr; // Null exactly while idle.
};
