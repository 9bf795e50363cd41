#include "system/base/StrHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    int32_t expected;
};

// Each row also runs with the sides swapped, which must flip the sign.
void CheckThreeWay(int32_t (*compare)(const char*, const char*), const CompareCase* rows,
                   size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const CompareCase& c = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << (c.a ? c.a : "(null)") << " vs "
                                        << (c.b ? c.b : "(null)"));
        EXPECT_EQ(compare(c.a, c.b), c.expected);
        EXPECT_EQ(compare(c.b, c.a), -c.expected);
    }
}

TEST(StrHelpersTest, StrCompareNoCase) {
    const CompareCase rows[] = {
        {nullptr, nullptr, 0}, {nullptr, "", -1}, // null sorts before the empty text
        {"", "a", -1},         {"abc", "ABC", 0}, {"abc", "abd", -1},
        {"ab", "abc", -1},     {"[", "a", 1}, // folds to capitals: '[' (0x5B) after 'A' (0x41)
        {"\x87", "\x80", 0},                  // ç and Ç of the base set
        {"\xE9", "\xC9", 1},                  // accented Windows letters are not folded
        {"\x7F", "\x80", -1},                 // unsigned bytes
    };
    CheckThreeWay(StrCompareNoCase, rows, std::size(rows));
}

TEST(StrHelpersTest, StrCompareNatural) {
    const CompareCase rows[] = {
        {nullptr, nullptr, 0},
        {nullptr, "", -1},
        {"take2", "take10", -1},
        {"img2.png", "img10.png", -1},
        {"File9", "file9", 0},
        {"a01", "a1", 1}, // equal values: fewer digits first
        {"7", "07", -1},
        {"a2b", "a02a", -1}, // the digit count decides before the letters after the run
        {"x10b", "x10a", 1},
        {"a", "a1", -1},
        {"a1", "a.", 1},         // a digit against another character compares as bytes
        {"4294967297", "2", -1}, // run values wrap at 32 bits
        {"[", "a", 1},
        // Both names begin with the prefix: no digit rule.
        {"#u_b", "#U_A", 1},
        {"#u_2", "#u_10", 1},
        // Only one begins with it: the ordinary rule.
        {"#u_2", "#v_10", -1},
        // The remainders after an equal separator both begin with the prefix.
        {"d:/#u_2", "d:/#u_10", 1},
        {"d:\\#u_x", "d:\\#u_y", -1},
        {"d:/x2", "d:/x10", -1},
        {"d:/#u_2", "d:/#v_10", -1},
        // Texts that first differ inside a digit run, after a shared folder, or in case only.
        {"x/12a", "x/123", -1},
        {"tree/d9/s10.lpv", "tree/d10/s9.lpv", -1},
        {"tree/d10/s10.lpv", "tree/d10/s9.lpv", 1},
        {"Tree/D10/s2", "tree/d10/S10", -1},
        {"d:/#u_10", "d:/#u_9", -1},
        {"tree/d10/s9.lpv", "tree/d10/s9.lpv", 0},
        // Long shared paths, read a word at a time: a digit run across a word's end, a "#u_"
        // part or a plain '#' inside the shared part, case within it, one path inside another.
        {"/tmp/bench-folder/tree/d9/s10.lpv", "/tmp/bench-folder/tree/d10/s9.lpv", -1},
        {"abcdefg123x", "abcdefg1234", -1},
        {"/long/folder/name/#u_10", "/long/folder/name/#u_9", -1},
        {"/long/folder#x/a10", "/long/folder#x/a9", 1},
        {"/LONG/folder/name/s10", "/long/folder/name/s9", 1},
        {"/long/folder/name", "/long/folder/name/x", -1},
        {"/long/folder/name/s9.lpv", "/long/folder/name/s9.lpv", 0},
    };
    CheckThreeWay(StrCompareNatural, rows, std::size(rows));
}

TEST(StrHelpersTest, Equality) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
        bool equalNoCase;
    } rows[] = {
        {nullptr, "", true, true},     {nullptr, nullptr, true, true}, {"abc", "abc", true, true},
        {"abc", "ABC", false, true},   {"abc", "abd", false, false},   {"ab", "abc", false, false},
        {"\x87", "\x80", false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << (r.a ? r.a : "(null)") << " vs " << (r.b ? r.b : "(null)"));
        EXPECT_EQ(StrEqual(r.a, r.b), r.equal);
        EXPECT_EQ(StrEqualNoCase(r.a, r.b), r.equalNoCase);
    }
}

TEST(StrHelpersTest, HasHashUPrefix) {
    const struct {
        const char* text;
        bool expected;
    } rows[] = {
        {"#u_", true}, {"#U_name", true}, {"#u", false}, {"#v_", false},
        {"u_", false}, {"#u-", false},    {"", false},   {nullptr, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(null)");
        EXPECT_EQ(HasHashUPrefix(r.text), r.expected);
    }
}

TEST(StrHelpersTest, Lengths) {
    EXPECT_EQ(SafeStrLen(nullptr), 0);
    EXPECT_EQ(SafeStrLen("abc"), 3);
    EXPECT_EQ(WStrLen(nullptr), 0);
    EXPECT_EQ(WStrLen(u"ab\u00E9"), 3);
}

TEST(StrHelpersTest, StrCopyNAlwaysTerminates) {
    const struct {
        const char* source;
        int32_t n;
        const char* expected;
    } rows[] = {
        {"hello", 3, "hel"}, {"hi", 5, "hi"}, {nullptr, 3, ""}, {"x", 0, ""}, {"x", -1, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.source ? r.source : "(null)") << " n=" << r.n);
        char out[8];
        std::fill(std::begin(out), std::end(out), '#');
        StrCopyN(r.source, r.n, out);
        EXPECT_STREQ(out, r.expected);
    }
    StrCopyN("abc", 2, nullptr);
}

TEST(StrHelpersTest, SafeCopyAndAppendStayWithinTheRoom) {
    char out[5] = {'#', '#', '#', '#', '#'};
    StrCopySafe("abcdefgh", out);
    EXPECT_STREQ(out, "abcd");
    StrCopySafe("ab", out);
    StrAppendSafe("cdefgh", out);
    EXPECT_STREQ(out, "abcd");
    StrCopySafe(nullptr, out);
    EXPECT_STREQ(out, "");
    StrAppendSafe("xy", out);
    StrAppendSafe(nullptr, out);
    EXPECT_STREQ(out, "xy");

    // A destination without a terminator within its room is left alone.
    char full[3] = {'a', 'b', 'c'};
    StrAppendSafe("d", full, sizeof full);
    EXPECT_EQ(std::string(full, 3), "abc");
    StrAppendSafe("d", nullptr, 10);
    StrCopySafe("d", full, 0);
    EXPECT_EQ(std::string(full, 3), "abc");
}

// The block holds (length rounded down to a multiple of 4) + 4 bytes: writing its last byte is
// inside the allocation (AddressSanitizer reports it otherwise).
TEST(StrHelpersTest, StrDupBlockSize) {
    const std::string text = "abcdefghij";
    for (size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string source = text.substr(0, length);
        std::unique_ptr<char, decltype(&std::free)> copy(StrDup(source.c_str()), &std::free);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy.get(), source.c_str());
        copy.get()[(length & ~size_t{3}) + 3] = 'x';
    }
    EXPECT_EQ(StrDup(nullptr), nullptr);
}

} // namespace
