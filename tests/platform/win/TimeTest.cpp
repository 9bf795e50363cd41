/*
 * Checks the millisecond counter, timer periods, calendar conversion, time zones and Beep against
 * fixed expectations. Tests that depend on process-wide state, the counter function or the TZ
 * variable, replace it and put the former one back, so later tests are not affected. Where the
 * real clock is read, only relations and ranges are checked.
 */
#include "platform/win/Time.h"

#include "platform/win/Beep.h"
#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <time.h>

namespace {

// Global because the replacement counter is a plain function without parameters and has no other
// way to get its reading.
DWORD g_fakeReading = 0;
DWORD FakeCounter() {
    return g_fakeReading;
}

TEST(TimeTest, MillisecondCounterCanBeReplaced) {
    // Sixteen below the wrap: adding 0x20 gives 0x100000010, of which 32 bits keep 0x10.
    g_fakeReading = 0xFFFFFFF0u;
    const MillisecondCounter previous = SetMillisecondCounter(FakeCounter);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    g_fakeReading += 0x20; // wraps
    EXPECT_EQ(timeGetTime(), 0x10u);
    // Puts the former counter back and shows that the call returns the one it replaces.
    EXPECT_EQ(SetMillisecondCounter(previous), FakeCounter);
    // The monotonic counter never goes back (modulo the wrap).
    const DWORD first = timeGetTime();
    const DWORD second = timeGetTime();
    // The signed view of the difference survives a wrap: 0xFFFFFFFF followed by 1 gives -2, and
    // equal readings give 0. A counter that went back would give 1 or more.
    EXPECT_LT(static_cast<int32_t>(first - second), 1);
}

TEST(TimeTest, TimerPeriods) {
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST(TimeTest, SystemTimeToFileTime) {
    struct Row {
        SYSTEMTIME time;
        bool ok;
        // Units of 100 nanoseconds since the start of 1601. The Unix epoch lies 11,644,473,600
        // seconds later, which times 10,000,000 gives the second row's value.
        uint64_t fileTime;
    };
    // The third field is the day of the week, which does not decide the result: 1 January 1601 was
    // a Monday, yet the row passes 0 and expects success.
    const Row rows[] = {
        // The start, the Unix epoch, the leap day of a year divisible by 400, the last instant.
        {{1601, 1, 0, 1, 0, 0, 0, 0}, true, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, true, 116444736000000000ull},
        {{2000, 2, 2, 29, 12, 30, 15, 250}, true, 125963010152500000ull},
        {{30827, 12, 0, 31, 23, 59, 59, 999}, true, 0x7FFF35F4F06C58F0ull},
        // Fields out of range.
        {{1600, 12, 0, 31, 0, 0, 0, 0}, false, 0},
        {{1900, 2, 0, 29, 0, 0, 0, 0}, false, 0},
        {{2001, 13, 0, 1, 0, 0, 0, 0}, false, 0},
        {{2001, 4, 0, 31, 0, 0, 0, 0}, false, 0},
        {{2001, 1, 0, 1, 24, 0, 0, 0}, false, 0},
        {{2001, 1, 0, 1, 0, 0, 60, 0}, false, 0},
        {{2001, 1, 0, 1, 0, 0, 0, 1000}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.time.wYear << "-" << row.time.wMonth << "-" << row.time.wDay);
        // Marker values: a refused time must leave the low half at 7.
        FILETIME out = {7, 7};
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SystemTimeToFileTime(&row.time, &out), row.ok ? TRUE : FALSE);
        if (row.ok) {
            // The two 32-bit halves are joined, high half first, into one number.
            EXPECT_EQ((static_cast<uint64_t>(out.dwHighDateTime) << 32) | out.dwLowDateTime,
                      row.fileTime);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            EXPECT_EQ(out.dwLowDateTime, 7u);
        }
    }
    FILETIME out = {};
    EXPECT_EQ(SystemTimeToFileTime(nullptr, &out), FALSE);
}

// Sets TZ for a scope and restores it afterwards.
class ScopedTimeZone {
public:
    // Changes the environment of the whole process, so scopes must end in the reverse of the order
    // they began.
    explicit ScopedTimeZone(const char* zone) {
        const char* previous = std::getenv("TZ");
        m_hadZone = previous != nullptr;
        if (m_hadZone) {
            // Copied before setenv, which may invalidate the pointer getenv returned.
            m_previous = previous;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadZone) {
            setenv("TZ", m_previous.c_str(), 1);
        } else {
            // A variable that was absent is removed, not set to empty, since those two can mean
            // different zones.
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_hadZone = false;
    std::string m_previous;
};

// Keeps the low byte of each character, which is enough for the ASCII names in the table. The text
// must end in a zero.
std::string Narrow(const WCHAR* text) {
    std::string result;
    for (; *text != 0; ++text) {
        result += static_cast<char>(*text);
    }
    return result;
}

TEST(TimeTest, TimeZoneInformationFromPosixRules) {
    // Follows the POSIX form Mmonth.week.day with the hour added: M3.5.0 becomes month 3, day 0
    // (Sunday), week 5 (the last) and, with no time given, hour 2. All zeros stand for a zone
    // without daylight saving time.
    struct Rule {
        WORD month;
        WORD dayOfWeek;
        WORD week;
        WORD hour;
    };
    struct Row {
        const char* zone;
        // Minutes to add to local time to get UTC, the same sign as in the TZ string: JST-9 gives
        // -540 and EST5 gives 300.
        LONG bias;
        // Added to the bias during daylight time, so EDT is 300 - 60 = 240 minutes behind UTC.
        LONG daylightBias;
        const char* standardName;
        const char* daylightName;
        Rule toDaylight;
        Rule toStandard;
    };
    const Row rows[] = {
        {"UTC0", 0, 0, "UTC", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"JST-9", -540, 0, "JST", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Last Sunday of March 02:00 standard time, last Sunday of October 03:00 summer time.
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, "CET", "CEST", {3, 0, 5, 2}, {10, 0, 5, 3}},
        // Second Sunday of March, first Sunday of November, both 02:00.
        {"EST5EDT,M3.2.0,M11.1.0", 300, -60, "EST", "EDT", {3, 0, 2, 2}, {11, 0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        ScopedTimeZone zone(row.zone);
        TIME_ZONE_INFORMATION info;
        const DWORD id = GetTimeZoneInformation(&info);
        EXPECT_EQ(info.Bias, row.bias);
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, row.daylightBias);
        EXPECT_EQ(Narrow(info.StandardName), row.standardName);
        EXPECT_EQ(Narrow(info.DaylightName), row.daylightName);
        // In these transition dates wDay holds the week of the month, not a day number.
        const Rule toDaylight = {info.DaylightDate.wMonth, info.DaylightDate.wDayOfWeek,
                                 info.DaylightDate.wDay, info.DaylightDate.wHour};
        const Rule toStandard = {info.StandardDate.wMonth, info.StandardDate.wDayOfWeek,
                                 info.StandardDate.wDay, info.StandardDate.wHour};
        EXPECT_EQ(toDaylight.month, row.toDaylight.month);
        EXPECT_EQ(toDaylight.dayOfWeek, row.toDaylight.dayOfWeek);
        EXPECT_EQ(toDaylight.week, row.toDaylight.week);
        EXPECT_EQ(toDaylight.hour, row.toDaylight.hour);
        EXPECT_EQ(toStandard.month, row.toStandard.month);
        EXPECT_EQ(toStandard.dayOfWeek, row.toStandard.dayOfWeek);
        EXPECT_EQ(toStandard.week, row.toStandard.week);
        EXPECT_EQ(toStandard.hour, row.toStandard.hour);
        // With daylight rules the answer depends on the date of the run, so either of the two is
        // accepted.
        if (row.daylightBias == 0) {
            EXPECT_EQ(id, TIME_ZONE_ID_UNKNOWN);
        } else {
            EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
        }
    }
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Local time is UTC shifted by the zone: in a zone nine hours ahead without daylight saving
// time, the local hour is the UTC hour plus nine.
TEST(TimeTest, LocalTimeFollowsTheZone) {
    // POSIX counts hours west of Greenwich as positive, so -9 is nine hours ahead.
    ScopedTimeZone zone("JST-9");
    SYSTEMTIME utc;
    SYSTEMTIME local;
    // Read both within one minute of each other (a minute may turn between the readings).
    do {
        GetSystemTime(&utc);
        GetLocalTime(&local);
    } while (utc.wMinute != local.wMinute);
    // The remainder handles the turn of the day: 20 UTC gives 29 % 24 = 5. Comparing minutes in
    // the loop works because the shift is in whole hours.
    EXPECT_EQ(local.wHour, (utc.wHour + 9) % 24);
    EXPECT_GE(utc.wYear, 2020);
    EXPECT_GE(utc.wMonth, 1);
    EXPECT_LE(utc.wMonth, 12);
    EXPECT_LE(utc.wDayOfWeek, 6);
    EXPECT_LE(utc.wMilliseconds, 999);
}

// 36 and 32768 lie just outside the range Beep takes, 37 to 32767. The third frequency is within
// it and gets the other error, so the range is judged first.
TEST(TimeTest, BeepFailsWithoutSpeaker) {
    struct Row {
        DWORD frequency;
        DWORD error;
    };
    const Row rows[] = {
        {36, ERROR_INVALID_PARAMETER},
        {32768, ERROR_INVALID_PARAMETER},
        {1970, ERROR_NOT_SUPPORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frequency);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Beep(row.frequency, 0), FALSE);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

} // namespace
