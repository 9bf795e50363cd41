/*
 * Hands an event's start and destruction to the global timer service, turning the relative delay
 * into an absolute due tick.
 */
#include "system/tasks/LTimerEvent.h"

#include "system/tasks/LMutex.h"
#include "system/tasks/LTimerService.h"
#include "system/tasks/SysTime.h"

LTimerEvent::~LTimerEvent() {
    bool started;
    {
        SystemLockGuard lock;
        started = m_callback != nullptr;
    }
    // Also true for a fired event, whose callback may still be running.
    if (started) {
        GetTimerService().Cancel(this);
    }
    SystemLockGuard lock;
    Remove();
}

bool LTimerEvent::Start(int delay, LTimerCallbackInterface* callback, bool runNow) {
    return GetTimerService().Schedule(this, TickAdd(GetSysTicks(), delay), callback, runNow);
}
