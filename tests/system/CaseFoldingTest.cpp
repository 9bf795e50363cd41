/*
 * Checks upper-casing for single bytes in code page 850 and for 16-bit units. The byte table is
 * compared with one rebuilt here from letter ranges and pairs. The wide table is tested for strict
 * order, which the binary search in WCharToUpper depends on, and the function is then compared
 * with that table over all 65536 units.
 */
#include "system/base/CaseFolding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CaseFoldingTest, UpperCaseTableWhole) {
    std::vector<uint8_t> expected(256);
    // Starting from the identity means that a code not changed below must map to itself.
    for (int32_t code = 0; code < 256; ++code) {
        expected[static_cast<size_t>(code)] = static_cast<uint8_t>(code);
    }
    for (int32_t code = 'a'; code <= 'z'; ++code) {
        expected[static_cast<size_t>(code)] = static_cast<uint8_t>(code - 0x20);
    }
    // The accented lower-case letters of code page 850 and their capitals.
    const uint8_t pairs[][2] = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
        {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
        {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
        {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
        {0xA4, 0xA5}, {0xC6, 0xC7}, {0xE4, 0xE5}, {0xEC, 0xED},
    };
    // Catches a pair lost or added when the list is edited.
    ASSERT_EQ(std::size(pairs), 28u);
    for (const auto& pair : pairs) {
        expected[pair[0]] = pair[1];
    }
    for (int32_t code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(UpperCaseTable[static_cast<size_t>(code)], expected[static_cast<size_t>(code)]);
    }
    // ð, þ and ÿ have no capital in the table.
    EXPECT_EQ(UpperCaseTable[0xD0], 0xD0);
    EXPECT_EQ(UpperCaseTable[0xE7], 0xE7);
    EXPECT_EQ(UpperCaseTable[0x98], 0x98);
    // Where char is signed, this argument is negative, so the table index must come from its
    // unsigned value.
    EXPECT_EQ(FoldCase('\x87'), '\x80');
}

TEST(CaseFoldingTest, WideUpperCaseTableIsSortedUniqueAndProper) {
    EXPECT_EQ(WideUpperCaseTable.front().lower, 0x0061);
    EXPECT_EQ(WideUpperCaseTable.front().upper, 0x0041);
    EXPECT_EQ(WideUpperCaseTable.back().lower, 0xFF5A);
    EXPECT_EQ(WideUpperCaseTable.back().upper, 0xFF3A);
    for (size_t i = 0; i < WideUpperCaseTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(WideUpperCaseTable[i].lower, WideUpperCaseTable[i].upper);
        if (i > 0) {
            // Strictly less, so one comparison proves both the order and that no lower value
            // occurs twice.
            EXPECT_LT(WideUpperCaseTable[i - 1].lower, WideUpperCaseTable[i].lower);
        }
    }
}

TEST(CaseFoldingTest, WCharToUpper) {
    // U+00FF has a capital here, U+0178, although the same letter stays unchanged in the byte
    // table.
    const struct {
        char16_t unit;
        char16_t upper;
    } cases[] = {
        {u'a', u'A'},
        {u'A', u'A'},
        {u'\u00E9', u'\u00C9'},
        {u'\u00FF', u'\u0178'},
        {u'\u0101', u'\u0100'},
        {u'\u03AC', u'\u0386'},
        {u'\u0430', u'\u0410'},
        {u'\u0561', u'\u0531'},
        {u'\u1E01', u'\u1E00'},
        {u'\u1F80', u'\u1F88'}, // to the title-case form
        {u'\u2170', u'\u2160'},
        {u'\u24D0', u'\u24B6'},
        {u'\uFF41', u'\uFF21'},
        {u'\uFF5A', u'\uFF3A'},
        // Letters whose capital folds back to another letter stay unmapped.
        {u'\u00B5', u'\u00B5'},
        {u'\u0131', u'\u0131'},
        {u'\u017F', u'\u017F'},
        {u'\u03C2', u'\u03C2'},
        {u'\u00DF', u'\u00DF'},
        {u'\u4E00', u'\u4E00'},
        {u'\0', u'\0'},
        {u'\uFFFF', u'\uFFFF'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int32_t>(c.unit));
        EXPECT_EQ(WCharToUpper(c.unit), c.upper);
    }
}

// The binary search finds every pair and nothing else.
TEST(CaseFoldingTest, WCharToUpperAgreesWithTheTableForEveryUnit) {
    // One entry for each 16-bit unit. The loops count in size_t, as a char16_t would wrap to 0
    // before reaching 0x10000.
    std::vector<char16_t> expected(0x10000);
    for (size_t unit = 0; unit < expected.size(); ++unit) {
        expected[unit] = static_cast<char16_t>(unit);
    }
    for (const WideCasePair& pair : WideUpperCaseTable) {
        expected[pair.lower] = pair.upper;
    }
    // Differences are counted and checked once, so a broken search gives one failure instead of
    // thousands.
    int32_t wrong = 0;
    for (size_t unit = 0; unit < expected.size(); ++unit) {
        if (WCharToUpper(static_cast<char16_t>(unit)) != expected[unit]) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
