/*
 * Checks how character codes are turned into glyph indices through a font's cmap table, first with
 * small tables built in memory and then with a real font. The in-memory cases construct the object
 * on a null context, feed the bytes in through LoadCmap and its read callback, and then query it.
 * Glyph 0 means that a character has no glyph, and it is also the answer of an object that has
 * loaded nothing. The real-font case lets the constructor load from a device context and takes
 * FreeType's answers as the reference.
 */
#include "system/images/LW32GetGlyphIndices.h"

#include <ft2build.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include FT_FREETYPE_H

#include "platform/gdi/Font.h"
#include "system/base/CharSets.h"
#include "tests/support/CmapFixtures.h"

namespace {

using cmap_fixtures::Bytes;
using cmap_fixtures::Cmap;
using cmap_fixtures::Format4;
using cmap_fixtures::MainSubtable;
using cmap_fixtures::OtherSubtable;
using cmap_fixtures::ReadTable;
using cmap_fixtures::Segment;

TEST(LW32GetGlyphIndicesTest, FormatFourLookups) {
    const Bytes table = Cmap({{3, 1, MainSubtable()}});
    LW32GetGlyphIndices glyphs(nullptr);
    ASSERT_TRUE(glyphs.LoadCmap(&ReadTable, const_cast<Bytes*>(&table)));
    struct Row {
        char16_t code;
        uint16_t glyph;
    };
    // The ASCII rows differ from their glyph by a constant 29: 'A' is 65 and gives 36, the space
    // is 32 and gives 3. Codes next to mapped ones, such as 0x1F, 0x101 and 0x103, must give 0.
    const Row rows[] = {
        {u'A', 36},    {0x20, 3},   {0x7E, 0x7E - 29}, {0x1F, 0},   {0x80, 0},
        {0x93, 1147},  {0x100, 15}, {0x101, 0},        {0x102, 25}, {0x103, 0},
        {0x20AC, 500}, {0xFFFF, 0}, {0xFFFE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.code));
        EXPECT_EQ(glyphs.GetGlyphIndex(row.code), row.glyph);
    }
    // Windows-1252 bytes go through their UTF-16 units: 0x80 is the euro sign, 0x93 stays 0x93.
    EXPECT_EQ(glyphs.GetGlyphIndexAnsi(0x80), 500);
    EXPECT_EQ(glyphs.GetGlyphIndexAnsi(0x93), 1147);
    EXPECT_EQ(glyphs.GetGlyphIndexAnsi('A'), 36);
    EXPECT_EQ(glyphs.GetGlyphIndexAnsi(0), 0);

    // The argument 255 is the last code and is included, so 256 entries are written; the extra
    // byte at index 256 shows a write past them.
    uint8_t available[257];
    // The fill is neither 0 nor 1, so an entry that is never written fails its check as well.
    std::memset(available, 0xEE, sizeof(available));
    ASSERT_TRUE(glyphs.GetAvailableChars(available, 255));
    EXPECT_EQ(available[256], 0xEE);
    EXPECT_EQ(available[0], 0);
    EXPECT_EQ(available[0x1F], 0);
    EXPECT_EQ(available[' '], 1);
    EXPECT_EQ(available['A'], 1);
    EXPECT_EQ(available[0x7F], 0);
    // The array is indexed by Windows-1252 byte, not by UTF-16 unit: GetGlyphIndex(0x80) is 0, but
    // byte 0x80 is the euro sign, which has glyph 500.
    EXPECT_EQ(available[0x80], 1);
    EXPECT_EQ(available[0x93], 1);
    EXPECT_EQ(available[0xA0], 0);
}

TEST(LW32GetGlyphIndicesTest, ChoosesTheLastWindowsUnicodeOrSymbolRecord) {
    // A bare format 12 header in big-endian order: format 12, length 16 and no groups.
    const Bytes format12 = {0, 12, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Row {
        const char* name;
        Bytes table;
        bool loaded;
        uint16_t glyphOfA;
    };
    // A (3, 10) record after (3, 1) does not displace it, and records of platforms 0 and 1 do not
    // count even when their subtable is usable.
    const Row rows[] = {
        {"(0, 3), (3, 1), (3, 10)",
         Cmap({{0, 3, OtherSubtable()}, {3, 1, MainSubtable()}, {3, 10, format12}}), true, 36},
        {"(3, 0) symbol", Cmap({{3, 0, MainSubtable()}}), true, 36},
        {"the last one wins", Cmap({{3, 1, OtherSubtable()}, {3, 0, MainSubtable()}}), true, 36},
        {"(1, 0), (0, 3)", Cmap({{1, 0, MainSubtable()}, {0, 3, MainSubtable()}}), false, 0},
        {"(3, 1) of format 12", Cmap({{3, 1, format12}}), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LW32GetGlyphIndices glyphs(nullptr);
        EXPECT_EQ(glyphs.LoadCmap(&ReadTable, const_cast<Bytes*>(&row.table)), row.loaded);
        EXPECT_EQ(glyphs.IsLoaded(), row.loaded);
        EXPECT_EQ(glyphs.GetGlyphIndex(u'A'), row.glyphOfA);
        uint8_t available[256];
        EXPECT_EQ(glyphs.GetAvailableChars(available, 255), row.loaded);
    }
}

// Malformed tables load nothing and every lookup gives 0; nothing is read outside the table or
// the subtable (the sanitizers watch).
TEST(LW32GetGlyphIndicesTest, MalformedTablesLoadNothing) {
    const std::vector<Segment> one = {{0x20, 0x7E, -29, 0}, {0xFFFF, 0xFFFF, 1, 0}};
    Bytes shortTable = Cmap({{3, 1, MainSubtable()}});
    shortTable.erase(shortTable.end() - 4, shortTable.end());
    Bytes manyRecords = Cmap({{3, 1, MainSubtable()}});
    // Byte 3 is the low byte of the record count; 200 records of 8 bytes after the 4-byte header
    // would need 1604 bytes.
    manyRecords[3] = 200;
    Bytes farOffset = Cmap({{3, 1, MainSubtable()}});
    // The first record starts at byte 4, and its 32-bit subtable offset fills bytes 8 to 11.
    std::fill(farOffset.begin() + 8, farOffset.begin() + 12, 0xFF);
    struct Row {
        const char* name;
        Bytes table;
    };
    const Row rows[] = {
        {"no table", Bytes()},
        {"subtable shorter than its header", Cmap({{3, 1, Format4(one, {}, 10)}})},
        {"segment count beyond the length", Cmap({{3, 1, Format4(one, {}, 40, 0xFFFE)}})},
        {"length beyond the table", Cmap({{3, 1, Format4(one, {}, 2000)}})},
        {"table ends inside the subtable", shortTable},
        {"records beyond the table", manyRecords},
        {"offset beyond the table", farOffset},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LW32GetGlyphIndices glyphs(nullptr);
        // The rows are const, so the callback may only read through this pointer.
        EXPECT_FALSE(glyphs.LoadCmap(&ReadTable, const_cast<Bytes*>(&row.table)));
        EXPECT_FALSE(glyphs.IsLoaded());
        EXPECT_EQ(glyphs.GetGlyphIndex(u'A'), 0);
    }
}

// A range offset that points past the subtable gives glyph 0 instead of a read outside it.
TEST(LW32GetGlyphIndicesTest, GlyphIdOutsideTheSubtableIsZero) {
    // The range offset counts from its own word: 4 bytes skip the two offset words and reach the
    // first glyph id. So 'A' gives 7 and 'B' gives 8, while 'C' already lies past the end.
    const Bytes table =
        Cmap({{3, 1, Format4({{0x41, 0x5A, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 8})}});
    LW32GetGlyphIndices glyphs(nullptr);
    ASSERT_TRUE(glyphs.LoadCmap(&ReadTable, const_cast<Bytes*>(&table)));
    EXPECT_EQ(glyphs.GetGlyphIndex(u'A'), 7);
    EXPECT_EQ(glyphs.GetGlyphIndex(u'B'), 8);
    EXPECT_EQ(glyphs.GetGlyphIndex(u'C'), 0);
    EXPECT_EQ(glyphs.GetGlyphIndex(u'Z'), 0);
}

// DejaVu Sans through the GDI layer maps every Windows-1252 character to the glyph FreeType
// finds for it.
TEST(LW32GetGlyphIndicesTest, RealFontAgreesWithFreeType) {
    HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    LW32GetGlyphIndices none(dc);
    EXPECT_FALSE(none.IsLoaded()); // the stock system font has no tables
    HGDIOBJ previous = SelectObject(dc, font);
    ASSERT_NE(previous, nullptr);

    // The constructor loads the font selected at that moment, so this must come after
    // SelectObject.
    LW32GetGlyphIndices glyphs(dc);
    ASSERT_TRUE(glyphs.IsLoaded());
    std::string file;
    ASSERT_TRUE(ResolveFontFace("DejaVu Sans", FW_NORMAL, FALSE, file));
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    // Both sides give 0 for a missing character, so gaps in the font are compared too.
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(glyphs.GetGlyphIndexAnsi(static_cast<uint8_t>(code)),
                  FT_Get_Char_Index(face, AnsiToUnicodeTable[code]));
    }
    uint8_t available[256];
    ASSERT_TRUE(glyphs.GetAvailableChars(available, 255));
    EXPECT_EQ(available['A'], 1);
    EXPECT_EQ(available[0x80], 1);
    EXPECT_EQ(available[0x01], 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The font has to leave the context before it can be deleted.
    SelectObject(dc, previous);
    EXPECT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteObject(font), TRUE);
}

} // namespace
