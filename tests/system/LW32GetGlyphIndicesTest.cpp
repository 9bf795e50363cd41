#include "system/defines/LW32GetGlyphIndices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/ui/Font.h"
#include "system/defines/CharSets.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void Put32(Bytes& out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value);
}

struct Segment {
    uint16_t start;
    uint16_t end;
    int16_t delta;
    uint16_t rangeOffset;
};

// A format-4 subtable, big-endian as fonts store it. `length` and `segCountX2` replace the true
// values when set.
Bytes Format4(const std::vector<Segment>& segments, const std::vector<uint16_t>& glyphIds,
              int length = -1, int segCountX2 = -1) {
    const auto n = static_cast<uint32_t>(segments.size());
    Bytes out;
    Put16(out, 4);
    Put16(out, length >= 0 ? static_cast<uint32_t>(length)
                           : 16 + 8 * n + 2 * static_cast<uint32_t>(glyphIds.size()));
    Put16(out, 0);
    Put16(out, segCountX2 >= 0 ? static_cast<uint32_t>(segCountX2) : 2 * n);
    Put16(out, 0); // search range, entry selector and range shift are not used
    Put16(out, 0);
    Put16(out, 0);
    for (const Segment& s : segments) {
        Put16(out, s.end);
    }
    Put16(out, 0); // reserved
    for (const Segment& s : segments) {
        Put16(out, s.start);
    }
    for (const Segment& s : segments) {
        Put16(out, static_cast<uint16_t>(s.delta));
    }
    for (const Segment& s : segments) {
        Put16(out, s.rangeOffset);
    }
    for (uint16_t id : glyphIds) {
        Put16(out, id);
    }
    return out;
}

struct Record {
    uint16_t platform;
    uint16_t encoding;
    Bytes subtable;
};

// A cmap table: version 0, the records, then their subtables in order.
Bytes Cmap(const std::vector<Record>& records) {
    Bytes out;
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(records.size()));
    auto offset = static_cast<uint32_t>(4 + 8 * records.size());
    for (const Record& r : records) {
        Put16(out, r.platform);
        Put16(out, r.encoding);
        Put32(out, offset);
        offset += static_cast<uint32_t>(r.subtable.size());
    }
    for (const Record& r : records) {
        out.insert(out.end(), r.subtable.begin(), r.subtable.end());
    }
    return out;
}

// Reads the table as GetFontData reads one.
DWORD ReadTable(void* context, DWORD offset, void* buffer, DWORD size) {
    const auto& table = *static_cast<const Bytes*>(context);
    if (offset > table.size()) {
        return GDI_ERROR;
    }
    const DWORD count = std::min<DWORD>(size, static_cast<DWORD>(table.size() - offset));
    std::memcpy(buffer, table.data() + offset, count);
    return count;
}

// Five segments: a delta-mapped ASCII range, the range 0x90 to 0x9F, three codes through the
// glyph-id array, the euro sign and the closing 0xFFFF.
Bytes MainSubtable() {
    constexpr uint16_t kSegments = 5;
    // Segment 2's range offset points at glyph id 0: 2 x (segments - index) bytes from its word.
    return Format4({{0x20, 0x7E, -29, 0},
                    {0x90, 0x9F, 1000, 0},
                    {0x100, 0x102, 5, 2 * (kSegments - 2)},
                    {0x20AC, 0x20AC, static_cast<int16_t>(500 - 0x20AC), 0},
                    {0xFFFF, 0xFFFF, 1, 0}},
                   {10, 0, 20});
}

// Maps every code to itself.
Bytes OtherSubtable() {
    return Format4({{0x20, 0x7E, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {});
}

TEST(LW32GetGlyphIndicesTest, FormatFourLookups) {
    const Bytes table = Cmap({{3, 1, MainSubtable()}});
    LW32GetGlyphIndices glyphs(nullptr);
    ASSERT_TRUE(glyphs.LoadCmap(&ReadTable, const_cast<Bytes*>(&table)));
    struct Row {
        char16_t code;
        uint16_t glyph;
    };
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

    uint8_t available[257];
    std::memset(available, 0xEE, sizeof(available));
    ASSERT_TRUE(glyphs.GetAvailableChars(available, 255));
    EXPECT_EQ(available[256], 0xEE);
    EXPECT_EQ(available[0], 0);
    EXPECT_EQ(available[0x1F], 0);
    EXPECT_EQ(available[' '], 1);
    EXPECT_EQ(available['A'], 1);
    EXPECT_EQ(available[0x7F], 0);
    EXPECT_EQ(available[0x80], 1);
    EXPECT_EQ(available[0x93], 1);
    EXPECT_EQ(available[0xA0], 0);
}

TEST(LW32GetGlyphIndicesTest, ChoosesTheLastWindowsUnicodeOrSymbolRecord) {
    const Bytes format12 = {0, 12, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Row {
        const char* name;
        Bytes table;
        bool loaded;
        uint16_t glyphOfA;
    };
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
    manyRecords[3] = 200;
    Bytes farOffset = Cmap({{3, 1, MainSubtable()}});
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
        EXPECT_FALSE(glyphs.LoadCmap(&ReadTable, const_cast<Bytes*>(&row.table)));
        EXPECT_FALSE(glyphs.IsLoaded());
        EXPECT_EQ(glyphs.GetGlyphIndex(u'A'), 0);
    }
}

// A range offset that points past the subtable gives glyph 0 instead of a read outside it.
TEST(LW32GetGlyphIndicesTest, GlyphIdOutsideTheSubtableIsZero) {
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

    LW32GetGlyphIndices glyphs(dc);
    ASSERT_TRUE(glyphs.IsLoaded());
    std::string file;
    ASSERT_TRUE(ResolveFontFace("DejaVu Sans", FW_NORMAL, FALSE, file));
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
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

    SelectObject(dc, previous);
    EXPECT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteObject(font), TRUE);
}

} // namespace
