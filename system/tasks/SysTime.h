#pragma once

// The clocks of the base library: a 64-bit microsecond clock, the tick clock (1/100 s) that is
// the time base of every wait, time-out and interval of the program, sleeping, the beep and the
// packed local date and time of file headers.
//
// The microsecond clock counts from its first reading (0) on, from the platform's 32-bit
// millisecond counter: reading = base microseconds + (counter - base counter) x 1000, where the
// difference is taken modulo 2^32, so a wrap of the counter does no harm while the difference
// stays below 2^32 ms (about 49.7 days). The task "GetSysTimeUs() resync" moves the base forward
// once the difference exceeds ten days, checking every hour. The clock lies below the tasks and
// makes no task itself: its first reading calls the start hook, through which the task system
// (LTask.cpp) starts the resynchronisation task.
//
// Tick values are 32-bit and wrap; two of them are compared by their signed difference
// (TickDiff), never directly.

#include <cstdint>

/// a - b for two tick values: the signed 32-bit difference, correct across the wrap.
constexpr int32_t TickDiff(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

/// The tick value `ticks` after `base`, wrapping.
constexpr int32_t TickAdd(int32_t base, int32_t ticks) {
    return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(ticks));
}

/// Microseconds since the first reading of the clock (which returns 0 and runs the start hook,
/// which starts the resynchronisation task). With `resync` set and the counter more than ten
/// days past the base, the base moves to this reading. Resolution 1 ms; never wraps in practice.
uint64_t GetSysTimeUs(bool resync);

/// The low 32 bits of GetSysTimeUs without resync: wraps every 2^32 µs (about 71.6 minutes),
/// for short intervals.
uint32_t GetSysTimeUsNoResync();

/// The tick clock: GetSysTimeUs / 10000, truncated to 32 bits.
int GetSysTicks();

/// Stores the same tick count as a 64-bit value in `ticks` (when not null) and returns its low
/// 32 bits.
int GetSysTicks64(uint64_t* ticks);

/// Sleeps `milliseconds` (nothing for 0 or less). Blocking: releases the SystemLock completely
/// while it sleeps and takes it back to the caller's depth.
void SysSleepMs(int milliseconds);

/// Sleeps `ticks` x 10 ms (nothing for 0 or less); a value above 214748364 is taken as
/// milliseconds, so that the multiplication cannot overflow. Blocking, as SysSleepMs.
void SysSleep(int ticks);

/// Beeps at 1970 Hz for `ticks` x 10 ms (nothing for 0 or less). Blocks for that time without
/// releasing the SystemLock.
void SysBeep(int ticks);

/// (year - 1990) << 9 | month << 5 | day: bits 9-15 the year since 1990, 5-8 the month, 0-4 the
/// day. Fits 16 bits until 2117.
constexpr int PackDate(int year, int month, int day) {
    return ((year - 1990) << 9) | (month << 5) | day;
}

/// The time of day in two-second units: (hour x 3600 + minute x 60 + second) / 2 (0 to 43199).
constexpr int PackTime(int hour, int minute, int second) {
    return (hour * 3600 + minute * 60 + second) / 2;
}

/// Today's local date, packed (PackDate).
int GetPackedDate();

/// The local time of day, packed (PackTime).
int GetPackedTime();

/// A function the clock calls once it has started.
using SysTimeStartHook = void (*)();

/// Sets the start hook: the first reading of the clock calls it once, under the SystemLock,
/// after the clock has started; set when the clock has started already, it is called at once.
/// The task system sets it as the program loads, to start the resynchronisation task
/// (StopSysTimeResync in LTask.h); a program without the task system runs no resynchronisation.
void SetSysTimeStartHook(SysTimeStartHook hook);
