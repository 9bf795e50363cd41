#include "system/images/LPngReader.h"

#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/HBitmap.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/StreamArchive.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator counts what it holds (their runtime exports it; GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using Archive = LArchiveXString<XAString<char>>;

// Reads `png` through a memory archive.
CError ReadPng(const ImageBytes& png, HBitmap& target, bool keepAlpha, Archive* archive = nullptr) {
    Archive local(png.data(), static_cast<int32_t>(png.size()), false);
    LPngReader reader(keepAlpha);
    return reader.Read(target, nullptr, archive != nullptr ? archive : &local);
}

// The 4 bytes of every pixel of the top row.
ImageBytes TopRow(const HBitmap& bitmap) {
    const uint8_t* row = bitmap.GetRow(0);
    return row != nullptr ? ImageBytes(row, row + 4 * bitmap.GetWidth()) : ImageBytes();
}

png_color_16 Colour16(png_uint_16 red, png_uint_16 green, png_uint_16 blue, png_uint_16 gray = 0) {
    png_color_16 colour{};
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    colour.gray = gray;
    return colour;
}

// A small bitmap standing in for what the target held before a read.
HBitmap Earlier() {
    return HBitmap::CreateRGB32("earlier", 3, 2, true, false);
}

PngSpec PaletteWithTransparency() {
    PngSpec spec;
    spec.width = 3;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    spec.paletteAlpha = {255, 0};
    spec.rows = {0, 1, 2};
    return spec;
}

PngSpec Rgba(std::optional<png_color_16> background) {
    PngSpec spec;
    spec.width = 2;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.rows = {10, 20, 30, 255, 1, 2, 3, 0};
    spec.bKGD = background;
    return spec;
}

TEST(LPngReaderTest, FormatsBecomeBlueGreenRed) {
    PngSpec rgb16;
    rgb16.bitDepth = 16;
    rgb16.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00};

    PngSpec grey1;
    grey1.width = 4;
    grey1.bitDepth = 1;
    grey1.colorType = PNG_COLOR_TYPE_GRAY;
    grey1.rows = {0xA0}; // 1, 0, 1, 0

    PngSpec greyAlpha;
    greyAlpha.width = 2;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {100, 255, 50, 0};

    PngSpec greyAlpha16;
    greyAlpha16.bitDepth = 16;
    greyAlpha16.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha16.rows = {0x80, 0x00, 0x00, 0x00};
    PngSpec rgba16;
    rgba16.bitDepth = 16;
    rgba16.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba16.rows = {0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00};

    // A file gamma of 1.0 shown on a 2.2 screen: 128 becomes 255 x (128 / 255)^(1 / 2.2).
    PngSpec linear;
    linear.rows = {128, 128, 128};
    linear.gAMA = 1.0;
    PngSpec noGamma;
    noGamma.rows = {128, 128, 128};

    struct Row {
        const char* name;
        PngSpec spec;
        bool keepAlpha;
        int flags;
        ImageBytes top;
    };
    const Row rows[] = {
        // Transparent palette entries composite on the default background (255, 255, 254).
        {"palette, tRNS",
         PaletteWithTransparency(),
         false,
         HBitmap::kRgb32,
         {0, 0, 255, 0, 254, 255, 255, 0, 255, 0, 0, 0}},
        {"palette, tRNS, keep alpha",
         PaletteWithTransparency(),
         true,
         HBitmap::kRgb32 | HBitmap::kAlpha,
         {0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 255}},
        {"16-bit RGB", rgb16, false, HBitmap::kRgb32, {0xFF, 0xAB, 0x12, 0}},
        {"RGBA", Rgba(std::nullopt), false, HBitmap::kRgb32, {30, 20, 10, 0, 254, 255, 255, 0}},
        {"RGBA, bKGD blue",
         Rgba(Colour16(0, 0, 255)),
         false,
         HBitmap::kRgb32,
         {30, 20, 10, 0, 255, 0, 0, 0}},
        {"RGBA, keep alpha",
         Rgba(std::nullopt),
         true,
         HBitmap::kRgb32 | HBitmap::kAlpha,
         {30, 20, 10, 255, 3, 2, 1, 0}},
        {"1-bit grey",
         grey1,
         false,
         HBitmap::kRgb32,
         {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}},
        // Grey images composite on the same background as colour ones.
        {"grey, alpha", greyAlpha, false, HBitmap::kRgb32, {100, 100, 100, 0, 254, 255, 255, 0}},
        // libpng composites 16-bit samples at 16 bits, through its gamma tables, before they are
        // stripped.
        {"16-bit grey, alpha", greyAlpha16, false, HBitmap::kRgb32, {253, 254, 254, 0}},
        {"16-bit RGBA", rgba16, false, HBitmap::kRgb32, {253, 254, 254, 0}},
        {"gAMA 1.0", linear, false, HBitmap::kRgb32, {186, 186, 186, 0}},
        {"no gAMA", noGamma, false, HBitmap::kRgb32, {128, 128, 128, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ImageBytes png = EncodePng(row.spec);
        ASSERT_FALSE(png.empty());
        HBitmap bitmap;
        const CError error = ReadPng(png, bitmap, row.keepAlpha);
        EXPECT_FALSE(error.IsError()) << error.GetErrorText().CStr();
        ASSERT_FALSE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.GetWidth(), static_cast<int>(row.spec.width));
        EXPECT_EQ(bitmap.GetHeight(), 1);
        EXPECT_EQ(bitmap.GetFlags(), row.flags);
        EXPECT_EQ(bitmap.GetUnitsPerLine(), 2 * bitmap.GetWidth());
        EXPECT_EQ(bitmap.GetPaletteCount(), 0);
        EXPECT_EQ(TopRow(bitmap), row.top);
    }
}

TEST(LPngReaderTest, RowsRunTopRowFirst) {
    PngSpec spec;
    spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.rows = {10, 200};
    HBitmap bitmap;
    ASSERT_FALSE(ReadPng(EncodePng(spec), bitmap, false).IsError());
    ASSERT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(bitmap.GetRow(0)[0], 10);
    EXPECT_EQ(bitmap.GetRow(1)[0], 200);
}

TEST(LPngReaderTest, BadDataKeepsTheTarget) {
    const ImageBytes good = EncodeFlatRgbPng(4, 4, 0x55);
    ASSERT_FALSE(good.empty());

    ImageBytes badData = good;
    // The first byte of the compressed data (after signature, IHDR chunk, IDAT length and type):
    // its checksum no longer matches.
    badData[8 + 25 + 8] ^= 0xFF;

    const std::string text = "GIF89a, not a PNG at all";
    const ImageBytes notPng(text.begin(), text.end());

    struct Row {
        const char* name;
        ImageBytes bytes;
        const char* error;
    };
    const Row rows[] = {
        {"not a PNG", notPng, "Read error (PNG1)!"},
        {"signature only", ImageBytes(good.begin(), good.begin() + 8), "Read error! (PNG5)"},
        {"ends in the image data", ImageBytes(good.begin(), good.end() - 20), "Read error! (PNG5)"},
        {"damaged image data", badData, "Read error! (PNG5)"},
        // Hostile sizes: beyond the bitmap cap, and beyond the longest side libpng is allowed.
        {"100000 x 100000", WithPngSize(good, 100000, 100000), "Read error! (PNG6)"},
        {"100000000 x 1", WithPngSize(good, 100000000, 1), "Read error! (PNG5)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HBitmap target = Earlier();
        Archive archive(row.bytes.data(), static_cast<int32_t>(row.bytes.size()), false);
        const CError error = ReadPng(row.bytes, target, false, &archive);
        EXPECT_EQ(std::string(error.GetErrorText().CStr()), row.error);
        EXPECT_EQ(target.GetName(), XAString<char>("earlier"));
        // The reader's text goes into the archive unless the archive recorded its own error.
        EXPECT_TRUE(archive.HasError());
    }
}

// An interlaced image (seven passes over the rows) reads as the same image stored row by row.
TEST(LPngReaderTest, InterlacedImagesReadAsTheSameImage) {
    PngSpec spec;
    spec.width = 9;
    spec.height = 7;
    for (png_uint_32 i = 0; i < spec.width * spec.height * 3; ++i) {
        spec.rows.push_back(static_cast<png_byte>(i * 7));
    }
    HBitmap plain;
    ASSERT_FALSE(ReadPng(EncodePng(spec), plain, false).IsError());
    spec.interlaced = true;
    const ImageBytes interlaced = EncodePng(spec);
    ASSERT_FALSE(interlaced.empty());
    HBitmap read;
    ASSERT_FALSE(ReadPng(interlaced, read, false).IsError());
    ASSERT_EQ(read.GetWidth(), 9);
    ASSERT_EQ(read.GetHeight(), 7);
    for (int y = 0; y < 7; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(ImageBytes(read.GetRow(y), read.GetRow(y) + 36),
                  ImageBytes(plain.GetRow(y), plain.GetRow(y) + 36));
    }
    EXPECT_EQ(read.GetRow(6)[4 * 8 + 2], static_cast<uint8_t>((6 * 9 + 8) * 3 * 7));
}

// The bytes the heap holds for the program now.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A stream that notes the most the heap held at any of its reads, so a test sees what a reader
// had allocated while it read.
class HeapWatchingArchive : public StreamArchive {
public:
    using StreamArchive::StreamArchive;

    int32_t UnbufferedReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept override {
        peak = std::max(peak, HeapInUse());
        return StreamArchive::UnbufferedReadRaw(buffer, minimum, maximum);
    }

    size_t peak = 0;
};

// A header that promises the most rows the cap allows, one pixel each: the reader takes no more
// memory than the pixels themselves (no table with one entry per row), and fails at the end of
// the data.
TEST(LPngReaderTest, TheMostRowsCostNoMoreThanTheirPixels) {
    PngSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.rows = {7, 8, 9};
    const ImageBytes tall =
        WithPngSize(EncodePng(spec), 1, static_cast<uint32_t>(kMaxBitmapPixels));
    const size_t pixelBytes = 4 * static_cast<size_t>(kMaxBitmapPixels);
    constexpr size_t kLibraryRoom = 16 << 20;
    HeapWatchingArchive archive(tall.data(), static_cast<int32_t>(tall.size()), 1);
    const size_t before = HeapInUse();
    HBitmap target = Earlier();
    LPngReader reader(false);
    const CError error = reader.Read(target, nullptr, &archive);
    EXPECT_STREQ(error.GetErrorText().CStr(), "Read error! (PNG5)");
    EXPECT_EQ(target.GetName(), XAString<char>("earlier"));
    ASSERT_GT(archive.peak, before + pixelBytes / 2) << "the reader held the pixels while reading";
    EXPECT_LT(archive.peak - before, pixelBytes + kLibraryRoom);
}

// An error after the image data (the end chunk's checksum) comes once the bitmap is built: it is
// reported, and the bitmap is kept.
TEST(LPngReaderTest, DamageAfterTheImageKeepsTheNewBitmap) {
    PngSpec spec;
    spec.rows = {1, 2, 3};
    ImageBytes png = EncodePng(spec);
    png.back() ^= 0xFF;
    HBitmap target = Earlier();
    const CError error = ReadPng(png, target, false);
    EXPECT_EQ(std::string(error.GetErrorText().CStr()), "Read error! (PNG5)");
    ASSERT_FALSE(target.IsEmpty());
    EXPECT_EQ(target.GetWidth(), 1);
    EXPECT_EQ(TopRow(target), (ImageBytes{3, 2, 1, 0}));
}

// An error standing in the archive stays; the reader's text does not replace it.
TEST(LPngReaderTest, ArchiveErrorStays) {
    const ImageBytes png = EncodePng(PaletteWithTransparency());
    Archive archive(png.data(), static_cast<int32_t>(png.size()), false);
    archive.SetError("earlier error");
    HBitmap target;
    const CError error = ReadPng(png, target, false, &archive);
    EXPECT_EQ(std::string(error.GetErrorText().CStr()), "Read error (PNG1)!");
    EXPECT_EQ(archive.GetErrorText(), XAString<char>("earlier error"));
}

TEST(LPngReaderTest, ReadsFilesByPath) {
    TempFolder folder;
    const ImageBytes png = EncodePng(Rgba(std::nullopt));
    const std::string good = folder.PathOf("good.png");
    const std::string shortFile = folder.PathOf("short.png");
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(shortFile, std::ios::binary).write("\x89PNG", 4);

    struct Row {
        std::string path;
        const char* error;
    };
    const Row rows[] = {
        {good, ""},
        {folder.PathOf("missing.png"), "Read error (PNG1)!"},
        {shortFile, "Read error (PNG2)!"},
    };
    LPngReader reader(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        HBitmap target;
        const CError error = reader.Read(target, row.path.c_str(), nullptr);
        EXPECT_EQ(std::string(error.GetErrorText().CStr()), row.error);
        EXPECT_EQ(target.IsEmpty(), row.error[0] != '\0');
    }
}

} // namespace
