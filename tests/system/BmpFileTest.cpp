/*
 * Checks reading, writing and saving of BMP pictures by building files byte by byte and comparing
 * the resulting bitmap rows, palettes, flags and error texts exactly. The reading tests fill a
 * BmpSpec, turn it into bytes with Build and pass these to LoadBytes; the writing tests go the
 * other way, from CreateFromData through WriteBytes, and often load the result again. The save
 * tests work on real files in a TempFolder and also look at which names remain there. The bitmaps
 * are local to their tests; the file system fakes are shared state and must be put back after use.
 */
#include "system/bitmaps/BmpFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Palette bytes as a file stores them: blue, green, red and a fourth byte per entry (three
// bytes without it).
Bytes FilePalette(int entries, int entrySize) {
    // The three channels start ten apart and grow with i, so swapped channels or a reader that is
    // off by some bytes give wrong numbers. Entry 4 is blue 14, green 24, red 34.
    Bytes palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back(static_cast<uint8_t>(10 + i)); // blue
        palette.push_back(static_cast<uint8_t>(20 + i)); // green
        palette.push_back(static_cast<uint8_t>(30 + i)); // red
        if (entrySize == 4) {
            palette.push_back(0);
        }
    }
    return palette;
}

// Red, green and blue of palette entry i.
Bytes PaletteRgb(const HBitmap& bitmap, int i) {
    // An entry takes four bytes in memory with byte 0 unused, then red, green and blue, the
    // reverse of the file's order. There is no range check, so i must be below the palette count.
    const uint8_t* entry = bitmap.GetPalette() + 4 * i;
    return {entry[1], entry[2], entry[3]};
}

TEST(BmpFileTest, TwentyFourBitsBottomUp) {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    // Bottom row first: (0, 0, 0) and (0x80, 0x40, 0x20); then the top row (0x08, 0x10, 0xF8)
    // and white; each row padded to 8 bytes.
    spec.pixels = {0, 0, 0, 0x80, 0x40, 0x20, 0, 0, 0x08, 0x10, 0xF8, 0xFF, 0xFF, 0xFF, 0, 0};
    // The same file is loaded twice below, first as 32 bits and then as 16 bits, into the same
    // bitmap, so the second load also has to replace the first picture.
    const Bytes file = spec.Build();

    HBitmap bitmap;
    EXPECT_FALSE(LoadBytes(file, bitmap, true, false).IsError());
    ASSERT_FALSE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetFlags(), HBitmap::kRgb32);
    // Units are 16-bit words: two pixels of four bytes make 8 bytes, or 4 units. The 5-5-5 load
    // below needs 2 units for the same width.
    EXPECT_EQ(bitmap.GetUnitsPerLine(), 4);
    // Row 0 is the top row, although the file stores it last. The fourth byte of a pixel is 0
    // because the file has no alpha.
    EXPECT_EQ(RowBytes(bitmap, 0, 8), (Bytes{0x08, 0x10, 0xF8, 0, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(RowBytes(bitmap, 1, 8), (Bytes{0, 0, 0, 0, 0x80, 0x40, 0x20, 0}));

    EXPECT_FALSE(LoadBytes(file, bitmap, false, false).IsError());
    EXPECT_EQ(bitmap.GetFlags(), HBitmap::kRgb555);
    EXPECT_EQ(bitmap.GetUnitsPerLine(), 2);
    // Each channel loses its low three bits: blue 0x08 becomes 1, green 0x10 becomes 2 and red
    // 0xF8 becomes 31, so the word is 31 << 10 | 2 << 5 | 1 = 0x7C41, stored low byte first. White
    // becomes 0x7FFF.
    EXPECT_EQ(RowBytes(bitmap, 0, 4), (Bytes{0x41, 0x7C, 0xFF, 0x7F}));
    EXPECT_EQ(RowBytes(bitmap, 1, 4), (Bytes{0x00, 0x00, 0x10, 0x11}));
}

TEST(BmpFileTest, ThirtyTwoBitsAndAlpha) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 2;
    spec.bitCount = 32;
    // The bottom pixel comes first. Both pixels have a fourth byte other than 0, so a load without
    // alpha must be seen to clear it.
    spec.pixels = {0xF8, 0, 0, 0x80, 0x10, 0x20, 0x40, 0x90};
    const Bytes file = spec.Build();
    struct Row {
        bool trueColor;
        bool alpha;
        int flags;
        Bytes top;
        Bytes bottom;
    };
    // In the last row alpha is asked for but the result is plain 5-5-5 without the alpha flag. Its
    // top pixel is 8 << 10 | 4 << 5 | 2 = 0x2082, and the two bytes after the word are row
    // padding.
    const Row rows[] = {
        {true,
         true,
         HBitmap::kRgb32 | HBitmap::kAlpha,
         {0x10, 0x20, 0x40, 0x90},
         {0xF8, 0, 0, 0x80}},
        {true, false, HBitmap::kRgb32, {0x10, 0x20, 0x40, 0}, {0xF8, 0, 0, 0}},
        {false, true, HBitmap::kRgb555, {0x82, 0x20, 0, 0}, {0x1F, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.trueColor << row.alpha);
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(file, bitmap, row.trueColor, row.alpha).IsError());
        EXPECT_EQ(bitmap.GetFlags(), row.flags);
        EXPECT_EQ(RowBytes(bitmap, 0, 4), row.top);
        EXPECT_EQ(RowBytes(bitmap, 1, 4), row.bottom);
    }
}

// 16 bits are 5-6-5 only with BI_BITFIELDS and bit 15 set in the red mask as the file stores
// it; otherwise the words are 5-5-5 as they stand.
TEST(BmpFileTest, SixteenBitMasks) {
    struct Row {
        const char* name;
        uint32_t compression;
        uint32_t redMask;
        Bytes words;
    };
    const Row rows[] = {
        {"5-6-5", 3, 0x0000F800, {0x00, 0x7C, 0xFF, 0x03}},
        {"5-5-5 masks", 3, 0x00007C00, {0x00, 0xF8, 0xFF, 0x07}},
        {"BI_RGB", 0, 0, {0x00, 0xF8, 0xFF, 0x07}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BmpSpec spec;
        spec.width = 2;
        // A negative height marks a file stored top row first, so the pixels below stand in the
        // order in which they are read back.
        spec.height = -1;
        spec.bitCount = 16;
        spec.compression = row.compression;
        // The three masks follow the 40-byte header, where a palette would otherwise stand, which
        // is why they go into the palette field. The green mask is the 5-6-5 one in both bit-field
        // rows, so the red mask alone decides the outcome.
        if (row.compression == 3) {
            AppendLE(spec.palette, row.redMask, 4);
            AppendLE(spec.palette, 0x07E0, 4);
            AppendLE(spec.palette, 0x001F, 4);
        }
        // The words are 0xF800 and 0x07FF. Read as 5-6-5, red 31 moves down to 0x7C00, and green
        // 63 is halved to 31 beside blue 31, which gives 0x03FF. Read as 5-5-5 they pass
        // unchanged.
        spec.pixels = {0x00, 0xF8, 0xFF, 0x07};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        // The load asks for true colour, yet a 16-bit file stays at 16 bits and gets no palette;
        // the masks must not end up as palette entries.
        EXPECT_EQ(bitmap.GetFlags(), HBitmap::kRgb555);
        EXPECT_EQ(bitmap.GetPaletteCount(), 0);
        EXPECT_EQ(bitmap.GetPaletteHandle().GetValue(), HMem::kNone);
        EXPECT_EQ(RowBytes(bitmap, 0, 4), row.words);
    }
}

TEST(BmpFileTest, PaletteCounts) {
    {
        // 4 bits with 5 colours used: 5 entries; indices 1, 2, 3.
        BmpSpec spec;
        spec.width = 3;
        spec.height = -1;
        spec.bitCount = 4;
        spec.clrUsed = 5;
        spec.palette = FilePalette(5, 4);
        // Two pixels share a byte, the left one in the high half: 0x12 and 0x30 give 1, 2, 3 and
        // an unused half. The two zeros pad the row to four bytes.
        spec.pixels = {0x12, 0x30, 0, 0};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        EXPECT_EQ(bitmap.GetFlags(), HBitmap::kIndexed8 | HBitmap::kSmallPalette);
        EXPECT_EQ(bitmap.GetPaletteCount(), 5);
        EXPECT_EQ(PaletteRgb(bitmap, 4), (Bytes{34, 24, 14}));
        EXPECT_EQ(RowBytes(bitmap, 0, 3), (Bytes{1, 2, 3}));
    }
    {
        // 8 bits with 0 colours used: 256 entries, those beyond the file's two black.
        BmpSpec spec;
        spec.width = 2;
        spec.height = 1;
        spec.bitCount = 8;
        spec.palette = FilePalette(2, 4);
        spec.pixels = {1, 0, 0, 0};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        EXPECT_EQ(bitmap.GetFlags(), HBitmap::kIndexed8);
        EXPECT_EQ(bitmap.GetPaletteCount(), 256);
        EXPECT_EQ(PaletteRgb(bitmap, 1), (Bytes{31, 21, 11}));
        EXPECT_EQ(PaletteRgb(bitmap, 2), (Bytes{0, 0, 0}));
        EXPECT_EQ(PaletteRgb(bitmap, 255), (Bytes{0, 0, 0}));
        // The pixels follow directly after the two stored entries. If the reader took 256 entries
        // from the file, it would swallow them as colours and this row would be wrong.
        EXPECT_EQ(RowBytes(bitmap, 0, 2), (Bytes{1, 0}));
    }
}

// The core header and the longer headers load like the 40-byte one; headers up to 64 bytes
// carry 3-byte palette entries.
TEST(BmpFileTest, HeaderForms) {
    struct Row {
        uint32_t headerSize;
        int entrySize;
    };
    // The 64-byte header groups with the core header by its entry size, not with the longer ones.
    // Reading 3-byte entries as 4-byte ones would start entry 1 at byte 4 and take 21 for its blue
    // instead of 11.
    const Row rows[] = {{40, 4}, {12, 3}, {64, 3}, {108, 4}, {124, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.headerSize);
        BmpSpec spec;
        spec.headerSize = row.headerSize;
        spec.width = 2;
        spec.height = 2;
        spec.bitCount = 8;
        // Only two entries are stored although 256 are announced, so the black entry 2 checked
        // below must come from the loader. The core header has no field for this count and must
        // still give 256.
        spec.clrUsed = 256;
        spec.palette = FilePalette(2, row.entrySize);
        // The two rows differ, bottom 1, 0 and top 0, 1, so the row order is checked for the core
        // header too.
        spec.pixels = {1, 0, 0, 0, 0, 1, 0, 0};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        ASSERT_FALSE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.GetWidth(), 2);
        EXPECT_EQ(bitmap.GetHeight(), 2);
        EXPECT_EQ(bitmap.GetPaletteCount(), 256);
        EXPECT_EQ(PaletteRgb(bitmap, 0), (Bytes{30, 20, 10}));
        EXPECT_EQ(PaletteRgb(bitmap, 1), (Bytes{31, 21, 11}));
        EXPECT_EQ(PaletteRgb(bitmap, 2), (Bytes{0, 0, 0}));
        EXPECT_EQ(RowBytes(bitmap, 0, 2), (Bytes{0, 1}));
        EXPECT_EQ(RowBytes(bitmap, 1, 2), (Bytes{1, 0}));
    }
}

TEST(BmpFileTest, OneBitPixels) {
    BmpSpec spec;
    spec.width = 10;
    spec.height = -1;
    spec.bitCount = 1;
    spec.palette = FilePalette(2, 4);
    // The highest bit is the leftmost pixel: 0xB0 is 1011 0000 and 0x40 starts with 01, which
    // makes ten pixels. The other six bits of the second byte lie beyond the width and must be
    // ignored.
    spec.pixels = {0xB0, 0x40, 0, 0};
    HBitmap bitmap;
    EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
    EXPECT_EQ(bitmap.GetPaletteCount(), 2);
    EXPECT_EQ(RowBytes(bitmap, 0, 10), (Bytes{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST(BmpFileTest, RunLengthCodedFiles) {
    {
        // RLE8, bottom row first: the rows come out mirrored into top-first order.
        BmpSpec spec;
        spec.width = 4;
        spec.height = 2;
        spec.bitCount = 8;
        spec.compression = 1;
        spec.palette = FilePalette(4, 4);
        // Pairs of count and value: four 1s, then 0, 0 ends the line, two 2s, two 3s, and 0, 1
        // ends the bitmap. The first line decoded is the bottom one.
        spec.pixels = {4, 1, 0, 0, 2, 2, 2, 3, 0, 1};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        EXPECT_EQ(bitmap.GetPaletteCount(), 256);
        EXPECT_EQ(RowBytes(bitmap, 0, 4), (Bytes{2, 2, 3, 3}));
        EXPECT_EQ(RowBytes(bitmap, 1, 4), (Bytes{1, 1, 1, 1}));
    }
    {
        BmpSpec spec;
        spec.width = 5;
        spec.height = 1;
        spec.bitCount = 4;
        spec.compression = 2;
        spec.palette = FilePalette(16, 4);
        // A run of RLE4 alternates between the two halves of its value byte, so five pixels of
        // 0x12 are 1, 2, 1, 2, 1.
        spec.pixels = {5, 0x12, 0, 1};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        EXPECT_EQ(bitmap.GetPaletteCount(), 16);
        EXPECT_EQ(RowBytes(bitmap, 0, 5), (Bytes{1, 2, 1, 2, 1}));
    }
    {
        // Data cut short: what is there is decoded, the rest stays index 0.
        BmpSpec spec;
        spec.width = 4;
        spec.height = 2;
        spec.bitCount = 8;
        spec.compression = 1;
        // The header promises 100 bytes but three follow: a full run for the bottom row and half
        // of an escape pair. Unlike uncompressed pixels cut short, this is no error, and the top
        // row keeps its zeros.
        spec.sizeImage = 100;
        spec.pixels = {4, 1, 0};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        EXPECT_EQ(RowBytes(bitmap, 0, 4), (Bytes{0, 0, 0, 0}));
        EXPECT_EQ(RowBytes(bitmap, 1, 4), (Bytes{1, 1, 1, 1}));
    }
}

TEST(BmpFileTest, RefusedFiles) {
    const auto spec24 = [](int32_t width, int32_t height) {
        BmpSpec spec;
        spec.width = width;
        spec.height = height;
        // Four bytes are one padded row of a 1 x 1 picture at 24 bits, so the valid sizes below
        // fail for the reason under test and not for lack of data.
        spec.pixels = Bytes(4, 0);
        return spec;
    };
    BmpSpec notBm = spec24(1, 1);
    Bytes notBmFile = notBm.Build();
    notBmFile[0] = 'X';
    BmpSpec twoBits = spec24(1, 1);
    twoBits.bitCount = 2;
    BmpSpec twentyBits = spec24(1, 1);
    twentyBits.bitCount = 20;
    BmpSpec coreTwoBits = spec24(1, 1);
    // The core header has a layout of its own, so its bit count is checked here separately from
    // that of the longer header.
    coreTwoBits.headerSize = 12;
    coreTwoBits.bitCount = 2;
    BmpSpec rle4Of8 = spec24(1, 1);
    rle4Of8.bitCount = 8;
    rle4Of8.compression = 2;
    BmpSpec rle8Of4 = spec24(1, 1);
    rle8Of4.bitCount = 4;
    rle8Of4.compression = 1;
    BmpSpec jpeg = spec24(1, 1);
    jpeg.compression = 4;
    // Four rows of 12 bytes would need 48 bytes, and the lambda supplies 4.
    BmpSpec truncated = spec24(4, 4);

    struct Row {
        const char* name;
        Bytes file;
        const char* error;
    };
    // INT_MIN has no positive counterpart, so it cannot be turned into a row count like other
    // negative heights. Height -1 is legal, so the INT_MAX width gets as far as the memory limit.
    // 65535 x 65535 is about 4.29 billion pixels, four times that in bytes at 32 bits.
    const Row rows[] = {
        {"not BM", notBmFile, "Not a valid BMP/DIB file!"},
        {"2 bits", twoBits.Build(), "2 bit/pixel not supported!"},
        {"20 bits", twentyBits.Build(), "20 bit/pixel not supported!"},
        {"core header, 2 bits", coreTwoBits.Build(), "2 bit/pixel not supported!"},
        {"RLE4 of 8 bits", rle4Of8.Build(), "Unsupported format (BI_RLE4/8)!"},
        {"RLE8 of 4 bits", rle8Of4.Build(), "Unsupported format (BI_RLE4/8)!"},
        {"compression 4", jpeg.Build(), "Unknown/unsupported format (biCompression)!"},
        // Hostile sizes never reach the size arithmetic.
        {"negative width", spec24(-1, 1).Build(), "Not a valid BMP/DIB file!"},
        {"width 0", spec24(0, 1).Build(), "Not a valid BMP/DIB file!"},
        {"height 0", spec24(1, 0).Build(), "Not a valid BMP/DIB file!"},
        {"height INT_MIN", spec24(1, INT_MIN).Build(), "Not a valid BMP/DIB file!"},
        {"65535 x 65535", spec24(65535, 65535).Build(), "Out of memory!"},
        {"width INT_MAX", spec24(INT_MAX, -1).Build(), "Out of memory!"},
        {"pixels cut short", truncated.Build(), "UnbufferedReadRaw: End of file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bitmap starts out filled, so the check for emptiness shows that a refused file also
        // removes the earlier picture.
        HBitmap bitmap = HBitmap::CreateRGB32("old", 1, 1, true, false);
        const CError error = LoadBytes(row.file, bitmap, true, false);
        EXPECT_EQ(error.GetErrorText(), row.error);
        EXPECT_TRUE(bitmap.IsEmpty());
    }
}

// A file cut at any byte fails cleanly and leaves no bitmap.
TEST(BmpFileTest, EveryPrefixFailsCleanly) {
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitCount = 8;
    spec.palette = FilePalette(4, 4);
    spec.clrUsed = 4;
    // Three pixels are padded to four bytes, twice. The last byte of the file is therefore
    // padding, and a file lacking only that byte must still fail.
    spec.pixels = Bytes(8, 1);
    const Bytes file = spec.Build();
    // The loop stops one short of the full length, because the complete file would load.
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        HBitmap bitmap;
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(LoadBytes(prefix, bitmap, true, false).IsError());
        EXPECT_TRUE(bitmap.IsEmpty());
    }
}

TEST(BmpFileTest, PixelDataOffset) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.pixels = {1, 2, 3, 0};
    {
        // An offset behind the headers: the pixels are taken from where the reader stands.
        spec.offBits = 0;
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false).IsError());
        EXPECT_EQ(RowBytes(bitmap, 0, 4), (Bytes{1, 2, 3, 0}));
    }
    {
        // An offset beyond the headers skips what lies between.
        spec.offBits = 14 + 40 + 4;
        spec.pixels = {9, 9, 9, 9, 1, 2, 3, 0};
        HBitmap bitmap;
        EXPECT_FALSE(LoadBytes(spec.Build(), bitmap, true, false, "shot").IsError());
        EXPECT_EQ(RowBytes(bitmap, 0, 4), (Bytes{1, 2, 3, 0}));
        EXPECT_EQ(bitmap.GetName(), "shot");
    }
}

uint32_t Le32At(const Bytes& file, size_t offset) {
    // A byte is promoted to int before shifting. The top byte is cast first because a value from
    // 0x80 up, shifted by 24, would not fit a signed int. The caller must make sure that four
    // bytes exist at the offset.
    return file[offset] | (file[offset + 1] << 8) | (file[offset + 2] << 16) |
           (static_cast<uint32_t>(file[offset + 3]) << 24);
}

// The file header and information header of WriteBMP, for the byte-exact rows below.
Bytes Headers(uint32_t fileSize, uint32_t offBits, int32_t width, int32_t height, uint16_t bits,
              uint32_t compression, uint32_t imageSize, uint32_t colours) {
    // The two parts come to 14 + 40 = 54 bytes, which is the offBits of a file without a palette;
    // with 256 entries of four bytes it is 1078.
    Bytes out = {'B', 'M'};
    AppendLE(out, fileSize, 4);
    AppendLE(out, 0, 4);
    AppendLE(out, offBits, 4);
    // The casts keep the bits of signed sizes, so a negative height would come out in two's
    // complement as the format wants it.
    for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
        AppendLE(out, v, 4);
    }
    AppendLE(out, 1, 2);
    AppendLE(out, bits, 2);
    // The colour count goes out twice, as colours used and as colours important.
    for (uint32_t v : {compression, imageSize, 3779u, 3779u, colours, colours}) {
        AppendLE(out, v, 4);
    }
    return out;
}

TEST(BmpFileTest, WriteIndexedIsRunLengthCoded) {
    // 10 x 2: the top row all 3, the bottom row all 7; palette entry 1 is (red 200, green 100,
    // blue 50).
    std::vector<int> palette(2, 0);
    // This is the memory order, an unused byte and then red, green, blue; the expected file has
    // the same entry as 50, 100, 200, 0.
    const uint8_t entry[4] = {0, 200, 100, 50};
    std::memcpy(&palette[1], entry, 4);
    // A line is 6 units, or 12 bytes, for 10 pixels. The two spare bytes carry the row's value as
    // well, so runs of 12 instead of 10 would reveal that padding had been coded.
    std::vector<short> units(12);
    std::memset(units.data(), 3, 12);
    std::memset(reinterpret_cast<uint8_t*>(units.data()) + 12, 7, 12);
    const HBitmap bitmap = HBitmap::CreateFromData(nullptr, 10, 2, 6, HBitmap::kIndexed8, 2,
                                                   palette.data(), units.data());
    ASSERT_FALSE(bitmap.IsEmpty());

    Bytes expected = Headers(8 + 1078, 1078, 10, 2, 8, 1, 8, 256);
    // The writer fills the palette up to 256 entries with zeros although the bitmap has two, and
    // the header counts 256.
    Bytes filePalette(1024, 0);
    filePalette[4] = 50;
    filePalette[5] = 100;
    filePalette[6] = 200;
    expected.insert(expected.end(), filePalette.begin(), filePalette.end());
    // The bottom row goes first: ten 7s, end of line, ten 3s, end of bitmap. The last line has the
    // end-of-bitmap pair in place of an end of line, which makes 8 bytes that need no padding.
    expected.insert(expected.end(), {10, 7, 0, 0, 10, 3, 0, 1});
    const Bytes file = WriteBytes(bitmap);
    EXPECT_EQ(file, expected);

    HBitmap back;
    EXPECT_FALSE(LoadBytes(file, back, true, false).IsError());
    EXPECT_EQ(RowBytes(back, 0, 10), Bytes(10, 3));
    EXPECT_EQ(RowBytes(back, 1, 10), Bytes(10, 7));
    EXPECT_EQ(PaletteRgb(back, 1), (Bytes{200, 100, 50}));
}

TEST(BmpFileTest, RunLengthDataIsPaddedToFourBytes) {
    struct Row {
        Bytes pixels;
        uint32_t imageSize;
    };
    // One pixel codes as 1, 5, 0, 1, already four bytes. Two different pixels need two runs and
    // the end mark, 6 bytes padded to 8. Three different pixels come to 8 bytes.
    const Row rows[] = {{{5}, 4}, {{1, 2}, 8}, {{1, 2, 3}, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pixels.size());
        std::vector<short> units(2);
        std::memcpy(units.data(), row.pixels.data(), row.pixels.size());
        const int palette[1] = {};
        const HBitmap bitmap =
            HBitmap::CreateFromData(nullptr, static_cast<int>(row.pixels.size()), 1, 2,
                                    HBitmap::kIndexed8, 1, palette, units.data());
        const Bytes file = WriteBytes(bitmap);
        // Stops the test on a wrong length, since Le32At below does not check its range.
        ASSERT_EQ(file.size(), 1078 + row.imageSize);
        // Offset 34 is the image size field, 14 bytes of file header plus 20 into the next one.
        // Both this size and the file size at offset 2 include the padding.
        EXPECT_EQ(Le32At(file, 34), row.imageSize);
        EXPECT_EQ(Le32At(file, 2), 1078 + row.imageSize);
        HBitmap back;
        EXPECT_FALSE(LoadBytes(file, back, true, false).IsError());
        EXPECT_EQ(RowBytes(back, 0, static_cast<int>(row.pixels.size())), row.pixels);
    }
}

TEST(BmpFileTest, WriteTrueColour) {
    struct Row {
        const char* name;
        int flags;
        uint16_t bits;
        Bytes data;
    };
    const Row rows[] = {
        {"32 bits without alpha: 24-bit file, padded rows", HBitmap::kRgb32, 24, {1, 2, 3, 0}},
        {"32 bits with alpha: 32-bit file", HBitmap::kRgb32 | HBitmap::kAlpha, 32, {1, 2, 3, 9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fourth byte is 9 so that the two rows differ: without alpha the 9 is dropped and the
        // file's 0 is row padding, with alpha it is written as it is. Either way there are 4 bytes
        // of data and 58 in all.
        const uint8_t pixel[4] = {1, 2, 3, 9};
        short units[2];
        std::memcpy(units, pixel, 4);
        const HBitmap bitmap =
            HBitmap::CreateFromData(nullptr, 1, 1, 2, row.flags, 0, nullptr, units);
        Bytes expected = Headers(58, 54, 1, 1, row.bits, 0, 4, 0);
        expected.insert(expected.end(), row.data.begin(), row.data.end());
        EXPECT_EQ(WriteBytes(bitmap), expected);
    }
    // 5-5-5 bitmaps are written as 24 bits.
    const short words[2] = {0x7C1F, 0};
    const HBitmap rgb555 =
        HBitmap::CreateFromData(nullptr, 1, 1, 2, HBitmap::kRgb555, 0, nullptr, words);
    Bytes expected = Headers(58, 54, 1, 1, 24, 0, 4, 0);
    expected.insert(expected.end(), {0xF8, 0, 0xF8, 0});
    EXPECT_EQ(WriteBytes(rgb555), expected);
}

TEST(BmpFileTest, WriteThenReadRoundTrips) {
    // The fixed seed gives the same pictures in every run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Row {
        const char* name;
        int flags;
        bool alpha;
    };
    const Row rows[] = {
        {"indexed", HBitmap::kIndexed8, false},
        {"32 bits", HBitmap::kRgb32, false},
        {"32 bits with alpha", HBitmap::kRgb32 | HBitmap::kAlpha, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An odd width needs row padding in the file: 37 pixels of three bytes are 111, padded to
        // 112.
        constexpr int kWidth = 37;
        constexpr int kHeight = 5;
        const int unitsPerLine = BitmapUnitsPerLine(kWidth, row.flags);
        std::vector<short> units(static_cast<size_t>(unitsPerLine) * kHeight);
        auto* bytes = reinterpret_cast<uint8_t*>(units.data());
        for (size_t i = 0; i < units.size() * 2; ++i) {
            // Short runs over a few values, so the run-length code has both kinds of piece.
            bytes[i] = static_cast<uint8_t>(random() % 4 * 50);
        }
        if ((row.flags & HBitmap::kRgb32) != 0 && !row.alpha) {
            // A bitmap without alpha is written as 24 bits, which loses the fourth byte, so it
            // must be 0 beforehand for the rows to compare equal. The loop relies on lines of
            // four-byte pixels having no padding between them.
            for (int i = 3; i < kWidth * kHeight * 4; i += 4) {
                bytes[i] = 0;
            }
        }
        std::vector<int> palette(16);
        for (int& entry : palette) {
            // On a little-endian machine the mask clears the first byte in memory, the unused one,
            // and leaves random red, green and blue.
            entry = static_cast<int>(random() & 0xFFFFFF00u);
        }
        const HBitmap bitmap = HBitmap::CreateFromData(
            "x", kWidth, kHeight, unitsPerLine, row.flags, row.flags == HBitmap::kIndexed8 ? 16 : 0,
            palette.data(), units.data());
        HBitmap back;
        EXPECT_FALSE(LoadBytes(WriteBytes(bitmap), back, true, row.alpha).IsError());
        ASSERT_FALSE(back.IsEmpty());
        // The small-palette flag is left out because the loader sets it itself from the number of
        // entries, which the writer may have raised.
        EXPECT_EQ(back.GetFlags() & ~HBitmap::kSmallPalette, row.flags);
        // Only the bytes of visible pixels are compared, as the random padding at the end of a
        // line does not survive the file.
        const int rowBytes = kWidth * BitmapBytesPerPixel(row.flags);
        for (int r = 0; r < kHeight; ++r) {
            EXPECT_EQ(RowBytes(back, r, rowBytes), RowBytes(bitmap, r, rowBytes)) << r;
        }
        // The count comes from the source bitmap: the loaded one can have more entries.
        // True-colour bitmaps have none, so the loop is skipped for them.
        for (int i = 0; i < bitmap.GetPaletteCount(); ++i) {
            EXPECT_EQ(PaletteRgb(back, i), PaletteRgb(bitmap, i));
        }
    }
}

Bytes ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps line-end bytes in the picture from being translated. A file that cannot be
    // opened gives an empty result, not an error.
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names in the folder, so that a test sees no temporary file left behind.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    // The order of a directory listing is not specified, so comparing the whole list is only
    // dependable where one name is expected, as in the tests below.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(BmpFileTest, SaveBMPFile) {
    const TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("shot.bmp");
    const HBitmap bitmap = HBitmap::CreateRGB32("shot", 3, 2, true, false);

    // A new file, then one in place of an earlier file.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(bitmap.SaveBMPFile(path.c_str()).IsError());
        EXPECT_EQ(ReadFile(path), WriteBytes(bitmap));
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"shot.bmp"});
    }

    // A failed write leaves the earlier file as it was and no temporary file.
    const Bytes earlier = ReadFile(path);
    // An empty bitmap makes the write itself fail while the target path is valid, so this reaches
    // the clean-up of a save already under way.
    EXPECT_EQ(HBitmap().SaveBMPFile(path.c_str()).GetErrorText(), "Out of memory!");
    EXPECT_EQ(ReadFile(path), earlier);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"shot.bmp"});

    // A path that cannot be opened gives the open error, in the C library's words; the folder
    // is not made.
    const std::string missing = folder.PathOf("missing\\shot.bmp");
    // The expected text also goes through CError, so anything that class does to the line end
    // applies to both sides of the comparison.
    const CError notFound("No such file or directory\r\n", 0);
    EXPECT_EQ(bitmap.SaveBMPFile(missing.c_str()).GetErrorText(), notFound.GetErrorText());
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"shot.bmp"});
}

// When no new file can be made beside the target (no room for another file, a folder the user
// may not write to holding a file the user may), the save is refused and the earlier picture
// stays whole: it is never written over in place, where a full disk would cut it short.
TEST(BmpFileTest, ASaveThatCannotMakeItsNewFileKeepsTheEarlierFile) {
    const TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("shot.bmp");
    const HBitmap earlier = HBitmap::CreateRGB32("shot", 3, 2, true, false);
    ASSERT_FALSE(earlier.SaveBMPFile(path.c_str()).IsError());
    const Bytes earlierBytes = ReadFile(path);
    // Holds the refusal for one scope. The fakes and the room limit are not tied to the bitmap or
    // the folder, so the destructor resets them, or later tests would inherit them.
    struct Refusal {
        Refusal() {
            FileSystemFakes fakes;
            // Only creating a file is refused; the other faked calls report success here and are
            // not stopped by this function.
            fakes.refuse = [](FakedCall call, const char*) {
                return call == FakedCall::Create ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
            };
            SetFileSystemFakes(fakes);
            static_cast<void>(SetWriteFileRoom(10));
        }
        ~Refusal() {
            SetFileSystemFakes(FileSystemFakes{});
            static_cast<void>(SetWriteFileRoom(-1));
        }
    };
    CError denied;
    denied.SetWin32Error(ERROR_ACCESS_DENIED);
    {
        const Refusal refusal;
        // The picture has another size than the earlier one, so the byte comparison after the
        // scope would notice if any of it had reached the file.
        const HBitmap larger = HBitmap::CreateRGB32("shot", 30, 20, true, false);
        EXPECT_EQ(larger.SaveBMPFile(path.c_str()).GetErrorText(), denied.GetErrorText());
    }
    EXPECT_EQ(ReadFile(path), earlierBytes);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"shot.bmp"});
}

// A save replaces the file in place: a link to it stays a link, the file keeps its permission
// bits, and what a writer that did not finish left beside it goes.
TEST(BmpFileTest, SaveBMPFileReplacesInPlace) {
    const TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    std::filesystem::create_directory(folder.Path() / "real");
    // The real file lies in a folder of its own, apart from the link. New and left-over files are
    // thus looked for beside the link's target, not beside the link.
    const std::filesystem::path real = folder.Path() / "real" / "shot.bmp";
    std::ofstream(real) << "old";
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    // The name carries the id of a process that has ended, which marks the file as one whose
    // writer can no longer finish it.
    const std::string left = SaveFileName("shot.bmp", EndedProcessId(), 1);
    std::ofstream(folder.Path() / "real" / left) << "left by a crash";
    const std::string link = folder.PathOf("shot.bmp");
    std::filesystem::create_symlink(real, link);

    const HBitmap bitmap = HBitmap::CreateRGB32("shot", 3, 2, true, false);
    EXPECT_FALSE(bitmap.SaveBMPFile(link.c_str()).IsError());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), WriteBytes(bitmap));
    EXPECT_EQ(ModeOf(real), 0640u);
    // One check covers two things: the left-over file is gone, and this save left no temporary
    // file of its own.
    EXPECT_EQ(Names(folder.Path() / "real"), std::vector<std::string>{"shot.bmp"});
}

TEST(BmpFileTest, WritingNoBitmapFails) {
    LArchiveXString<XAString<char>> archive(0);
    // The failure shows in two places, the return value and the error kept in the archive, and a
    // caller such as a save can pass on the latter.
    EXPECT_FALSE(HBitmap().WriteBMP(archive));
    EXPECT_EQ(archive.GetErrorText(), "Out of memory!");
}

} // namespace
