/*
 * Runs number texts through LSimpleParser and checks the value, the cursor position, the error
 * text and the error state together. A table covers integers, bounded unsigned numbers and
 * floating point with one fixed sequence of calls, in which the first error has to outlast later
 * failures. Separate tests pin the exact rounding of the floating-point algorithm, the handling of
 * absent text, and what SetText resets.
 */
#include "system/values/LSimpleParser.h"

#include "system/base/DoublesEqual.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Selects which read method a row calls; the bounds matter only for Unsigned and the comma switch
// shows only in Double rows.
enum class Reader { Int, Double, Unsigned };

struct ParseCase {
    const char* text;
    Reader reader;
    // Bounds of ReadUnsignedMinMax.
    uint32_t low;
    uint32_t high;
    bool comma;
    bool readOk;
    // The output expected after the read, failed reads included. A double holds every 32-bit
    // integer exactly, so one field serves all three readers.
    double value;
    // Where the cursor ends after skip, read, skip and expect-end.
    int32_t end;
    // The whole message, empty when nothing goes wrong. Lines and columns count from 0, and in the
    // failing rows the column is also where the cursor stops.
    const char* error;
};

// Every row runs the usual sequence: skip blanks, read one number, skip blanks, expect the end.
// The output starts at 7, so a row that leaves it unchanged shows 7.
constexpr uint32_t kU32Max = UINT32_MAX;
// Out-of-range numbers fail but leave the nearest bound in the output: "123" with a limit of 10
// stops after "12", the first prefix above 10, and yields 10. An integer syntax error leaves the
// output at 7 and a floating-point one sets it to 0; both put the cursor back at the number's
// start. The exponent has its own limit: 1e1000 is an exponent overflow, 1e999 gets through to the
// range check and yields 1e308, and 1e-999 is a valid 0. Unsigned refuses any minus sign, even
// "-0".
const ParseCase kParseCases[] = {
    // Integers.
    {"", Reader::Int, 0, 0, false, false, 7, 0, "At line 0, col 0: Integer value expected!"},
    {"  42  ", Reader::Int, 0, 0, false, true, 42, 6, ""},
    {"12x", Reader::Int, 0, 0, false, true, 12, 2, "At line 0, col 2: Nothing else expected!"},
    {"-2147483648", Reader::Int, 0, 0, false, true, -2147483648.0, 11, ""},
    {"+17", Reader::Int, 0, 0, false, true, 17, 3, ""},
    {"2147483648", Reader::Int, 0, 0, false, false, 2147483647, 10,
     "At line 0, col 10: Value not in range [-2147483648, 2147483647]!"},
    {"-2147483649", Reader::Int, 0, 0, false, false, -2147483648.0, 11,
     "At line 0, col 11: Value not in range [-2147483648, 2147483647]!"},
    // The magnitude overflows first: the unsigned message is the one kept; the eleventh digit
    // stays unread.
    {"99999999999", Reader::Int, 0, 0, false, false, 2147483647, 10,
     "At line 0, col 10: Value not in range [0, 4294967295]!"},
    {"- 5", Reader::Int, 0, 0, false, false, 7, 0, "At line 0, col 0: Integer value expected!"},
    // The first error stays when expecting the end fails too.
    {"x1", Reader::Int, 0, 0, false, false, 7, 0, "At line 0, col 0: Integer value expected!"},
    // Unsigned integers.
    {"-5", Reader::Unsigned, 0, 10, false, false, 0, 2,
     "At line 0, col 2: Value not in range [0, 10]!"},
    {"-0", Reader::Unsigned, 0, 10, false, false, 0, 2,
     "At line 0, col 2: Value not in range [0, 10]!"},
    {"4294967295", Reader::Unsigned, 0, kU32Max, false, true, 4294967295.0, 10, ""},
    {"4294967296", Reader::Unsigned, 0, kU32Max, false, false, 4294967295.0, 10,
     "At line 0, col 10: Value not in range [0, 4294967295]!"},
    {"123", Reader::Unsigned, 0, 10, false, false, 10, 2,
     "At line 0, col 2: Value not in range [0, 10]!"},
    {"3", Reader::Unsigned, 5, 10, false, false, 5, 1,
     "At line 0, col 1: Value not in range [5, 10]!"},
    // Floating point.
    {"1,5", Reader::Double, 0, 0, true, true, 1.5, 3, ""},
    {"1,5", Reader::Double, 0, 0, false, true, 1, 1, "At line 0, col 1: Nothing else expected!"},
    {"1.5", Reader::Double, 0, 0, true, true, 1.5, 3, ""},
    {".5", Reader::Double, 0, 0, false, true, 0.5, 2, ""},
    {"-.5", Reader::Double, 0, 0, false, true, -0.5, 3, ""},
    {"5.", Reader::Double, 0, 0, false, true, 5, 2, ""},
    {"5.e2", Reader::Double, 0, 0, false, true, 500, 4, ""},
    {"1E-3", Reader::Double, 0, 0, false, true, 0.001, 4, ""},
    {" -12.25e1 ", Reader::Double, 0, 0, false, true, -122.5, 10, ""},
    {".", Reader::Double, 0, 0, false, false, 0, 0, "At line 0, col 0: Decimal digit expected!"},
    {"-", Reader::Double, 0, 0, false, false, 0, 0, "At line 0, col 0: Decimal digit expected!"},
    {"1e", Reader::Double, 0, 0, false, false, 0, 0, "At line 0, col 0: Exponent syntax error!"},
    {"1e+", Reader::Double, 0, 0, false, false, 0, 0, "At line 0, col 0: Exponent syntax error!"},
    {"1e1000", Reader::Double, 0, 0, false, false, 0, 0, "At line 0, col 0: Exponent overflow!"},
    {"1e999", Reader::Double, 0, 0, false, false, 1e308, 5,
     "At line 0, col 5: Value not in range [-1.00000000000000E+308, 1.00000000000000E+308]!"},
    {"-1e999", Reader::Double, 0, 0, false, false, -1e308, 6,
     "At line 0, col 6: Value not in range [-1.00000000000000E+308, 1.00000000000000E+308]!"},
    {"1e-999", Reader::Double, 0, 0, false, true, 0, 6, ""},
};

TEST(LSimpleParserTest, ReadsOneNumber) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
        LSimpleParser parser(c.text);
        parser.SetCommaAsDecimalPoint(c.comma);
        // Having no blanks to skip is fine, so the result is dropped.
        static_cast<void>(parser.SkipSpaces());
        bool ok = false;
        double value = 0;
        switch (c.reader) {
        case Reader::Int: {
            int32_t out = 7;
            ok = parser.ReadInt(out);
            value = out;
            break;
        }
        case Reader::Double: {
            double out = 7;
            ok = parser.ReadDouble(out);
            value = out;
            break;
        }
        case Reader::Unsigned: {
            uint32_t out = 7;
            ok = parser.ReadUnsignedMinMax(out, c.low, c.high);
            value = out;
            break;
        }
        }
        static_cast<void>(parser.SkipSpaces());
        // Called even after a failed read, as in the usual sequence, to show that its own failure
        // does not replace the first error.
        const bool atEnd = parser.ExpectEnd();
        EXPECT_EQ(ok, c.readOk);
        // Compared with a tolerance, since decimal fractions such as 0.001 carry rounding from the
        // digit-by-digit sum.
        EXPECT_TRUE(DoublesEqualFine(value, c.value)) << value;
        // The subtraction works because the cursor points into the caller's text, not into a copy;
        // the text therefore has to live as long as the parser uses it.
        EXPECT_EQ(parser.GetCursor() - c.text, c.end);
        // The result depends on the cursor alone, not on earlier errors: for the empty text the
        // read fails, yet the end is found.
        EXPECT_EQ(atEnd, parser.GetCursor()[0] == '\0');
        EXPECT_EQ(std::string(parser.GetError().GetErrorText().CStr()), c.error);
        EXPECT_EQ(parser.HasError(), c.error[0] != '\0');
        EXPECT_EQ(parser.GetError().GetState(),
                  c.error[0] != '\0' ? CError::kError : CError::kNone);
    }
}

TEST(LSimpleParserTest, AccumulatesDigitByDigit) {
    // Each step of value x 10 + digit and digit x 0.1^k rounds to double precision; files and
    // values read the same text to the same double through this one algorithm.
    double expected = 0.0;
    for (const char c : std::string("31415926535")) {
        expected = expected * 10.0 + (c - '0');
    }
    // The factor is divided by 10 at each step rather than computed afresh, so its rounding error
    // carries on to later digits. The loop has to repeat that to reach the same last bit.
    double factor = 0.1;
    for (const char c : std::string("8979323846")) {
        expected += (c - '0') * factor;
        factor /= 10.0;
    }
    // The whole part exceeds 32 bits, so it has to be gathered in a double from the start.
    LSimpleParser parser("31415926535.8979323846");
    double value = 0.0;
    ASSERT_TRUE(parser.ReadDouble(value));
    // Exact equality on purpose: a more accurate conversion could differ in the last bit and would
    // fail here.
    EXPECT_EQ(value, expected);
}

TEST(LSimpleParserTest, DefaultAndNullTextsAreEmpty) {
    LSimpleParser unset;
    EXPECT_TRUE(unset.ExpectEnd());
    // A null text counts as an empty one: the end is found at once, and reading a number reports
    // the usual error at column 0.
    LSimpleParser null(nullptr);
    EXPECT_TRUE(null.ExpectEnd());
    int32_t out = 0;
    EXPECT_FALSE(null.ReadInt(out));
    EXPECT_STREQ(null.GetError().GetErrorText().CStr(),
                 "At line 0, col 0: Integer value expected!");
}

TEST(LSimpleParserTest, SetTextStartsAgain) {
    LSimpleParser parser("x");
    parser.SetCommaAsDecimalPoint(true);
    // Leaves an error behind, so that the check after SetText proves it was cleared.
    EXPECT_FALSE(parser.ExpectEnd());
    // SetText also resets the comma switch, so callers have to set the switch after the text. Here
    // the read stops at the comma and gives 2; with the switch still on it would give 2.5.
    parser.SetText("2,5");
    EXPECT_FALSE(parser.HasError());
    double value = 0.0;
    ASSERT_TRUE(parser.ReadDouble(value));
    // The comma switch is off again.
    EXPECT_EQ(value, 2.0);
}

} // namespace
