#include "stream/LPlaybackClock.h"

#include <cstdint>
#include <limits>

int64_t LPlaybackClock::TimeAt(int32_t tick) const noexcept {
    if (baseTime < 0 || tick == referenceTick) {
        return baseTime;
    }
    // The difference wraps like the ticks do; rate x difference stays within 2^62.
    const auto elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(tick) - static_cast<uint32_t>(referenceTick));
    // A base near the end of the range (a damaged file's time) stops there instead of wrapping.
    int64_t time = 0;
    if (__builtin_add_overflow(baseTime, int64_t{rate} * elapsed / 65536, &time)) {
        return std::numeric_limits<int64_t>::max();
    }
    return time;
}

void LPlaybackClock::Advance(int32_t tick) noexcept {
    if (baseTime < 0 || tick == referenceTick) {
        return;
    }
    baseTime = TimeAt(tick);
    referenceTick = tick;
}
