/*
 * Checks the conversions between calendar dates, day numbers and packed dates, and the time zone
 * bias. Fixed cases pin both directions at the ends of the range, then a loop sends day numbers
 * through JulianDayToDate and back through DateToJulianDay. Day number 0 stands for an invalid
 * date in both directions, so valid numbers begin at 1.
 */
#include "system/files/Dates.h"

#include <gtest/gtest.h>

namespace {

TEST(DatesTest, DateToJulianDay) {
    struct Case {
        int32_t day, month, year;
        int32_t expected;
    };
    // Year 0 is refused and year -1 is followed by year 1, so 31 December -1 and 1 January 1 have
    // neighbouring numbers, 1721425 and 1721426.
    const Case cases[] = {
        {1, 1, 1970, 2440588},
        {1, 1, 1601, JulianDay1601},
        {1, 1, 2000, 2451545},
        {25, 11, -4714, 1},
        {1, 1, 1, 1721426},
        {31, 12, -1, 1721425},
        {31, 2, 2001, 2451972}, // counts on into March: the day number of 3 March 2001
        {3, 3, 2001, 2451972},
        // invalid dates
        {24, 11, -4714, 0},
        {1, 1, -4715, 0},
        {1, 1, 0, 0},
        {1, 13, 2000, 0},
        {1, 0, 2000, 0},
        {32, 1, 2000, 0},
        {0, 1, 2000, 0},
        {1, 1, kLatestJulianYear + 1, 0},
        {1, 1, 2147483647, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
        EXPECT_EQ(DateToJulianDay(c.day, c.month, c.year), c.expected);
    }
    EXPECT_GT(DateToJulianDay(31, 12, kLatestJulianYear), 0);
}

TEST(DatesTest, JulianDayToDateInvertsDateToJulianDay) {
    struct Case {
        int32_t julianDay;
        int32_t day, month, year;
    };
    const Case cases[] = {
        {1721426, 1, 1, 1}, {1721425, 31, 12, -1}, {1, 25, 11, -4714},
        {0, 0, 0, 0},       {-5, 0, 0, 0},         {2147483647, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDay);
        // Starting from -1 shows that an invalid day number writes 0 to all three fields instead
        // of leaving them alone.
        int32_t day = -1, month = -1, year = -1;
        JulianDayToDate(c.julianDay, &day, &month, &year);
        if (c.julianDay == 2147483647) {
            EXPECT_GT(year, 5000000) << "no overflow for the largest day number";
            continue;
        }
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(year, c.year);
    }
    // Exact inverses over a long range of day numbers: densely up to the year 3227, then
    // sparsely up to the last day that DateToJulianDay accepts.
    const int32_t last = DateToJulianDay(31, 12, kLatestJulianYear);
    // The 64-bit counter lets the last step run past the end of the range without overflow.
    for (int64_t jd = 1; jd <= last; jd += jd < 2900000 ? 7 : 9973) {
        int32_t day = 0, month = 0, year = 0;
        JulianDayToDate(static_cast<int32_t>(jd), &day, &month, &year);
        ASSERT_EQ(DateToJulianDay(day, month, year), jd) << day << "." << month << "." << year;
    }
    int32_t day = 0, month = 0, year = 0;
    JulianDayToDate(last, &day, &month, &year);
    EXPECT_EQ(day, 31);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(year, kLatestJulianYear);
}

TEST(DatesTest, PackedDate) {
    // The year counts from 1990 and sits above four month bits and five day bits: 2024 gives 34,
    // and 17408 + 160 + 17 = 17585.
    EXPECT_EQ(JulianDayToPackedDate(DateToJulianDay(17, 5, 2024)), (34 << 9) | (5 << 5) | 17);
    EXPECT_EQ(JulianDayToPackedDate(DateToJulianDay(17, 5, 2024)), 17585);
    // Before 1990 the year field is negative.
    EXPECT_EQ(JulianDayToPackedDate(JulianDay1601), -389 * 512 + (1 << 5) + 1);
}

TEST(DatesTest, TimeZoneBiasIsCached) {
    EXPECT_EQ(GetTimeZoneBiasDouble(), static_cast<double>(GetTimeZoneBias()));
    EXPECT_EQ(GetTimeZoneBias() % 60, 0);
}

} // namespace
