/*
 * Checks the number formatters against exact texts: fixed, exponent and automatic form in both
 * precisions, integer, hexadecimal and 64-bit output, and the helpers for rounding and digit
 * counts. The table tests format a row into the fixture's one buffer and compare the text before
 * the next call overwrites it. The expected texts record the digits the formatters produce,
 * including those that single-precision arithmetic makes inexact, so a change of the arithmetic
 * can fail here even if its digits are closer to the true value.
 */
#include "system/base/FormatNumber.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Every formatter writes into a heap buffer of exactly kFormatBufferSize bytes, so that
// AddressSanitizer reports a byte written past the limit.
class FormatNumberTest : public ::testing::Test {
protected:
    char* Buffer() { return m_buffer.get(); }

private:
    // GoogleTest builds a new fixture object for each test, so no text passes from one test to the
    // next. The array starts uninitialised and holds no valid string until a formatter has written
    // one.
    std::unique_ptr<char[]> m_buffer{new char[kFormatBufferSize]};
};

template <class F>
struct FixedCase {
    F value;
    // The width covers the integer digits and not the sign's place, so a field has 1 + width
    // characters, plus 1 + decimals if there are decimals: width 3 with 2 decimals gives the 7
    // characters of "   3.14".
    int32_t width;
    int32_t decimals;
    // Zero sets no maximum. Otherwise the limit counts digits and point but not the sign's place,
    // and the field adapts to the value: 123.456 with a maximum of 6 widens to 3 integer digits
    // and keeps 6 - 3 - 1 = 2 of the 10 decimals asked for.
    int32_t maxLength;
    const char* expected;
};

TEST_F(FormatNumberTest, FixedSinglePrecision) {
    // Halves round away from zero, and the sign is that of the value before rounding, so -0.4
    // without decimals gives -0.
    const FixedCase<float> cases[] = {
        {3.14159f, 3, 2, 0, "   3.14"},
        {-0.25f, 1, 1, 0, "-0.3"},
        {123.456f, 1, 10, 6, " 123.46"},
        {12345.6f, 3, 1, 0, "2345.6"},
        {-0.4f, 3, 0, 0, "  -0"},
        {0.96f, 3, 1, 0, "   1.0"},
        {2.5f, 1, 0, 0, " 3"},
        {-2.5f, 1, 0, 0, "-3"},
        {0.125f, 1, 2, 0, " 0.13"},
        // Digits that do not fit keep their last ones; the sign goes first.
        {-1234.5f, 2, 1, 0, "234.5"},
        // Rounding adds an integer digit, which takes the last decimal within the maximum length.
        {99.96f, 1, 10, 4, " 100"},
        // A width below 1 counts as 1, negative decimals as 0.
        {1.5f, 0, -3, 0, " 2"},
        // The fraction is scaled by the single-precision 10^19.
        {0.5f, 1, 19, 0, " 0.4999999990253223936"},
        // Integer parts are exact at any size.
        {FLT_MAX, 39, 0, 0, " 340282346638528859811704183484516925440"},
        {0x1p64f, 20, 0, 0, " 18446744073709551616"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatFloatFixed(Buffer(), c.value, c.width, c.decimals, c.maxLength),
                  static_cast<int32_t>(std::strlen(c.expected)));
        EXPECT_STREQ(Buffer(), c.expected);
    }
}

TEST_F(FormatNumberTest, FixedDoublePrecision) {
    // DBL_MAX has 309 integer digits. With width 5 only the last 6 characters remain, and the
    // minus of -DBL_MAX is cut off with the leading digits, so both rows read alike.
    const FixedCase<double> cases[] = {
        {3.14159, 3, 2, 0, "   3.14"},
        {-0.25, 1, 1, 0, "-0.3"},
        {123.456, 1, 10, 6, " 123.46"},
        {12345.6, 3, 1, 0, "2345.6"},
        {-0.4, 3, 0, 0, "  -0"},
        {0.96, 3, 1, 0, "   1.0"},
        {2.5, 1, 0, 0, " 3"},
        {-2.5, 1, 0, 0, "-3"},
        {-1234.5, 2, 1, 0, "234.5"},
        {99.96, 1, 10, 4, " 100"},
        {1.5, 0, -3, 0, " 2"},
        // Fraction digits in groups of nine.
        {0.5, 1, 19, 0, " 0.5000000000000000000"},
        {1.25, 1, 12, 0, " 1.250000000000"},
        // Integer parts beyond any integer type are written exactly.
        {1e20, 21, 0, 0, " 100000000000000000000"},
        {0x1p70, 22, 0, 0, " 1180591620717411303424"},
        {18446744073709549568.0, 20, 0, 0, " 18446744073709549568"},
        {DBL_MAX, 5, 0, 0, "858368"},
        {-DBL_MAX, 5, 0, 0, "858368"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        FormatDoubleFixed(Buffer(), c.value, c.width, c.decimals, c.maxLength);
        EXPECT_STREQ(Buffer(), c.expected);
    }
}

template <class F>
struct ExpCase {
    F value;
    // Counts the digits after the point. Zero, or a count above the precision's own 5 for single
    // and 14 for double, gives that full count, as the rows with 0, 9 and 20 show.
    int32_t digits;
    const char* expected;
};

TEST_F(FormatNumberTest, ExponentForm) {
    // In the row that carries, 9.999999 + 0.000005 passes 10, so the mantissa becomes 1.00000 and
    // the exponent 1. The smallest denormal tests the scaling, since 10^45 is beyond the float
    // range.
    const ExpCase<float> singles[] = {
        {12345.678f, 5, " 1.23457E+04"},
        {12345.678f, 2, " 1.23E+04"},
        {12345.678f, 0, " 1.23457E+04"},
        {-1.5f, 9, "-1.50000E+00"},
        {-0.000123f, 3, "-1.230E-04"},
        {0.0f, 5, " 0.00000E+00"},
        {-0.0f, 5, " 0.00000E+00"},
        // The bias carries into the next exponent.
        {9.999999f, 5, " 1.00000E+01"},
        {FLT_MAX, 5, " 3.40282E+38"},
        {std::numeric_limits<float>::denorm_min(), 5, " 1.40130E-45"},
    };
    for (const auto& c : singles) {
        SCOPED_TRACE(c.expected);
        FormatFloatExp(Buffer(), c.value, c.digits);
        EXPECT_STREQ(Buffer(), c.expected);
    }
    // The exponent has at least three digits here, against two in single precision. With 14 digits
    // the bias is only 5e-15, so 9.999999 keeps its digits while 9.999999999999998 still carries
    // to 10.
    const ExpCase<double> doubles[] = {
        {12345.678, 14, " 1.23456780000000E+004"},
        {12345.678, 2, " 1.23E+004"},
        {12345.678, 0, " 1.23456780000000E+004"},
        {-1.5, 20, "-1.50000000000000E+000"},
        {-0.000123, 3, "-1.230E-004"},
        {0.0, 14, " 0.00000000000000E+000"},
        {9.999999, 14, " 9.99999900000000E+000"},
        {9.999999999999998, 14, " 1.00000000000000E+001"},
        {DBL_MAX, 14, " 1.79769313486232E+308"},
        {std::numeric_limits<double>::denorm_min(), 14, " 4.94065645841247E-324"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.expected);
        FormatDoubleExp(Buffer(), c.value, c.digits);
        EXPECT_STREQ(Buffer(), c.expected);
    }
}

template <class F>
struct AutoCase {
    F value;
    const char* expected;
};

TEST_F(FormatNumberTest, AutomaticForm) {
    // Six significant digits are kept, so 123456.7 becomes 123457. Trailing zeros go, but one
    // decimal always stays, which makes it 123457.0.
    const AutoCase<float> singles[] = {
        {0.5f, "0.5"},
        {-0.5f, "-0.5"},
        {1.0f, "1.0"},
        {100.0f, "100.0"},
        {0.0f, "0.0"},
        {0.001f, "0.001"},
        {0.001234f, "0.001234"},
        {1.0f / 3.0f, "0.333333"},
        {-12.25f, "-12.25"},
        {123456.7f, "123457.0"},
        // Rounding adds an integer digit; the field grows and the sign stays.
        {-99.99996f, "-100.0"},
        // The exponent form keeps the blank of a non-negative value.
        {0.0001f, " 1.00000E-04"},
        {2000000.0f, " 2.00000E+06"},
        {-1000000.0f, "-1.00000E+06"},
    };
    for (const auto& c : singles) {
        SCOPED_TRACE(c.expected);
        FormatFloatAuto(Buffer(), c.value);
        EXPECT_STREQ(Buffer(), c.expected);
    }
    // Double precision keeps 15 significant digits and stays in fixed form for longer: 2000000 is
    // written out here but takes an exponent in single precision. At the small end both have
    // changed to the exponent form by 0.0001.
    const AutoCase<double> doubles[] = {
        {0.5, "0.5"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {0.001234, "0.001234"},
        {1.0 / 3.0, "0.333333333333333"},
        {-12.25, "-12.25"},
        {123456.7, "123456.7"},
        {2000000.0, "2000000.0"},
        {999999999.9, "999999999.9"},
        {-99.99996, "-99.99996"},
        {0.0001, " 1.00000000000000E-004"},
        {2000000000.0, " 2.00000000000000E+009"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.expected);
        FormatDoubleAuto(Buffer(), c.value);
        EXPECT_STREQ(Buffer(), c.expected);
    }
}

// The exponent and the automatic form's digit count are floor(log10) of the value as the
// precision's own log10 finds it: next to a power of ten that log10 can round onto the power,
// and the texts there stay as they are (the neighbours of 10^2 all read "100.0"). Each row is
// a value, its automatic form and its exponent form; each formatter returns its text's length.
template <class F>
struct NearPowerCase {
    const char* name;
    F value;
    const char* automatic;
    const char* exponent;
};

TEST_F(FormatNumberTest, NeighboursOfPowersOfTen) {
    // Both arguments must be float to select the float overload. With a double as the second one,
    // the step would be a double's and would be lost when the result narrows back to float.
    const auto below = [](float x) { return std::nextafter(x, 0.0f); };
    const auto above = [](float x) { return std::nextafter(x, INFINITY); };
    // For 9.99999e37 the exact logarithm is about 37.9999996, which the float log10 rounds to 38.
    // The mantissa is then 0.999999, and the bias of 0.000005 lifts it to 1.00000. The choice of
    // form goes by the value instead: just below 10^6 is still fixed, though its text reads
    // 1000000.0, while -1000000 itself takes the exponent form in the test above.
    const NearPowerCase<float> singles[] = {
        {"below 100", below(100.0f), "100.0", " 1.00000E+02"},
        {"100", 100.0f, "100.0", " 1.00000E+02"},
        {"above 100", above(100.0f), "100.0", " 1.00000E+02"},
        {"below 1000", below(1000.0f), "1000.0", " 1.00000E+03"},
        {"below 0.01", below(0.01f), "0.01", " 1.00000E-02"},
        {"0.01", 0.01f, "0.01", " 1.00000E-02"},
        {"above 0.01", above(0.01f), "0.01", " 1.00000E-02"},
        {"below 10^6", below(1e6f), "1000000.0", " 1.00000E+06"},
        {"above 0.001", above(0.001f), "0.001", " 1.00000E-03"},
        {"below 10^10", below(1e10f), " 1.00000E+10", " 1.00000E+10"},
        {"below 10^-20", below(1e-20f), " 1.00000E-20", " 1.00000E-20"},
        {"near the largest power", 9.99999e37f, " 1.00000E+38", " 1.00000E+38"},
        {"the smallest normal range", 1.2e-38f, " 1.20000E-38", " 1.20000E-38"},
    };
    for (const auto& c : singles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatFloatAuto(Buffer(), c.value),
                  static_cast<int32_t>(std::strlen(c.automatic)));
        EXPECT_STREQ(Buffer(), c.automatic);
        EXPECT_EQ(FormatFloatExp(Buffer(), c.value, 5),
                  static_cast<int32_t>(std::strlen(c.exponent)));
        EXPECT_STREQ(Buffer(), c.exponent);
    }
    const NearPowerCase<double> doubles[] = {
        {"below 100", std::nextafter(100.0, 0.0), "100.0", " 1.00000000000000E+002"},
        {"below 10^9", std::nextafter(1e9, 0.0), "1000000000.0", " 1.00000000000000E+009"},
        {"above 0.001", std::nextafter(0.001, 1.0), "0.001", " 1.00000000000000E-003"},
        {"below 10^-100", std::nextafter(1e-100, 0.0), " 1.00000000000000E-100",
         " 1.00000000000000E-100"},
        {"below 10^300", std::nextafter(1e300, 0.0), " 1.00000000000000E+300",
         " 1.00000000000000E+300"},
        {"the smallest normal", 2.2250738585072014e-308, " 2.22507385850720E-308",
         " 2.22507385850720E-308"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatDoubleAuto(Buffer(), c.value),
                  static_cast<int32_t>(std::strlen(c.automatic)));
        EXPECT_STREQ(Buffer(), c.automatic);
        EXPECT_EQ(FormatDoubleExp(Buffer(), c.value, 14),
                  static_cast<int32_t>(std::strlen(c.exponent)));
        EXPECT_STREQ(Buffer(), c.exponent);
    }
}

// NaN and the infinities have one text in every form, whatever the field asks for.
TEST_F(FormatNumberTest, NonFiniteValues) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    const char* texts[] = {"NaN", "Inf", "-Inf"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        const float single = static_cast<float>(values[i]);
        // A width of 200 adds no blanks to these texts, and the maximum length of 3 in the next
        // call does not shorten the four characters of -Inf.
        FormatFloatFixed(Buffer(), single, 200, 19, 0);
        EXPECT_STREQ(Buffer(), texts[i]);
        FormatDoubleFixed(Buffer(), values[i], 1, 0, 3);
        EXPECT_STREQ(Buffer(), texts[i]);
        FormatFloatExp(Buffer(), single, 5);
        EXPECT_STREQ(Buffer(), texts[i]);
        FormatDoubleExp(Buffer(), values[i], 14);
        EXPECT_STREQ(Buffer(), texts[i]);
        FormatFloatAuto(Buffer(), single);
        EXPECT_STREQ(Buffer(), texts[i]);
        FormatDoubleAuto(Buffer(), values[i]);
        EXPECT_STREQ(Buffer(), texts[i]);
    }
}

TEST_F(FormatNumberTest, IntegerFields) {
    struct Case {
        int32_t value;
        int32_t width;
        const char* expected;
    };
    // The field is exactly width characters, with no extra place for the sign, and a longer text
    // keeps its end: -42 in width 2 loses the minus. The INT_MIN rows matter because its
    // magnitude, 2147483648, does not fit in an int32_t.
    const Case cases[] = {
        {42, 4, "  42"},
        {-42, 4, " -42"},
        {-42, 3, "-42"},
        {-42, 2, "42"},
        {12345, 3, "345"},
        {0, 1, "0"},
        {0, 2, " 0"},
        {INT_MIN, 11, "-2147483648"},
        {INT_MIN, 12, " -2147483648"},
        {INT_MIN, 10, "2147483648"},
        {5, 0, ""},
        {5, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatIntRight(Buffer(), c.value, c.width),
                  static_cast<int32_t>(std::strlen(c.expected)));
        EXPECT_STREQ(Buffer(), c.expected);
    }
    struct HexCase {
        int32_t value;
        int32_t count;
        const char* expected;
    };
    // Digits are those of the 32-bit two's complement pattern. A count below 8 keeps the low
    // digits, and one above 8 puts zeros in front.
    const HexCase hexCases[] = {
        {255, 2, "FF"}, {255, 12, "0000000000FF"}, {-1, 8, "FFFFFFFF"}, {0x1234abcd, 4, "ABCD"},
        {0xabc, 0, ""}, {0xabc, -2, ""},
    };
    for (const HexCase& c : hexCases) {
        SCOPED_TRACE(c.expected);
        FormatHex(Buffer(), c.value, c.count);
        EXPECT_STREQ(Buffer(), c.expected);
    }
}

// The 64-bit texts fill their buffer exactly at the extremes.
TEST(FormatNumberHelpersTest, SixtyFourBitIntegers) {
    // Both extremes have 20 characters, the minus included, and need one more for the terminator.
    char text[kFormatInt64Size];
    FormatInt64(text, INT64_MIN);
    EXPECT_STREQ(text, "-9223372036854775808");
    FormatInt64(text, 0);
    EXPECT_STREQ(text, "0");
    // This is 2^33, whose low 32 bits are all zero, so a value narrowed to 32 bits on the way
    // would print as 0.
    FormatInt64(text, 8589934592);
    EXPECT_STREQ(text, "8589934592");
    FormatUInt64(text, UINT64_MAX);
    EXPECT_STREQ(text, "18446744073709551615");
}

// Widths and counts beyond the limit narrow the field to 255 characters.
TEST_F(FormatNumberTest, HugeFieldsStayWithinTheLimit) {
    FormatIntRight(Buffer(), -7, INT_MAX);
    EXPECT_EQ(std::strlen(Buffer()), 255u);
    EXPECT_STREQ(Buffer() + 253, "-7");
    FormatHex(Buffer(), 1, 1000);
    EXPECT_EQ(std::strlen(Buffer()), 255u);
    EXPECT_STREQ(Buffer() + 254, "1");
    // The decimals are limited to 19, so the number takes 1 + 1 + 1 + 19 = 22 characters and
    // starts at 255 - 22 = 233. Two INT_MAX arguments also mean that adding them as int32_t would
    // overflow.
    FormatDoubleFixed(Buffer(), -1.5, INT_MAX, INT_MAX, 0);
    EXPECT_EQ(std::strlen(Buffer()), 255u);
    EXPECT_STREQ(Buffer() + 233, "-1.5000000000000000000");
    FormatFloatFixed(Buffer(), 1.5f, 1000, 19, 0);
    EXPECT_EQ(std::strlen(Buffer()), 255u);
    // The maximum length lets the field grow to all 301 integer digits despite the width of 5, so
    // here the value itself, not the width, runs into the limit.
    FormatDoubleFixed(Buffer(), 1e300, 5, 0, INT_MAX);
    EXPECT_EQ(std::strlen(Buffer()), 255u);
}

TEST(FormatNumberHelpersTest, RoundForDecimals) {
    static_assert(std::is_same_v<decltype(RoundForDecimals(1.0f, 1)), float>);
    static_assert(std::is_same_v<decltype(RoundForDecimals(1.0, 1)), double>);
    // The helper adds half a unit of the last decimal, with the value's sign, and cuts nothing
    // off: -1.0 with one decimal becomes -1.05. Zero counts as positive.
    EXPECT_EQ(RoundForDecimals(2.5, 0), 3.0);
    EXPECT_EQ(RoundForDecimals(-2.5, 0), -3.0);
    EXPECT_EQ(RoundForDecimals(0.0, 3), 0.0005);
    EXPECT_EQ(RoundForDecimals(0.0f, 3), 0.0005f);
    EXPECT_EQ(RoundForDecimals(-1.0f, 1), -1.05f);
    // Decimals are limited to 0..19.
    EXPECT_EQ(RoundForDecimals(0.0, 25), 5e-20);
    EXPECT_EQ(RoundForDecimals(0.0, -4), 0.5);
}

// The decimals are what the maximum length leaves after the integer digits, the point and a minus:
// -123.9 in 6 gives 6 - 3 - 1 - 1 = 1. The result stops at 0, also for INT_MIN, where plain
// subtraction would overflow. NaN and the infinities count as three digits.
TEST(FormatNumberHelpersTest, CountIntDigits) {
    struct Case {
        double value;
        int32_t maxLength;
        int32_t digits;
        int32_t decimals;
    };
    const Case cases[] = {
        {0.0, 10, 1, 8},
        {123.9, 6, 3, 2},
        {-0.5, 6, 1, 3},
        {-123.9, 6, 3, 1},
        {99999.0, 3, 5, 0},
        {1e30, 40, 31, 8},
        {std::numeric_limits<double>::quiet_NaN(), 6, 3, 2},
        {-std::numeric_limits<double>::infinity(), 6, 3, 1},
        {5.0, INT_MIN, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // No row expects -1, so an output that the first call leaves unwritten fails the check.
        int32_t digits = -1;
        int32_t decimals = -1;
        CountIntDigitsD(c.value, c.maxLength, digits, decimals);
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(decimals, c.decimals);
        CountIntDigits(static_cast<float>(c.value), c.maxLength, digits, decimals);
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(decimals, c.decimals);
    }
    // Checked apart from the table, because the loop also converts each value to float and 1e300
    // is beyond that range.
    int32_t digits = 0;
    int32_t decimals = 0;
    CountIntDigitsD(1e300, 10, digits, decimals);
    EXPECT_EQ(digits, 301);
    EXPECT_EQ(decimals, 0);
}

} // namespace
