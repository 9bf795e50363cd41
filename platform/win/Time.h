#pragma once

// The multimedia millisecond counter, the system and local time and the time zone.

#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

inline constexpr UINT TIMERR_NOERROR = 0;
inline constexpr UINT TIMERR_NOCANDO = 97;

/// A calendar time: year, month 1-12, day of week 0-6 (Sunday 0), day 1-31, hour, minute,
/// second, millisecond. In TIME_ZONE_INFORMATION a year of 0 makes it a yearly rule: `wDay` 1-5
/// is the week of the month (5: the last) in which day of week `wDayOfWeek` the change happens.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

/// A point in time in 100-nanosecond units since 1 January 1601 UTC, split into two words.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

/// Local time = UTC - Bias (- DaylightBias during daylight saving time), in minutes.
/// `StandardDate` is the local daylight time at which standard time begins, `DaylightDate` the
/// local standard time at which daylight saving time begins; both are all zero in a zone without
/// daylight saving time.
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};

inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;

/// The millisecond counter: a 32-bit count that wraps about every 49.7 days. Comes from the
/// counter installed with SetMillisecondCounter, by default MonotonicMilliseconds.
DWORD timeGetTime() noexcept;

/// Asks for a timer resolution of `period` milliseconds. Linux timers already resolve below a
/// millisecond, so every period of 1 or more is granted (TIMERR_NOERROR); 0 gives TIMERR_NOCANDO.
UINT timeBeginPeriod(UINT period) noexcept;

/// Ends a timeBeginPeriod request; the same results.
UINT timeEndPeriod(UINT period) noexcept;

/// A source of timeGetTime readings.
using MillisecondCounter = DWORD (*)();

/// Test hook: replaces the counter behind timeGetTime (null restores MonotonicMilliseconds) and
/// returns the previous one. Readers that kept an earlier reading see the new counter's values
/// from then on, so a replacement should continue from the current reading.
MillisecondCounter SetMillisecondCounter(MillisecondCounter counter) noexcept;

/// The system's monotonic clock in milliseconds, truncated to 32 bits.
DWORD MonotonicMilliseconds() noexcept;

/// The current time in UTC. Nothing for a null pointer.
void GetSystemTime(SYSTEMTIME* time) noexcept;

/// The current local time. Nothing for a null pointer. Comes from the source installed with
/// SetLocalTimeSource, by default the system's clock and time zone.
void GetLocalTime(SYSTEMTIME* time) noexcept;

/// A source of GetLocalTime readings; it fills the time it is given (never null).
using LocalTimeSource = void (*)(SYSTEMTIME* time);

/// Test hook: replaces the source behind GetLocalTime (null restores the system's) and returns
/// the previous one, so that what a test writes with today's date is fixed.
LocalTimeSource SetLocalTimeSource(LocalTimeSource source) noexcept;

/// Converts the calendar time `time` (taken as it is, the day of week ignored) to a file time.
/// Fails with ERROR_INVALID_PARAMETER for a null pointer or a field out of its range (a year
/// outside 1601-30827, a day the month does not have, an hour above 23, ...), leaving `fileTime`
/// as it was.
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) noexcept;

/// Describes the local time zone (from TZ or the system's zone) with the daylight saving rules of
/// the current year. Returns TIME_ZONE_ID_DAYLIGHT or TIME_ZONE_ID_STANDARD for a zone with
/// daylight saving time, as it is in effect now, and TIME_ZONE_ID_UNKNOWN for a zone without;
/// TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER for a null pointer.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* information) noexcept;

#pragma GCC visibility pop
