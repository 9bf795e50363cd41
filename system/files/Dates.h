#pragma once

// Calendar dates as Julian day numbers, the packed 16-bit date of file records, and the local
// time-zone bias.
//
// Julian day numbers count days in the proleptic Gregorian calendar so that day 1 is
// 25 November -4714 and day 2440588 is 1 January 1970. Years count without a year 0: the year
// before 1 is -1. A packed date is (year - 1990) << 9 | month << 5 | day.

#include <cstdint>

/// Julian day number of 1 January 1601, the day on which Windows file times start.
inline constexpr int32_t JulianDay1601 = 2305814;

/// Latest year that DateToJulianDay accepts; later years would overflow the arithmetic.
inline constexpr int32_t kLatestJulianYear = 1000000;

/// The Julian day number of a date, or 0 for an invalid date (year 0 or before -4714, month
/// outside 1..12, day outside 1..31, a day before 25 November -4714, a year after
/// kLatestJulianYear). Days beyond the month's length count on into the next month.
[[nodiscard]] int32_t DateToJulianDay(int32_t day, int32_t month, int32_t year) noexcept;

/// Stores the date of Julian day `julianDay`; a day number of 0 or less stores 0 in all three.
/// Null out-pointers are skipped.
void JulianDayToDate(int32_t julianDay, int32_t* day, int32_t* month, int32_t* year) noexcept;

/// The packed date of Julian day `julianDay`.
[[nodiscard]] int32_t JulianDayToPackedDate(int32_t julianDay) noexcept;

/// UTC minus local standard time in seconds (daylight saving left out), computed once on first
/// use and cached.
[[nodiscard]] int32_t GetTimeZoneBias() noexcept;

/// The same cached value as a double.
[[nodiscard]] double GetTimeZoneBiasDouble() noexcept;
