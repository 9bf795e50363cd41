#pragma once

// The time the conversion engine runs on: the tick clock (1/100 s) and one-shot timers. The
// program's clock is the system's (GetSysTicks and the timer service); tests give the engine a
// clock they move by hand, so that time limits, time-outs and the watchdog act without waiting.
//
// Users: the per-picture job's watchdog (a timer), the path optimiser's time budget and the Send
// Task's error window (the ticks).

#include "system/tasks/LTimerEvent.h"

#include <cstdint>

class LCvtClockInterface {
public:
    /// The tick clock: a 32-bit count of 1/100 s that wraps; compare values with TickDiff.
    [[nodiscard]] virtual int32_t GetTicks() = 0;

    /// Calls `callback->OnTimer()` once, `delay` ticks from now (at once, on this thread, when
    /// `delay` is 0 or less), unless `event` is cancelled first. `event` is the caller's, idle or
    /// pending; starting it again moves it. False when the timer cannot be started.
    virtual bool StartTimer(LTimerEvent& event, int32_t delay,
                            LTimerCallbackInterface* callback) = 0;

    /// Makes `event` idle. When its callback runs right now on another thread, waits until it
    /// has returned, so that afterwards the callback neither runs nor will run. Blocking: releases
    /// the SystemLock while it waits.
    virtual void CancelTimer(LTimerEvent& event) = 0;

protected:
    ~LCvtClockInterface() = default;
};

/// The program's clock: GetSysTicks, and timers of the program's timer service (LTimerEvent::Start
/// with run-now set; cancelled through the service). Lives for the whole process.
[[nodiscard]] LCvtClockInterface& GetProgramCvtClock() noexcept;
