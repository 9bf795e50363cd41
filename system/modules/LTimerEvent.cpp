/*
 * Schedules through the timer service, at the current tick count plus the delay, and withdraws on
 * destruction.
 */
#include "system/defines/LTimerEvent.h"

#include "system/defines/LMutex.h"
#include "system/defines/LTimerService.h"
#include "system/defines/SysTime.h"

LTimerEvent::~LTimerEvent() {
    bool started;
    {
        SystemLockGuard lock;
        started = m_callback != nullptr;
    }
    // Cancel runs after the guard above has gone out of scope; only the flag is carried over.
    if (started) {
        GetTimerService().Cancel(this);
    }
    SystemLockGuard lock;
    Remove();
}

bool LTimerEvent::Start(int delay, LTimerCallbackInterface* callback, bool runNow) {
    return GetTimerService().Schedule(this, TickAdd(GetSysTicks(), delay), callback, runNow);
}
