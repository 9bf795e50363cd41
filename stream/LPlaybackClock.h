#pragma once

// The time of a show while it plays or records: a base time that held at a reference tick, and a
// rate at which it runs on from there. The Super Preview plays with it (rate 0 pauses), and the
// stream recorder stamps images that arrive without time words from it.
//
// Ticks are the low 32 bits of the microsecond clock (GetSysTimeUsNoResync); two ticks are
// compared by their signed 32-bit difference, so a clock reads right for about 35 minutes either
// side of its reference.
//
// Invariants:
// - A base time below 0 means "no time": TimeAt gives it back unchanged and Advance does nothing.
// - The rate is 16.16 fixed point: 0x10000 runs at real time, 0 stands still, a negative rate
//   runs backwards.

#include <cstdint>

struct LPlaybackClock {
    /// Real time in the 16.16 rate.
    static constexpr int32_t kRealTime = 0x10000;

    /// No time: base -1, rate 0, reference tick 0 (also the state after construction).
    void Reset() noexcept { *this = LPlaybackClock{}; }

    /// The clock reads `base` at tick `reference` and runs on at `rate`.
    void Set(int64_t base, int32_t rate, int32_t reference) noexcept {
        baseTime = base;
        this->rate = rate;
        referenceTick = reference;
    }

    /// The time at `tick`: the base time when it is below 0 or the tick is the reference, else
    /// base + rate x (tick - reference) / 65,536, the tick difference taken as a signed 32-bit
    /// value and the quotient truncated toward zero; a time beyond the 64-bit range stops at
    /// its largest value.
    [[nodiscard]] int64_t TimeAt(int32_t tick) const noexcept;

    /// Moves the base to the time at `tick` and makes `tick` the reference; nothing when the base
    /// time is below 0 or the tick is the reference already.
    void Advance(int32_t tick) noexcept;

    /// Microseconds; below 0: no time.
    int64_t baseTime = -1;
    /// 16.16 fixed point.
    int32_t rate = 0;
    /// The tick at which the base time held.
    int32_t referenceTick = 0;
};
