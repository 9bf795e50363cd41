#include "controller/NetZdvComSchedule.h"

#include "system/tasks/SysTime.h"
#include "tests/controller/ControllerFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

int32_t MostRandom(int32_t n) {
    return n - 1;
}

// What the receiver does with the schedule: wait for the step, take it; each step is recorded
// as the wait before it and the request it sent (0 for none).
struct Taken {
    std::vector<int32_t> waits;
    std::vector<uint32_t> requests;
};

Taken TakeSteps(NetZdvComSchedule& schedule, int32_t& now, int count,
                NetZdvComSchedule::RandomBelowFn random) {
    Taken taken;
    for (int i = 0; i < count; ++i) {
        const int32_t wait = schedule.NextDelay(now, random);
        // Asking again before the step is due changes nothing.
        EXPECT_EQ(schedule.NextDelay(TickAdd(now, 1), random), wait - 1);
        now = TickAdd(now, wait);
        EXPECT_EQ(schedule.NextDelay(now, random), 0);
        taken.waits.push_back(wait);
        taken.requests.push_back(schedule.Step());
    }
    return taken;
}

std::vector<int32_t> Repeat(std::vector<int32_t> a, int32_t value, int count) {
    a.insert(a.end(), static_cast<size_t>(count), value);
    return a;
}

std::vector<uint32_t> Repeat(std::vector<uint32_t> a, uint32_t value, int count) {
    a.insert(a.end(), static_cast<size_t>(count), value);
    return a;
}

// A started handler sends five quick requests 20 ticks apart, three slow ones 100 ticks apart,
// then takes two more silent 100-tick steps before it idles at 2000 ticks.
TEST(NetZdvComScheduleTest, AStartGoesThroughTheQuickAndSlowPhasesToIdle) {
    NetZdvComSchedule schedule;
    schedule.Restart();
    int32_t now = 1000;
    const Taken taken = TakeSteps(schedule, now, 13, &NoRandom);
    EXPECT_EQ(taken.waits, Repeat(Repeat(Repeat({}, 20, 5), 100, 5), 2000, 3));
    EXPECT_EQ(taken.requests, Repeat(Repeat(Repeat({}, 3u, 5), 2u, 3), 0u, 5));
    EXPECT_EQ(now, 1000 + 5 * 20 + 5 * 100 + 3 * 2000);
}

TEST(NetZdvComScheduleTest, RandomAddsUpToHalfTheBaseWait) {
    NetZdvComSchedule schedule;
    schedule.Restart();
    int32_t now = 0;
    const Taken taken = TakeSteps(schedule, now, 11, &MostRandom);
    EXPECT_EQ(taken.waits, Repeat(Repeat(Repeat({}, 29, 5), 149, 5), 2999, 1));
}

// Heard requests of other stations reopen the rounds of their phase once they are over, without
// more requests going out; while the rounds still run they change nothing. A started handler
// counts its quick rounds as over, so a quick request heard while its quick requests go out
// stretches the 20-tick steps over the first slow requests.
TEST(NetZdvComScheduleTest, HeardRequestsReopenTheirRoundsSilently) {
    struct Row {
        const char* name;
        int stepsBefore; // Steps taken after the start before the request is heard.
        uint32_t heard;
        std::vector<int32_t> waits;
        std::vector<uint32_t> requests;
    };
    const Row rows[] = {
        {"quick request while idle: five silent 20-tick steps", 10, 3,
         Repeat(Repeat({}, 20, 5), 2000, 1), Repeat({}, 0u, 6)},
        {"slow request while idle: five silent 100-tick steps", 10, 2,
         Repeat(Repeat({}, 100, 5), 2000, 1), Repeat({}, 0u, 6)},
        {"slow request during the quick phase: no change", 2, 2,
         Repeat(Repeat(Repeat({}, 20, 3), 100, 5), 2000, 1),
         Repeat(Repeat(Repeat({}, 3u, 3), 2u, 3), 0u, 3)},
        {"quick request during the quick phase: its rounds begin again", 2, 3,
         Repeat(Repeat({}, 20, 5), 100, 4), Repeat(Repeat(Repeat({}, 3u, 3), 2u, 3), 0u, 3)},
        {"slow request during the slow phase: no change", 6, 2, Repeat(Repeat({}, 100, 4), 2000, 1),
         Repeat(Repeat({}, 2u, 2), 0u, 3)},
        {"an announcement or leave changes nothing", 10, 0, Repeat({}, 2000, 2), Repeat({}, 0u, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NetZdvComSchedule schedule;
        schedule.Restart();
        int32_t now = 500;
        static_cast<void>(TakeSteps(schedule, now, row.stepsBefore, &NoRandom));
        schedule.OnRequestHeard(row.heard);
        const Taken taken = TakeSteps(schedule, now, static_cast<int>(row.waits.size()), &NoRandom);
        EXPECT_EQ(taken.waits, row.waits);
        EXPECT_EQ(taken.requests, row.requests);
    }
}

// Only a start with reset sends the quick requests; a schedule left as built goes straight to
// the slow phase, and a second reset after the quick requests went out sends them again.
TEST(NetZdvComScheduleTest, ResetSendsTheQuickRequests) {
    NetZdvComSchedule plain;
    int32_t now = 0;
    Taken taken = TakeSteps(plain, now, 6, &NoRandom);
    EXPECT_EQ(taken.waits, Repeat(Repeat({}, 100, 5), 2000, 1));
    EXPECT_EQ(taken.requests, Repeat(Repeat({}, 2u, 3), 0u, 3));

    NetZdvComSchedule twice;
    twice.Restart();
    static_cast<void>(TakeSteps(twice, now, 2, &NoRandom));
    twice.Restart(); // Quick requests are still going out: nothing changes.
    taken = TakeSteps(twice, now, 4, &NoRandom);
    EXPECT_EQ(taken.requests, (std::vector<uint32_t>{3, 3, 3, 2}));
    twice.Restart();
    taken = TakeSteps(twice, now, 5, &NoRandom);
    EXPECT_EQ(taken.requests, Repeat({}, 3u, 5));
}

// A step due exactly at tick 0 is a step like any other.
TEST(NetZdvComScheduleTest, AStepDueAtTickZeroIsKept) {
    NetZdvComSchedule schedule;
    schedule.Restart();
    EXPECT_EQ(schedule.NextDelay(-20, &NoRandom), 20);
    EXPECT_EQ(schedule.NextDelay(-10, &NoRandom), 10);
    EXPECT_EQ(schedule.NextDelay(0, &NoRandom), 0);
}

} // namespace
