/*
 * Checks copies, fills and comparisons of raw memory, including the lengths and null pointers for
 * which a copy or fill must leave the bytes alone.
 */
#include "system/base/MemHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemHelpersTest, MemCopyAllowsOverlapAndIgnoresEmptyOrNull) {
    char text[] = "abcdef";
    // Source and destination share two bytes, so a plain forward byte copy would give "ababab"
    // here.
    MemCopy(text, 4, text + 2);
    EXPECT_STREQ(text, "ababcd");
    MemCopy(text + 2, 4, text);
    EXPECT_STREQ(text, "abcdcd");
    MemCopy(nullptr, 3, text);
    MemCopy(text, 3, nullptr);
    MemCopy(text + 3, 0, text);
    MemCopy(text + 3, -5, text);
    EXPECT_STREQ(text, "abcdcd");
}

TEST(MemHelpersTest, MemFill) {
    char text[] = "abcdef";
    MemFill('x', 3, text + 1);
    EXPECT_STREQ(text, "axxxef");
    MemFill('y', -1, text);
    MemFill('y', 3, nullptr);
    EXPECT_STREQ(text, "axxxef");
}

TEST(MemHelpersTest, MemEqual) {
    const char* abc = "abc";
    const char* abd = "abd";
    // Equal is -1 and different is 0. A length of zero or less counts as equal even with one null
    // pointer; with a positive length, one null differs and two nulls match.
    const struct {
        const void* first;
        ptrdiff_t length;
        const void* second;
        int32_t expected;
    } rows[] = {
        {abc, 3, "abc", -1},  {abc, 3, abd, 0},          {abc, 2, abd, -1},
        {abc, 0, abd, -1},    {abc, -4, abd, -1},        {nullptr, 3, abc, 0},
        {abc, 3, nullptr, 0}, {nullptr, 3, nullptr, -1}, {nullptr, 0, abc, -1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MemEqual(rows[i].first, rows[i].length, rows[i].second), rows[i].expected);
    }
}

} // namespace
