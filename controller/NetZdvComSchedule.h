#pragma once

// When the discovery handler asks the controllers on the network to announce themselves. The
// receiver takes a step whenever the step's tick is due; each step may send one request:
//
//     phase   wait before the step       steps   requests sent
//     quick   20 + random(10) ticks      5       sub-type 3 each
//     slow    100 + random(50) ticks     5       sub-type 2 for the first 3, then none
//     idle    2000 + random(1000) ticks  ...     none
//
// The phases come from two pairs of counters: requests sent (`quickRequests` up to 5,
// `slowRequests` up to 3) and rounds taken (`quickRounds` and `slowRounds`, up to 5 each); a
// phase lasts while either of its counters is short. A started handler has sent no quick
// request yet but counts its quick rounds as taken, so it goes through five quick steps, five
// slow ones (the last two silent) and then idles. A request heard from another station opens
// the rounds of its phase again: a quick one (sub-type 3) brings back five 20-tick steps, a
// slow one (sub-type 2) five 100-tick steps, without sending anything more.
//
// The schedule is plain data of the receiver task: only that task changes it once the handler
// is started (Start restarts it before the task runs).

#include <cstdint>

class NetZdvComSchedule {
public:
    /// A random source: a value in 0 to n - 1 (RandomBelow).
    using RandomBelowFn = int32_t (*)(int32_t n);

    /// Steps of each phase and the requests the first two send.
    static constexpr int32_t kQuickSteps = 5;
    static constexpr int32_t kSlowRequests = 3;
    static constexpr int32_t kSlowSteps = 5;
    /// The base wait of each phase (ticks); half of it more comes at random.
    static constexpr int32_t kQuickWait = 20;
    static constexpr int32_t kSlowWait = 100;
    static constexpr int32_t kIdleWait = 2000;

    /// A start with reset: the quick requests are sent again (when they had all gone out) and
    /// the next step is scheduled afresh.
    void Restart() noexcept;

    /// Ticks from `now` until the next step; schedules it (base wait of the phase plus
    /// `random` (base / 2)) when none is scheduled. 0 or less: the step is due.
    [[nodiscard]] int32_t NextDelay(int32_t now, RandomBelowFn random) noexcept;

    /// Takes one step: returns the sub-type of the request it sends (3 quick, 2 slow) or 0 for
    /// none, counts it, and leaves the next step to be scheduled.
    [[nodiscard]] uint32_t Step() noexcept;

    /// Another station asked for announcements with a request of `subType` (2 or 3): the rounds
    /// of that phase begin again when they were over. Other sub-types change nothing.
    void OnRequestHeard(uint32_t subType) noexcept;

private:
    // The tick of the next step, while one is scheduled (a separate flag, so that a step due
    // at tick 0 is not taken for none).
    int32_t m_nextRequestTick = 0;
    bool m_scheduled = false;
    int32_t m_quickRequests = kQuickSteps;
    int32_t m_quickRounds = kQuickSteps;
    int32_t m_slowRequests = 0;
    int32_t m_slowRounds = 0;
};
