/*
 * Converts calendar dates to consecutive day numbers and back, packs dates into bit fields and
 * supplies the local zone offset. Both conversions count years from March and shift them by 4800,
 * which keeps the divisions on positive values.
 */
#include "system/files/Dates.h"

#include "platform/win/Time.h"

int32_t DateToJulianDay(int32_t day, int32_t month, int32_t year) noexcept {
    if (year == 0 || year < -4714 || year > kLatestJulianYear || month < 1 || month > 12 ||
        day < 1 || day > 31) {
        return 0;
    }
    if (year == -4714 && (month < 11 || (month == 11 && day < 25))) {
        return 0;
    }
    // There is no year 0, so -1 becomes 0 and the leap-year arithmetic runs on without a gap.
    if (year < 0) {
        ++year;
    }
    year += 4800;
    // The year starts in March, so that the leap day comes last.
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        --year;
    }
    // For 1 January 1970 the shifted year is 6769 and the month 10: 2447124 + 25202 + 306 + 1 -
    // 32045 = 2440588.
    return (year / 100 * 146097) / 4 + ((year % 100) * 1461) / 4 + (month * 153 + 2) / 5 + day -
           32045;
}

void JulianDayToDate(int32_t julianDay, int32_t* day, int32_t* month, int32_t* year) noexcept {
    int32_t d = 0;
    int32_t m = 0;
    int32_t y = 0;
    if (julianDay > 0) {
        // 64 bits: the first step overflows 32 bits for day numbers beyond about 536 million.
        const int64_t a = static_cast<int64_t>(julianDay) * 4 + 128179;
        const int64_t century = a / 146097;
        const int64_t b = (a % 146097) / 4 * 4 + 3;
        int64_t yy = century * 100 + b / 1461;
        const int64_t dayOfYear = (b % 1461) / 4 + 1;
        const int64_t e = dayOfYear * 5 - 3;
        int64_t mm = e / 153;
        d = static_cast<int32_t>((e % 153) / 5 + 1);
        // Months 0 to 9 are March to December; 10 and 11 are January and February of the next
        // calendar year.
        if (mm < 10) {
            mm += 3;
        } else {
            mm -= 9;
            ++yy;
        }
        yy -= 4800;
        // Steps over the missing year 0: a computed 0 is year -1.
        if (yy <= 0) {
            --yy;
        }
        m = static_cast<int32_t>(mm);
        y = static_cast<int32_t>(yy);
    }
    if (day != nullptr) {
        *day = d;
    }
    if (month != nullptr) {
        *month = m;
    }
    if (year != nullptr) {
        *year = y;
    }
}

int32_t JulianDayToPackedDate(int32_t julianDay) noexcept {
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    JulianDayToDate(julianDay, &day, &month, &year);
    // 15 March 2024 gives 34 << 9 | 3 << 5 | 15 = 17519.
    return ((year - 1990) << 9) | (month << 5) | day;
}

namespace {

int32_t ComputeTimeZoneBias() noexcept {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    // Windows gives both values in minutes; a zone one hour ahead of UTC has -60, hence -3600
    // seconds.
    return (zone.Bias + zone.StandardBias) * 60;
}

} // namespace

int32_t GetTimeZoneBias() noexcept {
    // Computed once; the initialisation of a function-local static is thread-safe.
    static const int32_t bias = ComputeTimeZoneBias();
    return bias;
}

double GetTimeZoneBiasDouble() noexcept {
    return static_cast<double>(GetTimeZoneBias());
}
