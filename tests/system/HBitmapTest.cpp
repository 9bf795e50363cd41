/*
 * Covers the bitmap type: creation, shared ownership, scaling with mirroring and wrapping, and
 * conversion to 32-bit pixels. Small helpers turn lists of pixel values into bitmaps and back, so
 * the tests can state the expected result as plain rows, top row first. Line lengths are given in
 * 16-bit units, not in bytes or pixels, and short lines carry padding that the helpers skip. A
 * failed creation or conversion shows up as an empty bitmap, so most tests check for that before
 * they look at pixels.
 */
#include "system/bitmaps/HBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An 8-bit bitmap of `width` x `height` with the given indices (top row first) and palette.
HBitmap Indexed(int width, int height, const Bytes& indices, const std::vector<int>& palette) {
    // A line can be longer than its pixels: three 8-bit pixels take two units, which is four
    // bytes.
    const int unitsPerLine = BitmapUnitsPerLine(width, HBitmap::kIndexed8);
    // The vector starts out zeroed, so the padding bytes have a defined value.
    std::vector<short> units(static_cast<size_t>(unitsPerLine) * height);
    auto* bytes = reinterpret_cast<uint8_t*>(units.data());
    for (int r = 0; r < height; ++r) {
        // The input list is packed tightly while the bitmap's lines are padded, so the two offsets
        // advance at different rates: with width 3, row 1 is read from byte 3 and written to byte
        // 4.
        std::memcpy(bytes + r * unitsPerLine * 2, indices.data() + r * width, width);
    }
    // The buffer is gone once this function returns, so the bitmap has to hold its own copy of the
    // pixels. An empty palette is passed as null with a count of 0.
    return HBitmap::CreateFromData("idx", width, height, unitsPerLine, HBitmap::kIndexed8,
                                   static_cast<int>(palette.size()),
                                   palette.empty() ? nullptr : palette.data(), units.data());
}

// A 32-bit bitmap whose pixels are the given values (top row first).
HBitmap Rgb32(int width, int height, const std::vector<uint32_t>& pixels) {
    // Both options are off, since the loop writes every pixel anyway.
    HBitmap bitmap = HBitmap::CreateRGB32("rgb", width, height, false, false);
    for (int r = 0; r < height; ++r) {
        std::memcpy(bitmap.GetRow(r), pixels.data() + r * width, 4 * static_cast<size_t>(width));
    }
    return bitmap;
}

// The pixels of a 32-bit bitmap, top row first.
std::vector<uint32_t> Pixels32(const HBitmap& bitmap) {
    std::vector<uint32_t> pixels;
    for (int r = 0; r < bitmap.GetHeight(); ++r) {
        const uint8_t* row = bitmap.GetRow(r);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            uint32_t v;
            // Copying the bytes avoids reading a byte buffer through a pointer of another type.
            std::memcpy(&v, row + 4 * x, 4);
            pixels.push_back(v);
        }
    }
    return pixels;
}

// The indices of an 8-bit bitmap, top row first.
Bytes Indices(const HBitmap& bitmap) {
    Bytes indices;
    for (int r = 0; r < bitmap.GetHeight(); ++r) {
        const uint8_t* row = bitmap.GetRow(r);
        // Takes just the pixels of the line and leaves its padding out.
        indices.insert(indices.end(), row, row + bitmap.GetWidth());
    }
    return indices;
}

// A palette entry: byte 0 unused, then red, green, blue.
int Entry(uint8_t red, uint8_t green, uint8_t blue) {
    // The entry is built from bytes in memory order, so the red byte comes second whatever the
    // byte order of an int.
    const uint8_t bytes[4] = {0, red, green, blue};
    int entry;
    std::memcpy(&entry, bytes, 4);
    return entry;
}

TEST(HBitmapTest, CreateFillsTheHeader) {
    const HBitmap bitmap = Indexed(3, 2, {1, 2, 3, 4, 5, 6}, {Entry(1, 2, 3), Entry(4, 5, 6)});
    ASSERT_FALSE(bitmap.IsEmpty());
    const HBitmapHeader& h = *bitmap.GetHeader();
    // The header stores the handle of the block it lives in, and that must match the handle the
    // bitmap holds.
    EXPECT_EQ(h.own, bitmap.GetHandle());
    EXPECT_EQ(bitmap.GetName(), "idx");
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.unitsPerLine, 2);
    EXPECT_EQ(h.totalUnits, 4);
    // The small-palette flag was not passed in; creation adds it for a bitmap this small with two
    // colours.
    EXPECT_EQ(h.flags, HBitmap::kIndexed8 | HBitmap::kSmallPalette);
    EXPECT_EQ(h.paletteCount, 2);
    EXPECT_EQ(Indices(bitmap), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bitmap.GetPalette()[5], 4); // red of entry 1
}

TEST(HBitmapTest, SmallPaletteFlagRule) {
    struct Row {
        int width;
        int height;
        int paletteCount;
        int flags;
        bool small;
    };
    // The first row sits exactly on the limits of 256 by 256 pixels and 64 colours. The next three
    // exceed one limit by one each, in width, height and colour count, and each loses the flag.
    // The last has no palette at all.
    const Row rows[] = {
        {256, 256, 64, HBitmap::kIndexed8, true}, {257, 1, 64, HBitmap::kIndexed8, false},
        {1, 257, 64, HBitmap::kIndexed8, false},  {4, 4, 65, HBitmap::kIndexed8, false},
        {4, 4, 0, HBitmap::kRgb555, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.width << "x" << row.height << " " << row.paletteCount);
        HMemArray<short> pixels;
        ASSERT_NE(pixels.Alloc(row.height * BitmapUnitsPerLine(row.width, row.flags)), nullptr);
        HMemArray<int> palette;
        // For the row with no colours this asks for zero entries, and the result must still not be
        // null.
        ASSERT_NE(palette.Alloc(row.paletteCount), nullptr);
        const HBitmap bitmap = HBitmap::Create(
            HText(), row.width, row.height, BitmapUnitsPerLine(row.width, row.flags), row.flags,
            row.paletteCount, palette.GetHandle(), pixels.GetHandle());
        ASSERT_FALSE(bitmap.IsEmpty());
        EXPECT_EQ((bitmap.GetFlags() & HBitmap::kSmallPalette) != 0, row.small);
    }
}

TEST(HBitmapTest, CreateRefusesMissingBlocksAndBadSizes) {
    HMemArray<short> pixels;
    ASSERT_NE(pixels.Alloc(8), nullptr);
    const HMem none;
    const HMem px = pixels.GetHandle();
    // Two colours are announced but there is no palette block, so creation is refused.
    EXPECT_TRUE(HBitmap::Create(HText(), 2, 2, 2, HBitmap::kIndexed8, 2, none, px).IsEmpty());
    EXPECT_TRUE(HBitmap::Create(HText(), 2, 2, 2, HBitmap::kRgb555, 0, none, none).IsEmpty());
    EXPECT_TRUE(HBitmap::Create(HText(), -2, 2, 2, HBitmap::kRgb555, 0, none, px).IsEmpty());
    // Two units per line times this height is 4294967294, more than an int can hold. The size
    // check has to notice this and not accept a wrapped value.
    EXPECT_TRUE(
        HBitmap::Create(HText(), 2, 0x7FFFFFFF, 2, HBitmap::kRgb555, 0, none, px).IsEmpty());
    // At four bytes per pixel this would need about 17 GB.
    EXPECT_TRUE(HBitmap::CreateRGB32("x", 65535, 65535, false, false).IsEmpty());
    EXPECT_TRUE(HBitmap::CreateRGB32("x", 0, 5, false, false).IsEmpty());
    // The same block with valid arguments is accepted, so the refusals above come from the
    // arguments and not from the block.
    EXPECT_FALSE(HBitmap::Create(HText(), 2, 2, 2, HBitmap::kRgb555, 0, none, px).IsEmpty());
}

// The header's blocks live as long as some bitmap shares them.
TEST(HBitmapTest, HeaderReleasesItsBlocks) {
    HMemArray<short> pixels;
    ASSERT_NE(pixels.Alloc(4), nullptr);
    const HMem px = pixels.GetHandle();
    {
        const HBitmap a = HBitmap::Create(HText("n"), 2, 1, 2, HBitmap::kRgb32, 0, HMem(), px);
        const HBitmap b = HBitmap::Create(HText("n"), 2, 1, 2, HBitmap::kRgb32, 0, HMem(), px);
        // One count belongs to the array and one to each of the two bitmaps; the plain handle px
        // adds none, which is why the count is 1 again at the end.
        EXPECT_EQ(px.GetRefCount(), 3);
        // Copying a bitmap shares its header, so the header's count rises to 2 while the pixel
        // block is not counted again.
        const HBitmap copy = a;
        EXPECT_EQ(a.GetHandle().GetRefCount(), 2);
    }
    EXPECT_EQ(px.GetRefCount(), 1);
}

TEST(HBitmapTest, CreateRGB32ClearsAndSetsAlpha) {
    const HBitmap bitmap = HBitmap::CreateRGB32("c", 3, 2, true, true);
    ASSERT_FALSE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetFlags(), HBitmap::kRgb32 | HBitmap::kAlpha);
    // Three pixels of four bytes are 12 bytes, or 6 units.
    EXPECT_EQ(bitmap.GetUnitsPerLine(), 6);
    EXPECT_EQ(bitmap.GetPaletteHandle().GetValue(), HMem::kNone);
    EXPECT_EQ(Pixels32(bitmap), std::vector<uint32_t>(6, 0));
}

TEST(HBitmapTest, ScaleSameSizeSharesTheHeader) {
    const HBitmap bitmap = Rgb32(2, 2, {1, 2, 3, 4});
    const HBitmap same = bitmap.Scale(2, 2);
    // Comparing header addresses proves that no second bitmap was made. Drawing into the result
    // would therefore change the source as well.
    EXPECT_EQ(same.GetHeader(), bitmap.GetHeader());
}

TEST(HBitmapTest, ScaleNearestNeighbour) {
    struct Row {
        const char* name;
        int width;
        int height;
        std::vector<uint32_t> pixels;
    };
    // Source: 4 x 2, rows {1 2 3 4} and {5 6 7 8}.
    const HBitmap source = Rgb32(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // A negative size mirrors that axis, and its absolute value is the size of the result. Each
    // target pixel takes the source pixel at its scaled position, rounded down: halving the width
    // reads columns 0 * 4 / 2 = 0 and 1 * 4 / 2 = 2, hence pixels 1 and 3 and no average.
    const Row rows[] = {
        {"4 to 8 repeats each pixel twice", 8, 2, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
        {"mirror left and right", -4, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
        {"mirror top and bottom", 4, -2, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"both mirrors", -4, -2, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"halve", 2, 1, {1, 3}},
        {"double height", 4, 4, {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HBitmap scaled = source.Scale(row.width, row.height);
        ASSERT_FALSE(scaled.IsEmpty());
        EXPECT_EQ(scaled.GetWidth(), std::abs(row.width));
        EXPECT_EQ(scaled.GetHeight(), std::abs(row.height));
        EXPECT_EQ(Pixels32(scaled), row.pixels);
    }
}

TEST(HBitmapTest, ScaleToNothingOrTooMuchIsEmpty) {
    const HBitmap source = Rgb32(2, 1, {1, 2});
    EXPECT_TRUE(source.Scale(0, 1).IsEmpty());
    EXPECT_TRUE(source.Scale(2, 0).IsEmpty());
    // The lowest int has no positive counterpart, so it cannot be treated as a mirrored width.
    EXPECT_TRUE(source.Scale(-2147483647 - 1, 1).IsEmpty());
    EXPECT_TRUE(source.Scale(65535, 65535).IsEmpty());
    // The target size is valid here, but the source area is empty and there is nothing to sample.
    EXPECT_TRUE(source.ScaleRect(0, 0, 0, 0, 1, 1).IsEmpty());
    EXPECT_TRUE(HBitmap().Scale(2, 2).IsEmpty());
}

TEST(HBitmapTest, ScaleKeepsFormatAndSharesThePalette) {
    const HBitmap source =
        Indexed(3, 1, {0, 1, 2}, {Entry(9, 9, 9), Entry(1, 1, 1), Entry(2, 2, 2)});
    const HBitmap scaled = source.Scale(-6, 1);
    ASSERT_FALSE(scaled.IsEmpty());
    // Six pixels need six bytes but take four units, so lines are padded to a multiple of four
    // bytes.
    EXPECT_EQ(scaled.GetUnitsPerLine(), 4);
    EXPECT_EQ(scaled.GetFlags(), source.GetFlags());
    // The palette block itself is shared, not copied, so both bitmaps refer to the same colours.
    EXPECT_EQ(scaled.GetPaletteHandle(), source.GetPaletteHandle());
    EXPECT_EQ(scaled.GetName(), "idx");
    // Doubling and mirroring at once: each index appears twice, in reverse order.
    EXPECT_EQ(Indices(scaled), (Bytes{2, 2, 1, 1, 0, 0}));
}

TEST(HBitmapTest, ScaleRectWrapsAroundTheEdges) {
    struct Row {
        const char* name;
        int width;
        int height;
        int x;
        int y;
        int sourceWidth;
        int sourceHeight;
        std::vector<uint32_t> pixels;
    };
    // Source: 4 x 2, rows {1 2 3 4} and {5 6 7 8}.
    const HBitmap source = Rgb32(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // Source positions wrap around in both directions. Starting at x = -1, the columns -1, 0, 1, 2
    // become 3, 0, 1, 2 and give the pixels 4, 1, 2, 3. Starting at row 1, the second row wraps to
    // row 0, hence 5 and then 1. The source area may be larger than the bitmap, which then
    // repeats.
    const Row rows[] = {
        {"x -1 starts at pixel 3", 4, 1, -1, 0, 4, 1, {4, 1, 2, 3}},
        {"past the right edge", 4, 1, 2, 0, 4, 1, {3, 4, 1, 2}},
        {"twice the width tiles", 8, 1, 0, 0, 8, 1, {1, 2, 3, 4, 1, 2, 3, 4}},
        {"rows wrap", 1, 2, 0, 1, 1, 2, {5, 1}},
        {"mirrored", -4, 1, 0, 0, 4, 1, {4, 3, 2, 1}},
        {"mirrored rows", 1, -2, 0, 0, 1, 2, {5, 1}},
        {"the whole bitmap is Scale", 4, 2, 0, 0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HBitmap scaled = source.ScaleRect(row.width, row.height, row.x, row.y,
                                                row.sourceWidth, row.sourceHeight);
        ASSERT_FALSE(scaled.IsEmpty());
        EXPECT_EQ(Pixels32(scaled), row.pixels);
    }
}

TEST(HBitmapTest, ToRGB32) {
    // Indices beyond the palette's two entries come out black.
    const HBitmap indexed = Indexed(4, 1, {0, 1, 2, 255}, {Entry(10, 20, 30), Entry(40, 50, 60)});
    const HBitmap fromIndexed = indexed.ToRGB32();
    ASSERT_FALSE(fromIndexed.IsEmpty());
    EXPECT_EQ(fromIndexed.GetFlags(), HBitmap::kRgb32);
    EXPECT_EQ(fromIndexed.GetName(), "idx");
    // Red lands in bits 16 to 23, green in 8 to 15 and blue in the lowest byte: 10, 20, 30 become
    // 0A, 14, 1E.
    EXPECT_EQ(Pixels32(fromIndexed), (std::vector<uint32_t>{0x000A141E, 0x0028323C, 0, 0}));

    // 5-5-5: red 31, green 0, blue 1 and the full white.
    const short words[] = {static_cast<short>((31 << 10) | 1), 0x7FFF};
    const HBitmap rgb555 =
        HBitmap::CreateFromData(nullptr, 2, 1, 2, HBitmap::kRgb555, 0, nullptr, words);
    // The five bits of a channel are shifted up by three and the low bits stay zero, so 31 becomes
    // 0xF8 and 1 becomes 0x08. Full white thus ends as F8F8F8, not FFFFFF.
    EXPECT_EQ(Pixels32(rgb555.ToRGB32()), (std::vector<uint32_t>{0x00F80008, 0x00F8F8F8}));

    const HBitmap rgb32 = Rgb32(1, 1, {7});
    // A bitmap that already has 32-bit pixels is returned as it is, sharing its header.
    EXPECT_EQ(rgb32.ToRGB32().GetHeader(), rgb32.GetHeader());

    // An indexed bitmap without palette, or unknown flags, give nothing.
    const HBitmap noPalette = Indexed(1, 1, {0}, {});
    EXPECT_TRUE(noPalette.ToRGB32().IsEmpty());
    const short unit[2] = {};
    // With flags of 0 the bitmap can be created, but no pixel format is known to convert from.
    EXPECT_TRUE(HBitmap::CreateFromData(nullptr, 1, 1, 2, 0, 0, nullptr, unit).ToRGB32().IsEmpty());
}

} // namespace
