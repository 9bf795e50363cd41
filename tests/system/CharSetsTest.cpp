/*
 * Checks the conversions between base, Windows and Unicode character codes, first table by table
 * and then through the text functions built on them. The literal high half anchors the
 * base-to-Windows table, and the inverse test then ties the opposite table to it, so the expected
 * values are written out only once. The text tests use the same mappings and add what the tables
 * cannot show: raw runs, blanks for codes without a counterpart, termination and limited room.
 * Buffers are filled with '#' beforehand wherever a missing or stray write has to show.
 */
#include "system/base/CharSets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The base-to-Windows table from 0x80 on (0x00 to 0x7F map to themselves).
// clang-format off
constexpr uint8_t kExpectedHighHalf[128] = {
    /* 0x80 */ 0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7,
    /* 0x88 */ 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    /* 0x90 */ 0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,
    /* 0x98 */ 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0x00, 0x00,
    /* 0xA0 */ 0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0x00, 0x00,
    /* 0xA8 */ 0xBF, 0xAE, 0x00, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    /* 0xB0 */ 0x91, 0x92, 0x00, 0x00, 0x00, 0xC1, 0xC2, 0xC0,
    /* 0xB8 */ 0xA9, 0x00, 0x00, 0x00, 0x00, 0xA2, 0xA5, 0x00,
    /* 0xC0 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3, 0xC3,
    /* 0xC8 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /* 0xD0 */ 0x00, 0x00, 0xCA, 0xCB, 0xC8, 0x00, 0xCD, 0xCE,
    /* 0xD8 */ 0xCF, 0x00, 0x00, 0x00, 0x00, 0xA6, 0xCC, 0x00,
    /* 0xE0 */ 0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0x00,
    /* 0xE8 */ 0x00, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    /* 0xF0 */ 0x00, 0x00, 0x84, 0x00, 0xB6, 0xA7, 0x00, 0x00,
    /* 0xF8 */ 0xB0, 0x00, 0x85, 0x81, 0x82, 0x83, 0x80, 0x00,
};
// clang-format on

TEST(CharSetsTest, BaseToAnsiTableWhole) {
    for (int32_t code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const uint8_t expected =
            code < 0x80 ? static_cast<uint8_t>(code) : kExpectedHighHalf[code - 0x80];
        EXPECT_EQ(BaseToAnsiTable[static_cast<size_t>(code)], expected);
    }
}

// Zero does double duty in both tables: it is the code of the terminator and the mark for "no
// counterpart". Code 0 is therefore checked alone, and the other codes are split into those that
// must give 0 and those that must come back unchanged.
TEST(CharSetsTest, AnsiToBaseTableIsTheExactInverse) {
    // The 44 non-zero Windows codes that no base code reaches.
    std::set<int32_t> unmapped = {0xA4, 0xA8, 0xAA, 0xAC, 0xAD, 0xBE,
                                  0xD0, 0xD7, 0xDE, 0xF0, 0xF7, 0xFE};
    // This range adds 11 codes and the next one 14; with the 12 listed above and the 7 below that
    // makes 44. 0x91 and 0x92 are left out because base codes 0xB0 and 0xB1 reach them.
    for (int32_t code = 0x86; code <= 0x90; ++code) {
        unmapped.insert(code);
    }
    for (int32_t code = 0x93; code <= 0xA0; ++code) {
        unmapped.insert(code);
    }
    for (int32_t code : {0xB1, 0xB2, 0xB3, 0xB7, 0xB8, 0xB9, 0xBA}) {
        unmapped.insert(code);
    }
    // A set drops duplicates silently, so the size shows whether a code was listed twice or lies
    // in two ranges.
    ASSERT_EQ(unmapped.size(), 44u);

    EXPECT_EQ(AnsiToBaseTable[0], 0);
    for (int32_t ansi = 1; ansi < 256; ++ansi) {
        SCOPED_TRACE(ansi);
        const uint8_t base = AnsiToBaseTable[static_cast<size_t>(ansi)];
        if (unmapped.count(ansi) != 0) {
            EXPECT_EQ(base, 0);
        } else {
            // A mapped code whose entry is wrongly 0 fails here too, because BaseToAnsiTable[0] is
            // 0 and `ansi` starts at 1.
            EXPECT_EQ(BaseToAnsiTable[base], ansi);
        }
    }
    // The same round trip started from the base side: 0x82 gives 0xE9, which must give 0x82 again.
    // If two base codes shared a Windows code, at least one of them would fail here.
    for (int32_t base = 0; base < 256; ++base) {
        const uint8_t ansi = BaseToAnsiTable[static_cast<size_t>(base)];
        if (ansi != 0) {
            EXPECT_EQ(AnsiToBaseTable[ansi], base) << "base code " << base;
        }
    }
}

// The other 253 codes keep their number as the Unicode unit, including the rest of 0x80 to 0x9F.
// The three exceptions are the codes in that range which stand for the euro sign and the two
// single quotes.
TEST(CharSetsTest, AnsiToUnicodeTableTranslatesOnlyThreeC1Codes) {
    for (int32_t code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        char16_t expected = static_cast<char16_t>(code);
        if (code == 0x80) {
            expected = u'\u20AC';
        } else if (code == 0x91) {
            expected = u'\u2018';
        } else if (code == 0x92) {
            expected = u'\u2019';
        }
        EXPECT_EQ(AnsiToUnicodeTable[static_cast<size_t>(code)], expected);
    }
}

enum class Direction { AnsiToBase, BaseToAnsi };

// `source` is passed on as a C string, so a zero byte inside it would end the text early.
// `expected` is written without the terminator, which the test adds itself.
struct ConvertCase {
    const char* name;
    Direction direction;
    std::string source;
    std::string expected;
};

// The bytes 1, 1 open a raw run and 1, 2 close it; both pairs are copied and everything between
// them stays unconverted. In the raw run case 0xE9 and 0x82 survive inside the run, while the 0xE9
// after it becomes 0xDA. A code without a counterpart turns into a space, since the table's 0
// would end the text.
const ConvertCase kConvertCases[] = {
    {"accented letter", Direction::BaseToAnsi, "\x82la", "\xE9la"},
    {"accented letter back", Direction::AnsiToBase, "\xE9la", "\x82la"},
    {"reused slots", Direction::BaseToAnsi, "\xB0\xB1\xF2\xFA\xFB\xFC\xFD\xFE",
     "\x91\x92\x84\x85\x81\x82\x83\x80"},
    {"reused slots back", Direction::AnsiToBase, "\x91\x92\x84\x85\x81\x82\x83\x80",
     "\xB0\xB1\xF2\xFA\xFB\xFC\xFD\xFE"},
    {"unmapped Windows code becomes a blank", Direction::AnsiToBase, "a\xD7z", "a z"},
    {"unmapped base code becomes a blank", Direction::BaseToAnsi, "\x9E\xB2", "  "},
    {"raw run copied, byte after it converted", Direction::BaseToAnsi,
     "A\x01\x01\xE9\x82\x01\x02\xE9", "A\x01\x01\xE9\x82\x01\x02\xDA"},
    {"unclosed run lasts to the end", Direction::BaseToAnsi, "\x82\x01\x01\x82\x82",
     "\xE9\x01\x01\x82\x82"},
    {"lone escape outside a run maps to itself", Direction::BaseToAnsi, "\x01\x82", "\x01\xE9"},
    {"escape inside a run without 1 or 2 is part of the run", Direction::BaseToAnsi,
     "\x01\x01\x82\x01\x03\x82\x01\x02\x82", "\x01\x01\x82\x01\x03\x82\x01\x02\xE9"},
    {"closing pair without a run", Direction::BaseToAnsi, "\x01\x02\x82", "\x01\x02\xE9"},
    {"escape at the end", Direction::AnsiToBase, "\xE9\x01", "\x82\x01"},
    {"empty", Direction::AnsiToBase, "", ""},
};

TEST(CharSetsTest, ConvertersKeepLengthAndRawRuns) {
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.name);
        std::string out(c.source.size() + 1, '#');
        if (c.direction == Direction::AnsiToBase) {
            AnsiToBaseText(c.source.c_str(), out.data(), out.size());
        } else {
            BaseToAnsiText(c.source.c_str(), out.data(), out.size());
        }
        // Comparing the whole buffer checks the terminator as well as the text. With one byte more
        // than the source, a result that is too short would leave a '#' behind.
        EXPECT_EQ(out, c.expected + '\0');
    }
}

// Room counts the terminator: 3 bytes hold "ab" and a zero, and the fourth byte must keep its '#'.
TEST(CharSetsTest, ConvertersStayWithinTheirRoom) {
    char out[4] = {'#', '#', '#', '#'};
    AnsiToBaseText("abcdef", out, 3);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(out[3], '#');

    BaseToAnsiText(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "") << "a null source is an empty text";
    // Neither a null destination nor a room of 0 leaves a place even for the terminator; these two
    // calls only have to return.
    BaseToAnsiText("abc", nullptr, 10);
    BaseToAnsiText("abc", out, 0);

    // For wide text the room is counted in char16_t units, not bytes: 2 units are one character
    // and the terminator.
    char16_t wide[3] = {u'#', u'#', u'#'};
    AnsiToUnicodeText("abc", wide, 2, u'?');
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'\0');
    EXPECT_EQ(wide[2], u'#');

    UnicodeToAnsiText(u"abc", out, 2, '?');
    EXPECT_STREQ(out, "a");
}

TEST(CharSetsTest, UnicodeToBaseChar) {
    // The results follow the way through the Windows code: U+20AC is 0x80 there and 0xFE in base.
    // U+0080 ends at the same 0xFE, and U+0091 joins U+2018 at 0xB0. U+00D7 has a Windows code but
    // no base code, so it gives 0 just like U+4E00.
    const struct {
        char16_t unit;
        uint8_t base;
    } cases[] = {
        {u'A', 'A'},       {u'\u00E9', 0x82}, {u'\u2018', 0xB0}, {u'\u2019', 0xB1},
        {u'\u20AC', 0xFE}, {u'\u0080', 0xFE}, {u'\u0091', 0xB0}, {u'\u00D7', 0x00},
        {u'\u201C', 0x00}, {u'\u4E00', 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int32_t>(c.unit));
        EXPECT_EQ(UnicodeToBaseChar(c.unit), c.base);
    }
}

TEST(CharSetsTest, UnicodeAndAnsiTexts) {
    char ansi[8];
    // U+00D7 becomes '?' although its number is a valid Windows code, because no base code reaches
    // it. The seven results and the terminator fill the 8 bytes exactly.
    UnicodeToAnsiText(u"\u2019\u20AC\u00D7\u4E00\u0080A\u00E9", ansi, sizeof ansi, '?');
    // The literal is split because 'A' is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_STREQ(ansi, "\x92\x80??\x80"
                       "A\xE9");

    char16_t wide[8];
    // This direction is more lenient: 0x93 and 0x81 pass through with their own numbers, so the
    // '?' is never used here.
    AnsiToUnicodeText("\x93\x80\x91\x81\xE9", wide, 8, u'?');
    EXPECT_EQ(std::u16string(wide), u"\u0093\u20AC\u2018\u0081\u00E9");
}

} // namespace
