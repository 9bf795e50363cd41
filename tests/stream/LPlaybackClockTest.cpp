/*
 * Checks how a clock turns 32-bit ticks into 64-bit times: Set fixes a base time, a rate and a
 * reference tick, TimeAt extrapolates from them, and Advance moves base and reference forward
 * together.
 */
#include "stream/LPlaybackClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The rate is 16.16 fixed point, 0x10000 being one time unit per tick: expected is base + (tick -
// reference) * rate / 65536, except that a base of -1 means no time and stays -1.
struct ClockCase {
    const char* name;
    int64_t base;
    int32_t rate;
    int32_t reference;
    int32_t tick;
    int64_t expected;
};

TEST(LPlaybackClockTest, TimeAtTicks) {
    const ClockCase rows[] = {
        {"half speed", 1'000'000, 0x8000, 0, 1'000'000, 1'500'000},
        {"paused", 1'000'000, 0, 0, 1'000'000, 1'000'000},
        {"real time", 5'000, 0x10000, 100, 350, 5'250},
        {"at the reference", 7, 0x10000, 42, 42, 7},
        {"backwards", 1'000'000, -0x10000, 0, 250, 999'750},
        {"truncated toward zero", 0, 1, 0, -65'535, 0},
        {"before the reference", 1'000'000, 0x10000, 1'000, 0, 999'000},
        // Ticks wrap: the difference is taken in 32 bits.
        {"across the tick wrap", 1'000'000, 0x10000, INT32_MAX - 99, INT32_MIN + 100, 1'000'200},
        {"no time stays no time", -1, 0x10000, 0, 500, -1},
        {"reference just below the wrap", 5'000, 0x10000, static_cast<int32_t>(0xFFFFFF00u), 0x100,
         5'512},
        {"a step back truncated toward zero", 1'000, 0x8000, 3, 0, 999},
    };
    for (const ClockCase& row : rows) {
        SCOPED_TRACE(row.name);
        LPlaybackClock clock;
        clock.Set(row.base, row.rate, row.reference);
        EXPECT_EQ(clock.TimeAt(row.tick), row.expected);
    }
}

TEST(LPlaybackClockTest, AdvanceMovesTheBaseAndResetForgetsIt) {
    LPlaybackClock clock;
    EXPECT_EQ(clock.TimeAt(123), -1);
    clock.Advance(123); // no time: nothing moves
    EXPECT_EQ(clock.referenceTick, 0);

    // Double speed over 50 ticks adds 100; from the new base, 10 more ticks add 20.
    clock.Set(1'000, 0x20000, 10);
    clock.Advance(60);
    EXPECT_EQ(clock.baseTime, 1'100);
    EXPECT_EQ(clock.referenceTick, 60);
    EXPECT_EQ(clock.TimeAt(70), 1'120);

    // The product 2,000,000 * 0x8000 is about 6.5e10, so it must be formed in 64 bits.
    clock.Set(1'000'000, 0x8000, 0);
    clock.Advance(2'000'000);
    EXPECT_EQ(clock.baseTime, 2'000'000);
    EXPECT_EQ(clock.referenceTick, 2'000'000);

    clock.Reset();
    EXPECT_EQ(clock.baseTime, -1);
    EXPECT_EQ(clock.rate, 0);
    EXPECT_EQ(clock.referenceTick, 0);
}

} // namespace
