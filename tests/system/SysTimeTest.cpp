// The clocks run here on a millisecond counter that only the tests move. It is installed before
// the clock's first reading in the process and starts just below the 32-bit wrap.

#include "system/tasks/SysTime.h"

#include "platform/win/LastError.h"
#include "platform/win/Time.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTimerService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constinit std::atomic<uint32_t> g_counter{0xFFFFFE00u};

DWORD ManualCounter() {
    return g_counter.load(std::memory_order_relaxed);
}

constexpr uint32_t kMsPerDay = 86400000u;

class SysTimeTest : public testing::Test {
protected:
    static void SetUpTestSuite() { SetMillisecondCounter(ManualCounter); }

    static void Advance(uint32_t milliseconds) {
        g_counter.fetch_add(milliseconds, std::memory_order_relaxed);
    }

    // Moves the clock forward until the tick count is `target`, in steps of 30 days, each
    // followed by a resync reading (as the hourly resync task would make), so that the counter
    // difference never reaches 2^32 ms.
    static void AdvanceTicksTo(int target) {
        for (;;) {
            const int remaining = TickDiff(target, GetSysTicks());
            if (remaining <= 0) {
                return;
            }
            const uint32_t step = remaining < static_cast<int>(30 * kMsPerDay / 10)
                                      ? static_cast<uint32_t>(remaining) * 10
                                      : 30 * kMsPerDay;
            Advance(step);
            static_cast<void>(GetSysTimeUs(true));
        }
    }
};

// First in the program: the clock starts at 0 and counts across the counter's wrap.
TEST_F(SysTimeTest, StartsAtZeroAndCountsAcrossTheCounterWrap) {
    EXPECT_EQ(GetSysTimeUs(false), 0u);
    EXPECT_EQ(GetSysTicks(), 0);
    Advance(1000); // the counter wraps on the way
    EXPECT_EQ(GetSysTimeUs(false), 1000000u);
    EXPECT_EQ(GetSysTicks(), 100);
    uint64_t ticks = 0;
    EXPECT_EQ(GetSysTicks64(&ticks), 100);
    EXPECT_EQ(ticks, 100u);
    EXPECT_EQ(GetSysTicks64(nullptr), 100);
    EXPECT_EQ(GetSysTimeUsNoResync(), 1000000u);
}

// A resync reading moves the base, so the clock stays right after the counter has run on for
// more than 2^32 ms from the old base.
TEST_F(SysTimeTest, ResyncMovesTheBase) {
    const uint64_t start = GetSysTimeUs(false);
    Advance(11 * kMsPerDay);
    EXPECT_EQ(GetSysTimeUs(false), start + 11ull * kMsPerDay * 1000);
    EXPECT_EQ(GetSysTimeUs(true), start + 11ull * kMsPerDay * 1000);
    Advance(40 * kMsPerDay); // 51 days past the old base
    EXPECT_EQ(GetSysTimeUs(false), start + 51ull * kMsPerDay * 1000);
}

// Readers never see a base reading and base microseconds that do not belong together: the
// clock never goes back while resync readings move the base.
TEST_F(SysTimeTest, ReadersRacingResyncSeeAMonotonicClock) {
    constexpr int kReaders = 3;
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    // Completed reads per reader. The writer lets every reader finish a read after each resync,
    // so no read spans more than one step of the counter: a reader descheduled while the counter
    // ran on by 49.7 days (its 32-bit wrap) would see a wrapped difference, which the real clock,
    // resynced hourly, never meets.
    std::atomic<int> reads[kReaders] = {};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            uint64_t previous = 0;
            while (!stop) {
                const uint64_t now = GetSysTimeUs(false);
                if (now < previous) {
                    ++backwards;
                }
                previous = now;
                reads[r].fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        Advance(6 * kMsPerDay);
        static_cast<void>(GetSysTimeUs(true));
        for (auto& count : reads) {
            const int seen = count.load();
            while (count.load() < seen + 2) {
                std::this_thread::yield();
            }
        }
    }
    stop = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(backwards.load(), 0);
}

TEST_F(SysTimeTest, TickArithmeticAcrossTheWrap) {
    struct Row {
        int32_t a;
        int32_t b;
        int32_t difference;
    };
    const Row rows[] = {
        {5, 3, 2},
        {3, 5, -2},
        {INT_MIN, INT_MAX, 1},
        {INT_MAX, INT_MIN, -1},
        {0, -1, 1},
        {INT_MIN + 10, INT_MAX - 10, 21},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " - " << row.b);
        EXPECT_EQ(TickDiff(row.a, row.b), row.difference);
        EXPECT_EQ(TickAdd(row.b, row.difference), row.a);
    }
}

TEST_F(SysTimeTest, PackedDatesAndTimes) {
    struct Row {
        int year, month, day, hour, minute, second;
        int date;
        int time;
    };
    const Row rows[] = {
        {2023, 12, 31, 23, 59, 59, 17311, 43199},
        {1990, 1, 1, 0, 0, 0, 33, 0},
        {2024, 5, 17, 0, 0, 1, (34 << 9) | (5 << 5) | 17, 0},
        {2117, 12, 31, 12, 0, 0, 65439, 21600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.year);
        EXPECT_EQ(PackDate(row.year, row.month, row.day), row.date);
        EXPECT_EQ(PackTime(row.hour, row.minute, row.second), row.time);
    }
    // Today, as the local calendar says (read twice in case the day turns meanwhile).
    SYSTEMTIME before;
    SYSTEMTIME after;
    int packed;
    do {
        GetLocalTime(&before);
        packed = GetPackedDate();
        GetLocalTime(&after);
    } while (before.wDay != after.wDay);
    EXPECT_EQ(packed, PackDate(before.wYear, before.wMonth, before.wDay));
    const int time = GetPackedTime();
    EXPECT_GE(time, 0);
    EXPECT_LE(time, 43199);
}

// A sleep or beep of no time does nothing: no beep reaches the speaker layer (which records its
// failure in the last error: there is no speaker), and after a sleep of no time the caller holds
// the SystemLock at its depth, the last error as it was.
TEST_F(SysTimeTest, SleepsAndBeepsOfNothingDoNothing) {
    constexpr DWORD kUntouched = 0x1234;
    for (const int ticks : {0, -1, INT_MIN}) {
        SCOPED_TRACE(ticks);
        SetLastError(kUntouched);
        SysBeep(ticks);
        EXPECT_EQ(GetLastError(), kUntouched) << "no beep";
    }
    SysBeep(1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED) << "a beep of a tick reaches the layer";

    ASSERT_EQ(SystemLock.Enter(), 1);
    ASSERT_EQ(SystemLock.Enter(), 2);
    SetLastError(kUntouched);
    SysSleep(0);
    SysSleep(-1);
    SysSleepMs(0);
    SysSleepMs(-5);
    EXPECT_EQ(GetLastError(), kUntouched);
    EXPECT_EQ(SystemLock.Leave(), 1) << "the lock is still held twice";
    EXPECT_EQ(SystemLock.Leave(), 0);
}

class Recording : public LTimerCallbackInterface {
public:
    Recording(std::vector<int>& order, std::mutex& mutex, std::condition_variable& changed, int id)
        : m_order(order), m_mutex(mutex), m_changed(changed), m_id(id) {}
    void OnTimer() override {
        std::lock_guard lock(m_mutex);
        m_order.push_back(m_id);
        m_changed.notify_all();
    }

private:
    std::vector<int>& m_order;
    std::mutex& m_mutex;
    std::condition_variable& m_changed;
    int m_id;
};

// With the tick clock just below the largest int, events before and after the wrap of the tick
// value fire in due order.
TEST_F(SysTimeTest, TimerOrderAcrossTheTickWrap) {
    AdvanceTicksTo(INT_MAX - 100);
    const int now = GetSysTicks();
    ASSERT_GT(TickDiff(INT_MAX, now), 50);
    ASSERT_LT(TickDiff(INT_MAX, now), 150);
    std::vector<int> order;
    std::mutex mutex;
    std::condition_variable changed;
    Recording early(order, mutex, changed, 50), middle(order, mutex, changed, 150),
        late(order, mutex, changed, 250);
    LTimerService service;
    LTimerEvent a, b, c;
    // Due after the wrap (a negative tick), then later still, then before the wrap.
    ASSERT_TRUE(service.Schedule(&b, TickAdd(now, 150), &middle, false));
    ASSERT_TRUE(service.Schedule(&c, TickAdd(now, 250), &late, false));
    ASSERT_TRUE(service.Schedule(&a, TickAdd(now, 50), &early, false));
    Advance(3000);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{50, 150, 250}));
}

} // namespace
