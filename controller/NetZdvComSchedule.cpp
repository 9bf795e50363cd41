/*
 * Decides when the next request is due and which sub-type it carries. NextDelay fixes a due tick
 * once and then counts down to it; Step moves the counters and drops that tick, so that the
 * following NextDelay draws a new wait. Restart and OnRequestHeard reopen counters that have run
 * out.
 */
#include "controller/NetZdvComSchedule.h"

#include "controller/NetZdvComDatagram.h"
#include "system/tasks/SysTime.h"

void NetZdvComSchedule::Restart() noexcept {
    if (m_quickRequests > kQuickSteps - 1) {
        m_quickRequests = 0;
        m_scheduled = false;
    }
}

int32_t NetZdvComSchedule::NextDelay(int32_t now, RandomBelowFn random) noexcept {
    if (!m_scheduled) {
        int32_t base = kIdleWait;
        if (m_quickRequests < kQuickSteps || m_quickRounds < kQuickSteps) {
            base = kQuickWait;
        } else if (m_slowRequests < kSlowRequests || m_slowRounds < kSlowSteps) {
            base = kSlowWait;
        }
        const int32_t extra = random != nullptr ? random(base / 2) : 0;
        // At tick 1000 in the quick phase this gives a tick from 1020 to 1029.
        m_nextRequestTick = TickAdd(now, base + extra);
        m_scheduled = true;
    }
    return TickDiff(m_nextRequestTick, now);
}

uint32_t NetZdvComSchedule::Step() noexcept {
    uint32_t request = 0;
    if (m_quickRequests < kQuickSteps) {
        request = NetZdvComMessage::kQuickRequest;
        ++m_quickRequests;
    } else if (m_slowRequests < kSlowRequests) {
        request = NetZdvComMessage::kRequest;
        ++m_slowRequests;
    }
    if (m_quickRounds < kQuickSteps) {
        ++m_quickRounds;
    } else if (m_slowRounds < kSlowSteps && request != NetZdvComMessage::kQuickRequest) {
        ++m_slowRounds;
    }
    m_scheduled = false;
    return request;
}

void NetZdvComSchedule::OnRequestHeard(uint32_t subType) noexcept {
    if (subType == NetZdvComMessage::kRequest && m_slowRounds > kSlowSteps - 1) {
        m_slowRounds = 0;
        // Drops a pending idle step, which may be almost 3000 ticks away.
        m_scheduled = false;
    } else if (subType == NetZdvComMessage::kQuickRequest && m_quickRounds > kQuickSteps - 1) {
        m_quickRounds = 0;
        m_scheduled = false;
    }
}
