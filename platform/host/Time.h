#pragma once

// Host time: ticks of 1/4800 s, validity intervals, and the frame rate of the scene.

#include "platform/host/HostTypes.h"

#include <climits>

#pragma GCC visibility push(default)

/// A time of the scene in ticks.
using TimeValue = int32_t;

inline constexpr TimeValue TIME_TICKSPERSEC = 4800;
inline constexpr TimeValue TIME_NegInfinity = INT32_MIN;
inline constexpr TimeValue TIME_PosInfinity = INT32_MAX;

/// A closed interval of times [start, end]. An interval whose start lies after its end is empty
/// and contains no time; intersecting anything with it stays empty.
class Interval {
public:
    /// The empty interval.
    constexpr Interval() = default;
    constexpr Interval(TimeValue s, TimeValue e) : start(s), end(e) {}

    constexpr TimeValue Start() const { return start; }
    constexpr TimeValue End() const { return end; }
    constexpr void Set(TimeValue s, TimeValue e) {
        start = s;
        end = e;
    }
    /// The interval of the one time t.
    constexpr void SetInstant(TimeValue t) { start = end = t; }
    constexpr bool Empty() const { return start > end; }
    constexpr bool InInterval(TimeValue t) const { return start <= t && t <= end; }

    /// Intersection.
    constexpr Interval& operator&=(const Interval& other) {
        start = start > other.start ? start : other.start;
        end = end < other.end ? end : other.end;
        return *this;
    }
    constexpr Interval operator&(const Interval& other) const {
        Interval result = *this;
        return result &= other;
    }
    constexpr bool operator==(const Interval& other) const {
        return (Empty() && other.Empty()) || (start == other.start && end == other.end);
    }

private:
    TimeValue start = TIME_PosInfinity;
    TimeValue end = TIME_NegInfinity;
};

/// All time.
inline constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
/// No time.
inline constexpr Interval NEVER;

/// Frames per second of the scene (30 until the host sets another rate).
int GetFrameRate();

/// Ticks per frame: 4800 divided by the frame rate, truncated (160 at 30 frames per second).
int GetTicksPerFrame();

/// The host sets the scene's frame rate: false, and no change, unless 1 <= rate <= 4800.
bool SetFrameRate(int rate);

#pragma GCC visibility pop
