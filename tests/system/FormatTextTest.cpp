#include "system/base/FormatText.h"

#include "tests/support/NonFinite.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    std::string expected;
};

// Formats every row into a heap buffer of exactly kFormatBufferSize bytes, so that AddressSanitizer
// reports any byte written past the 255 characters and the NUL.
void RunTable(const std::vector<Case>& cases) {
    const std::unique_ptr<char[]> buffer(new char[kFormatBufferSize]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        FormatTextV(buffer.get(), c.format, c.args);
        EXPECT_EQ(std::string(buffer.get()), c.expected);
    }
}

// The va_list path, as a function that receives variable arguments passes them on.
void FormatTextVa(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatTextV(buffer, format, args);
    va_end(args);
}

TEST(FormatTextTest, TextLetters) {
    RunTable({
        // S and N
        {"<%s>", {"a b "}, "<a b >"},
        {"<%S>", {nullptr}, "<>"},
        {"<%n>", {"  ab  "}, "<ab>"},
        {"<%n|>", {"   "}, "<|>"},
        // L: leading blanks dropped, cut at the width, blanks after
        {"<%l>", {"ab", 4}, "<ab  >"},
        {"<%l>", {"  ab", 3}, "<ab >"},
        {"<%l>", {"abcdef", 4}, "<abcd>"},
        {"<%.l>", {"abcdef", 4}, "<abc\xFA>"},
        {"<%.l>", {"abcd", 4}, "<abcd>"},
        {"<%.l>", {"abcdef", 0}, "<>"},
        {"<%L>", {"ab", -3}, "<>"},
        // R: trimmed, blanks in front, a longer text keeps its start
        {"<%r>", {" ab ", 4}, "<  ab>"},
        {"<%r>", {"abcdef", 4}, "<abcd>"},
        {"<%.r>", {"abcdef", 4}, "<abc\xFA>"},
        {"<%.r>", {" abcd ", 4}, "<abcd>"},
        {"<%.r>", {"abc", -1}, "<>"},
        // C: (width - length) / 2 blanks in front, blanks after up to the width
        {"<%c>", {"ab", 5}, "< ab  >"},
        {"<%c>", {"abc", 4}, "<abc >"},
        {"<%C>", {" ab ", 6}, "<  ab  >"},
        {"<%.c>", {"abcdef", 3}, "<ab\xFA>"},
        // M: at most width characters, nothing dropped or padded
        {"<%m>", {"abcdef", 3}, "<abc>"},
        {"<%.m>", {"abcdef", 3}, "<ab\xFA>"},
        {"<%.m>", {"abc", 3}, "<abc>"},
        {"<%m>", {" a ", 9}, "< a >"},
        {"<%.m>", {"abc", 0}, "<>"},
    });
}

TEST(FormatTextTest, Integers) {
    RunTable({
        {"%d", {0}, "0"},
        {"%d", {-1}, "-1"},
        {"%D", {INT_MAX}, "2147483647"},
        {"%d", {INT_MIN}, "-2147483648"},
        {"%d", {4294967295u}, "-1"},
        // I: right-aligned; '0' turns the blanks into zeros, also the one before a minus
        {"<%i>", {42, 4}, "<  42>"},
        {"<%0i>", {42, 4}, "<0042>"},
        {"<%0i>", {-42, 5}, "<00-42>"},
        {"<%i>", {-42, 3}, "<-42>"},
        {"<%i>", {-42, 2}, "<42>"},
        {"<%i>", {12345, 3}, "<345>"},
        {"<%i>", {42, 0}, "<>"},
        {"<%i>", {INT_MIN, 11}, "<-2147483648>"},
        {"<%i>", {7, 14}, "<             7>"},
        {"<%0I>", {-7, 14}, "<000000000000-7>"},
        // K: groups of three
        {"%k", {0}, "0"},
        {"%k", {999}, "999"},
        {"%k", {1000}, "1,000"},
        {"%k", {-1000}, "-1,000"},
        {"%k", {100000}, "100,000"},
        {"%k", {-1234567}, "-1,234,567"},
        {"%K", {INT_MIN}, "-2,147,483,648"},
    });
}

TEST(FormatTextTest, Hexadecimal) {
    RunTable({
        {"%h", {-1}, "FFFFFFFF"},
        {"%H", {0x1234abcd}, "1234ABCD"},
        {"%h", {10}, "0000000A"},
        {"%p", {255, 1}, "F"},
        {"%p", {255, 12}, "000000FF"},
        {"%p", {255, 0}, "F"},
        {"%P", {0x12345678, 3}, "678"},
        {"%x", {65}, "A"},
        {"%X", {0x141}, "A"},
    });
}

TEST(FormatTextTest, FloatLetters) {
    RunTable({
        // F: fixed point, never a leading blank
        {"%f", {3.14159, 3, 2}, "3.14"},
        {"%f", {-0.4, 3, 0}, "-0"},
        {"%f", {0.96, 3, 1}, "1.0"},
        {"%f", {2.5, 1, 0}, "3"},
        {"%f", {-2.5, 1, 0}, "-3"},
        {"%f", {12345.6, 3, 1}, "2345.6"},
        {"%.f", {123.456, 10, 10, 6}, "123.46"},
        {"%^f", {1e20, 21, 0}, "100000000000000000000"},
        {"%^f", {-0.25, 1, 1}, "-0.3"},
        // E: 5 digits single, 14 double, or the count after '.'
        {"%e", {12345.678}, "1.23457E+04"},
        {"%^e", {12345.678}, "1.23456780000000E+004"},
        {"%.e", {12345.678, 2}, "1.23E+04"},
        {"%.^e", {-0.000123, 3}, "-1.230E-004"},
        {"%e", {0.0}, "0.00000E+00"},
        // U: automatic form
        {"%u", {123456.7}, "123457.0"},
        {"%u", {2000000.0}, "2.00000E+06"},
        {"%^u", {2000000000.0}, "2.00000000000000E+009"},
        {"%u", {-99.99996}, "-100.0"},
        {"%u", {0.0001}, "1.00000E-04"},
        {"%^u", {0.0001}, "1.00000000000000E-004"},
        {"%u", {1.0 / 3.0}, "0.333333"},
        {"%^u", {1.0 / 3.0}, "0.333333333333333"},
        // U with a maximum length: fixed form below 1e11
        {"%.u", {3.14159, 8}, "3.141590"},
        {"%.^u", {3.14159, 8}, "3.141590"},
        {"%.^u", {12345678901.0, 8}, "12345678901"},
        {"%.^u", {123456789012.0, 8}, "1.23456789012000E+011"},
        {"%.^u", {1234567890.4, 8}, "1234567890"},
        {"%.u", {2.5, 0}, "2.5"},
        // An integer is accepted where a number is expected
        {"%u", {5}, "5.0"},
    });
}

TEST(FormatTextTest, NonFiniteNumbersHaveOneText) {
    RunTable({
        {"%f|%^f", {kNaN, 3, 2, kNaN, 3, 2}, "NaN|NaN"},
        {"%f|%^f", {kInf, 3, 2, -kInf, 3, 2}, "Inf|-Inf"},
        {"%e|%^e", {-kInf, kInf}, "-Inf|Inf"},
        {"%.e|%.^e", {kNaN, 3, kNaN, 3}, "NaN|NaN"},
        {"%u|%^u", {kInf, -kInf}, "Inf|-Inf"},
        {"%.u|%.^u", {kNaN, 8, kNaN, 8}, "NaN|NaN"},
        // Beyond the float range the single-precision forms see an infinity.
        {"%f|%e|%u", {1e300, 3, 0, -1e39, 1e39}, "Inf|-Inf|Inf"},
    });
}

TEST(FormatTextTest, FormatSyntax) {
    RunTable({
        {"100%%", {}, "100%"},
        {"%5d", {}, "5d"},
        {"%z|", {}, "z|"},
        {"ab%", {}, "ab"},
        {"ab%.^0", {}, "ab"},
        {"%^.e", {-0.000123, 3}, "-1.230E-004"},
        {"%00.^e", {1.0, 1}, "1.0E+000"},
        {"plain text", {}, "plain text"},
        {"", {}, ""},
        // Flags that do not apply are ignored.
        {"%^d %.s %0k", {5, "x", 1000}, "5 x 1,000"},
    });
}

TEST(FormatTextTest, CheckedArgumentsFormatMissingAndMismatchedAsEmptyOrZero) {
    RunTable({
        {"[%s][%d][%f][%l]", {}, "[][0][0][]"},
        {"[%s][%d]", {42, "x"}, "[][0]"},
        {"[%d][%u]", {2.5, "x"}, "[0][0.0]"},
        {"[%s]", {"a", "extra", 3}, "[a]"},
        {"[%h]", {4294967295u}, "[FFFFFFFF]"},
        {"[%x%x]", {'o', static_cast<unsigned char>('k')}, "[ok]"},
    });
}

TEST(FormatTextTest, OutsideTextIsAnArgumentNeverAFormat) {
    char buffer[kFormatBufferSize];
    const char* outside = "50%d $$c1%s%";
    FormatText(buffer, "%s", outside);
    EXPECT_STREQ(buffer, outside);
}

TEST(FormatTextTest, VaListArguments) {
    char buffer[kFormatBufferSize];
    FormatTextVa(buffer, "Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!", 12, 0, 10);
    EXPECT_STREQ(buffer, "Value ($$c112$$c0) is not in range $$c1[0, 10]$$c0!");
    FormatTextVa(buffer, "%.l|%0i|%^u|%.f|%s|%k", "abcdef", 4, -42, 5, 0.5, 123.456, 10, 10, 6,
                 static_cast<const char*>(nullptr), -1000);
    EXPECT_STREQ(buffer, "abc\xFA|00-42|0.5|123.46||-1,000");
}

// Arguments whose value an int or a double would not keep, and pointers that are no texts, do not
// compile.
static_assert(std::is_constructible_v<FormatArg, uint32_t>);
static_assert(std::is_constructible_v<FormatArg, const char (&)[3]>);
static_assert(!std::is_constructible_v<FormatArg, int64_t>);
static_assert(!std::is_constructible_v<FormatArg, size_t>);
static_assert(!std::is_constructible_v<FormatArg, bool>);
static_assert(!std::is_constructible_v<FormatArg, long double>);
static_assert(!std::is_constructible_v<FormatArg, const unsigned char*>);
static_assert(!std::is_constructible_v<FormatArg, void*>);

TEST(FormatTextTest, CheckedFrontEndTakesOrdinaryArguments) {
    char buffer[kFormatBufferSize];
    const int16_t low = -5;
    const float ratio = 0.5f;
    char name[] = "scan";
    FormatText(buffer, "%s: %d..%d %u %s", name, low, 7u, ratio, "end");
    EXPECT_STREQ(buffer, "scan: -5..7 0.5 end");
    FormatAppend(" +%d", buffer, 1);
    EXPECT_STREQ(buffer, "scan: -5..7 0.5 end +1");
}

TEST(FormatTextTest, NullBufferAndNullFormat) {
    char buffer[kFormatBufferSize] = "keep";
    FormatAppend(nullptr, buffer, 1);
    EXPECT_STREQ(buffer, "keep");
    FormatText(buffer, nullptr);
    EXPECT_STREQ(buffer, "");
    FormatText(nullptr, "%d", 1);
    FormatAppend("%d", nullptr, 1);
}

// The text never grows beyond 255 characters, whatever the widths, counts and precisions ask
// for; a buffer that already holds 250 characters takes at most 5 more.
TEST(FormatTextTest, RoomIsNeverExceeded) {
    struct RoomCase {
        const char* format;
        std::vector<FormatArg> args;
        std::string added;
    };
    const std::string a200(200, 'a');
    const std::vector<RoomCase> cases = {
        {"%s", {"0123456789"}, "01234"},
        {"%l", {"ab", INT_MAX}, "ab   "},
        {"%.l", {"abcdefgh", 4}, "abc\xFA"},
        {"%.l", {"abcdefgh", 5}, "abcde"},
        {"%r", {"ab", INT_MAX}, "     "},
        {"%.r", {"abcdefgh", 7}, "abcd\xFA"},
        {"%c", {"ab", INT_MAX}, "     "},
        {"%.m", {"abcdefgh", 7}, "abcd\xFA"},
        {"%.m", {a200.c_str(), INT_MAX}, "aaaa\xFA"},
        {"%n", {"abc   de  "}, "abc"},
        {"%i", {42, INT_MAX}, "     "},
        {"%0i", {-42, 1000}, "00000"},
        {"%i", {123456, 6}, "12345"},
        {"%k", {-1234567}, "-1,23"},
        {"%p", {-1, INT_MAX}, "FFFFF"},
        // Single precision scales by the float 10^19, just below the exact power.
        {"%f", {1.5, INT_MAX, INT_MAX}, "1.499"},
        {"%^f", {-1e10, INT_MAX, INT_MAX}, "-1000"},
        {"%.^f", {1.5, 1, 19, INT_MAX}, "1.500"},
        {"%.^e", {1.5, INT_MAX}, "1.500"},
        {"%.^u", {1.5, INT_MAX}, "1.500"},
        {"x%dyz", {7}, "x7yz"},
        {"%d%d", {123, 456}, "12345"},
    };
    const std::unique_ptr<char[]> buffer(new char[kFormatBufferSize]);
    const std::string prefix(250, '-');
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.format);
        std::memcpy(buffer.get(), prefix.c_str(), prefix.size() + 1);
        FormatAppendV(c.format, buffer.get(), c.args);
        EXPECT_EQ(std::string(buffer.get()), prefix + c.added);
    }
    // A full buffer takes nothing, also no terminator beyond its end.
    const std::string full(kFormatMaxText, 'z');
    std::memcpy(buffer.get(), full.c_str(), full.size() + 1);
    FormatAppend("%s", buffer.get(), "more");
    EXPECT_EQ(std::string(buffer.get()), full);
}

// N takes back the blanks it copied at the end, but the room they used stays used.
TEST(FormatTextTest, RemovedTrailingBlanksStillCountAgainstTheRoom) {
    char buffer[kFormatBufferSize];
    const std::string prefix(245, '-');
    std::memcpy(buffer, prefix.c_str(), prefix.size() + 1);
    FormatAppend("%nXYZ", buffer, "ab      ");
    EXPECT_EQ(std::string(buffer), prefix + "abXY");
}

} // namespace
