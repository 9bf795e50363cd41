/*
 * Fixes an end point in ticks once and measures later waits against it, so that a run of waits
 * shares one budget.
 */
#include "controller/LZdvDeadline.h"

#include "system/tasks/SysTime.h"

#include <algorithm>

LZdvDeadline LZdvDeadline::In(int32_t ticks) noexcept {
    LZdvDeadline deadline;
    deadline.m_set = true;
    deadline.m_tick = TickAdd(GetSysTicks(), std::max(ticks, 0));
    return deadline;
}

bool LZdvDeadline::Passed() const noexcept {
    return m_set && TickDiff(m_tick, GetSysTicks()) <= 0;
}

int32_t LZdvDeadline::Cap(int32_t ticks) const noexcept {
    if (!m_set) {
        return ticks;
    }
    // With 300 ticks left, 1000 gives 300 and 200 stays 200. The inner max keeps the upper bound
    // from falling below 0, which std::clamp requires.
    return std::clamp(TickDiff(m_tick, GetSysTicks()), 0, std::max(ticks, 0));
}
