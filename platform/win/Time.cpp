/*
 * Turns the system's clocks and zone rules into Win32 calendar fields, file times, millisecond
 * counts and zone descriptions. Clock readers first look at two atomic function pointers and use
 * an installed source in place of the system's. UTC and local time share one path, from a single
 * clock reading through a conversion function to the field copy. The zone description samples a
 * year of local time, narrows each daylight change down to its second and expresses it as a yearly
 * rule.
 */
#include "platform/win/Time.h"

#include "platform/win/LastError.h"

#include <atomic>
#include <cstring>
#include <time.h>

namespace {

// Null selects the built-in source. Constant initialisation makes both pointers usable even from
// the constructors of other statics.
constinit std::atomic<MillisecondCounter> g_counter{nullptr};
constinit std::atomic<LocalTimeSource> g_localTime{nullptr};

constexpr time_t kSecondsPerDay = 86400;
constexpr time_t kSecondsPerHour = 3600;

void ToSystemTime(const struct tm& parts, long milliseconds, SYSTEMTIME* time) noexcept {
    // The C fields count years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(milliseconds);
}

// The current time broken down by `convert` (UTC or local); nothing for a null pointer.
void ReadCalendar(struct tm* (*convert)(const time_t*, struct tm*), SYSTEMTIME* time) noexcept {
    if (time == nullptr) {
        return;
    }
    // One reading supplies both seconds and milliseconds, so they cannot fall on different sides
    // of a second's end.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts;
    convert(&now.tv_sec, &parts);
    ToSystemTime(parts, now.tv_nsec / 1000000, time);
}

// Keeps at most 31 characters and ends the text with a zero; a null name gives an empty one. Going
// through unsigned char keeps a byte such as 0xE9 at 0x00E9 where char is signed, instead of
// 0xFFE9.
void CopyZoneName(const char* name, WCHAR (&out)[32]) noexcept {
    size_t i = 0;
    if (name != nullptr) {
        for (; i + 1 < 32 && name[i] != '\0'; ++i) {
            out[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
        }
    }
    out[i] = 0;
}

// The first second at or after `from` (before `to`) whose daylight flag differs from that of
// `from`; the flags at `from` and `to` differ.
time_t FindChange(time_t from, time_t to) noexcept {
    struct tm parts;
    localtime_r(&from, &parts);
    const int before = parts.tm_isdst;
    // Halves the interval while `from` keeps the old flag and `to` the new one. One hour takes
    // about 12 steps, ending with the two a second apart.
    while (to - from > 1) {
        const time_t middle = from + (to - from) / 2;
        localtime_r(&middle, &parts);
        if (parts.tm_isdst == before) {
            from = middle;
        } else {
            to = middle;
        }
    }
    return to;
}

bool IsLeapYear(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of `month` (1-12) in `year`.
int DaysInMonth(int year, int month) noexcept {
    // The month is used as an index, so callers must have checked its range first.
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Days from 1 January 1601 to the given day of the proleptic Gregorian calendar (1601 starts a
// 400-year cycle, so whole cycles and centuries count the same).
int64_t DaysSince1601(int year, int month, int day) noexcept {
    // For 1 January 1970: 369 years give 134685 days plus 92 leap days less 3 centuries, 134774 in
    // all.
    const int64_t years = year - 1601;
    int64_t days = years * 365 + years / 4 - years / 100 + years / 400 + day - 1;
    for (int m = 1; m < month; ++m) {
        days += DaysInMonth(year, m);
    }
    return days;
}

// The yearly rule of a change at `instant`, given in the local time that was in effect just
// before it (UTC offset `offset` seconds).
SYSTEMTIME RuleOf(time_t instant, long offset) noexcept {
    // Adding the offset and breaking the sum down as UTC keeps the clock before the change: 01:00
    // UTC with offset 3600 gives 02:00, where localtime_r would already show the hour after the
    // jump.
    const time_t local = instant + offset;
    struct tm parts;
    gmtime_r(&local, &parts);
    SYSTEMTIME rule = {};
    rule.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    rule.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    // Week of the month; a day within the month's last seven days is "the last".
    const int days = DaysInMonth(parts.tm_year + 1900, parts.tm_mon + 1);
    // In a 31-day month day 25 is the last of its weekday (5), while day 24 gives (24 - 1) / 7 + 1
    // = 4.
    const bool last = parts.tm_mday + 7 > days;
    rule.wDay = static_cast<WORD>(last ? 5 : (parts.tm_mday - 1) / 7 + 1);
    rule.wHour = static_cast<WORD>(parts.tm_hour);
    rule.wMinute = static_cast<WORD>(parts.tm_min);
    rule.wSecond = static_cast<WORD>(parts.tm_sec);
    return rule;
}

} // namespace

DWORD MonotonicMilliseconds() noexcept {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(milliseconds);
}

DWORD timeGetTime() noexcept {
    // Loaded once, so the pointer tested is the one called even if another thread swaps it in
    // between.
    const MillisecondCounter counter = g_counter.load(std::memory_order_acquire);
    return counter != nullptr ? counter() : MonotonicMilliseconds();
}

// No request is recorded, so the result depends on the argument alone.
UINT timeBeginPeriod(UINT period) noexcept {
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT period) noexcept {
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MillisecondCounter SetMillisecondCounter(MillisecondCounter counter) noexcept {
    return g_counter.exchange(counter, std::memory_order_acq_rel);
}

void GetSystemTime(SYSTEMTIME* time) noexcept {
    ReadCalendar(gmtime_r, time);
}

void GetLocalTime(SYSTEMTIME* time) noexcept {
    const LocalTimeSource source = g_localTime.load(std::memory_order_acquire);
    if (source != nullptr && time != nullptr) {
        source(time);
        return;
    }
    ReadCalendar(localtime_r, time);
}

LocalTimeSource SetLocalTimeSource(LocalTimeSource source) noexcept {
    return g_localTime.exchange(source, std::memory_order_acq_rel);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) noexcept {
    // The order matters: the month is checked before DaysInMonth indexes its table with it. The
    // upper year keeps the tick count below 2^63.
    if (time == nullptr || fileTime == nullptr || time->wYear < 1601 || time->wYear > 30827 ||
        time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 ||
        time->wDay > DaysInMonth(time->wYear, time->wMonth) || time->wHour > 23 ||
        time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int year = time->wYear;
    const int64_t seconds = DaysSince1601(year, time->wMonth, time->wDay) * kSecondsPerDay +
                            time->wHour * kSecondsPerHour + time->wMinute * 60 + time->wSecond;
    // A tick is 100 nanoseconds, hence 10,000,000 to the second and 10,000 to the millisecond.
    const uint64_t ticks = static_cast<uint64_t>(seconds) * 10'000'000u +
                           static_cast<uint64_t>(time->wMilliseconds) * 10'000u;
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* information) noexcept {
    if (information == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // Fields not set later, StandardBias among them, stay zero on every successful return.
    std::memset(information, 0, sizeof(*information));
    // localtime_r need not read TZ itself, so the zone is loaded first.
    tzset();
    const time_t now = time(nullptr);
    struct tm parts;
    localtime_r(&now, &parts);
    const bool daylightNow = parts.tm_isdst > 0;

    // Walk the year around now hour by hour; the zone's daylight changes lie on the way.
    long standardOffset = daylightNow ? 0 : parts.tm_gmtoff;
    long daylightOffset = daylightNow ? parts.tm_gmtoff : 0;
    bool haveStandard = !daylightNow;
    bool haveDaylight = daylightNow;
    const char* standardName = daylightNow ? nullptr : parts.tm_zone;
    const char* daylightName = daylightNow ? parts.tm_zone : nullptr;
    time_t toDaylight = 0;
    time_t toStandard = 0;
    // The window spans 366 days, so a zone that changes twice a year shows both changes. If one
    // kind occurs twice, the later one is kept.
    const time_t start = now - 183 * kSecondsPerDay;
    const time_t end = now + 183 * kSecondsPerDay;
    int previous = -1;
    for (time_t t = start; t < end; t += kSecondsPerHour) {
        localtime_r(&t, &parts);
        const int flag = parts.tm_isdst > 0 ? 1 : 0;
        if (flag == 1 && !haveDaylight) {
            haveDaylight = true;
            daylightOffset = parts.tm_gmtoff;
            daylightName = parts.tm_zone;
        } else if (flag == 0 && !haveStandard) {
            haveStandard = true;
            standardOffset = parts.tm_gmtoff;
            standardName = parts.tm_zone;
        }
        if (previous >= 0 && flag != previous) {
            // The flag differs between these two samples an hour apart, as FindChange requires.
            const time_t change = FindChange(t - kSecondsPerHour, t);
            (flag == 1 ? toDaylight : toStandard) = change;
        }
        previous = flag;
    }

    // The sign turns round: an offset of 3600 seconds east of UTC gives a Bias of -60.
    information->Bias = static_cast<LONG>(-standardOffset / 60);
    CopyZoneName(standardName, information->StandardName);
    if (!haveDaylight || !haveStandard) {
        return TIME_ZONE_ID_UNKNOWN;
    }
    CopyZoneName(daylightName, information->DaylightName);
    // Relative to standard time: offsets of 7200 and 3600 give -60.
    information->DaylightBias = static_cast<LONG>(-(daylightOffset - standardOffset) / 60);
    if (toDaylight != 0) {
        // Each rule takes the offset in force before its change: standard for the start of
        // daylight time, daylight for its end.
        information->DaylightDate = RuleOf(toDaylight, standardOffset);
    }
    if (toStandard != 0) {
        information->StandardDate = RuleOf(toStandard, daylightOffset);
    }
    return daylightNow ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}
