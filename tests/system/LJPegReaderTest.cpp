#include "system/images/LJPegReader.h"

#include "system/archive/LArchiveXString.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Archive = LArchiveXString<XAString<char>>;

// The largest difference of a channel that JPEG coding may bring to a flat colour.
constexpr int kJpegTolerance = 3;

CError ReadJpeg(const ImageBytes& jpeg, HBitmap& target, int maxWidth = INT_MAX,
                int maxHeight = INT_MAX) {
    Archive archive(jpeg.data(), static_cast<int32_t>(jpeg.size()), false);
    LJPegReader reader;
    return reader.Read(target, nullptr, &archive, maxWidth, maxHeight);
}

// True when pixel (x, y) is near blue, green, red and has a fourth byte of 0.
::testing::AssertionResult PixelNear(const HBitmap& bitmap, int x, int y, int blue, int green,
                                     int red) {
    const uint8_t* p = bitmap.GetRow(y) + 4 * x;
    if (std::abs(p[0] - blue) > kJpegTolerance || std::abs(p[1] - green) > kJpegTolerance ||
        std::abs(p[2] - red) > kJpegTolerance || p[3] != 0) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << +p[0]
                                             << ", " << +p[1] << ", " << +p[2] << ", " << +p[3];
    }
    return ::testing::AssertionSuccess();
}

// 16 x 16: the top half red, the bottom half blue.
ImageBytes RedOverBlue() {
    ImageBytes rgb = SolidRgb(16, 8, 255, 0, 0);
    const ImageBytes blue = SolidRgb(16, 8, 0, 0, 255);
    rgb.insert(rgb.end(), blue.begin(), blue.end());
    return EncodeJpeg(16, 16, rgb, 100);
}

TEST(LJPegReaderTest, DecodesTopRowFirstAsBlueGreenRed) {
    HBitmap bitmap;
    const CError error = ReadJpeg(RedOverBlue(), bitmap);
    ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
    ASSERT_EQ(bitmap.GetWidth(), 16);
    ASSERT_EQ(bitmap.GetHeight(), 16);
    EXPECT_EQ(bitmap.GetFlags(), HBitmap::kRgb32);
    EXPECT_EQ(bitmap.GetUnitsPerLine(), 32);
    EXPECT_TRUE(PixelNear(bitmap, 0, 0, 0, 0, 255));
    EXPECT_TRUE(PixelNear(bitmap, 15, 3, 0, 0, 255));
    EXPECT_TRUE(PixelNear(bitmap, 0, 12, 255, 0, 0));
    EXPECT_TRUE(PixelNear(bitmap, 15, 15, 255, 0, 0));
}

// libjpeg's own decoding of `jpeg` at 1 / `denominator`, 3 bytes (red, green, blue) per pixel.
ImageBytes LibjpegRgb(const ImageBytes& jpeg, unsigned int denominator) {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    static_cast<void>(jpeg_read_header(&decoder, TRUE));
    decoder.out_color_space = JCS_RGB;
    decoder.scale_denom = denominator;
    static_cast<void>(jpeg_start_decompress(&decoder));
    ImageBytes rgb(size_t{decoder.output_width} * decoder.output_height * 3);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = rgb.data() + size_t{decoder.output_scanline} * decoder.output_width * 3;
        static_cast<void>(jpeg_read_scanlines(&decoder, &row, 1));
    }
    static_cast<void>(jpeg_finish_decompress(&decoder));
    jpeg_destroy_decompress(&decoder);
    return rgb;
}

// Every pixel is libjpeg's own decoding of the file, as blue, green, red and 0: a photograph-like
// image of odd sizes (partial blocks at both edges, several refills of the source's block),
// sequential and progressive, at full size and scaled.
TEST(LJPegReaderTest, PixelsAreLibjpegsOwnDecoding) {
    constexpr int kWidth = 333;
    constexpr int kHeight = 251;
    ImageBytes rgb;
    uint32_t seed = 7;
    for (int i = 0; i < kWidth * kHeight * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgb.push_back(static_cast<uint8_t>(i / 97 + (seed >> 28)));
    }
    struct Row {
        const char* name;
        JpegProcess process;
        int maxima;
        unsigned int denominator;
    };
    const Row rows[] = {
        {"sequential", JpegProcess::kBaseline, INT_MAX, 1},
        {"progressive", JpegProcess::kProgressive, INT_MAX, 1},
        {"sequential at 1/2", JpegProcess::kBaseline, 200, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ImageBytes jpeg = EncodeJpeg(kWidth, kHeight, rgb, 100, row.process);
        const ImageBytes expected = LibjpegRgb(jpeg, row.denominator);
        HBitmap bitmap;
        ASSERT_FALSE(ReadJpeg(jpeg, bitmap, row.maxima, row.maxima).IsError());
        const int width = bitmap.GetWidth();
        ASSERT_EQ(size_t{3} * width * bitmap.GetHeight(), expected.size());
        int differences = 0;
        for (int y = 0; y < bitmap.GetHeight(); ++y) {
            const uint8_t* pixel = bitmap.GetRow(y);
            const uint8_t* want = expected.data() + size_t{3} * width * y;
            for (int x = 0; x < width; ++x, pixel += 4, want += 3) {
                differences += pixel[0] != want[2] || pixel[1] != want[1] || pixel[2] != want[0] ||
                               pixel[3] != 0;
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

// The image is reduced by the smallest power of two that fits the maxima; maxima below 1 count
// as 1.
TEST(LJPegReaderTest, ScalesDownToTheMaxima) {
    const ImageBytes large = EncodeJpeg(1000, 600, SolidRgb(1000, 600, 0, 255, 0));
    const ImageBytes small = RedOverBlue();
    struct Row {
        const char* name;
        const ImageBytes* jpeg;
        int maxWidth;
        int maxHeight;
        int width;
        int height;
    };
    const Row rows[] = {
        {"1000 x 600 in 300 x 300: 1/4", &large, 300, 300, 250, 150},
        {"1000 x 600 in 600 x 600: 1/2", &large, 600, 600, 500, 300},
        {"fits", &large, 1000, 600, 1000, 600},
        // libjpeg reduces by 1/8 at most.
        {"maxima 0", &small, 0, 0, 2, 2},
        {"negative maxima", &small, -5, INT_MIN, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HBitmap bitmap;
        ASSERT_FALSE(ReadJpeg(*row.jpeg, bitmap, row.maxWidth, row.maxHeight).IsError());
        EXPECT_EQ(bitmap.GetWidth(), row.width);
        EXPECT_EQ(bitmap.GetHeight(), row.height);
    }
}

TEST(LJPegReaderTest, BadDataLeavesTheTargetEmpty) {
    const ImageBytes jpeg = RedOverBlue();
    const std::string text = "hello, not a JPEG";
    struct Row {
        const char* name;
        ImageBytes bytes;
        const char* error;
    };
    const Row rows[] = {
        {"not a JPEG", ImageBytes(text.begin(), text.end()),
         "Read error!\nJPEG: Not a JPEG file: starts with 0x68 0x65"},
        {"empty", ImageBytes(), "Read error!\nJPEG: Input file read error"},
        {"ends in the scan data", ImageBytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4),
         "Read error!\nJPEG: Input file read error"},
        // A hostile header: 65000 x 65000 pixels are beyond the bitmap cap.
        {"65000 x 65000", WithJpegSize(jpeg, 65000, 65000), "Read error (jpg2)!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HBitmap target = HBitmap::CreateRGB32("earlier", 2, 2, true, false);
        const CError error = ReadJpeg(row.bytes, target);
        EXPECT_EQ(std::string(error.GetErrorText().CStr()), row.error);
        EXPECT_TRUE(target.IsEmpty());
    }
}

// A progressive image keeps the coefficients of the whole source image, however far it is scaled
// down: a header that claims a huge source must fail before that memory is taken, while real
// progressive images still read.
TEST(LJPegReaderTest, ProgressiveSourcesAreBoundedByMemory) {
    const ImageBytes progressive =
        EncodeJpeg(16, 16, SolidRgb(16, 16, 0, 255, 0), 95, JpegProcess::kProgressive);
    struct Row {
        const char* name;
        ImageBytes jpeg;
        int maxima;
        const char* error; // empty: the image reads at `side` x `side`
        int side;
    };
    const Row rows[] = {
        {"16 x 16", progressive, 100, "", 16},
        {"4000 x 4000 scaled to 1/8", WithJpegSize(progressive, 4000, 4000), 500, "", 500},
        // 521 bytes that would take 12.7 GB of coefficients for an 8125 x 8125 bitmap.
        {"65000 x 65000 scaled to 1/8", WithJpegSize(progressive, 65000, 65000), 8125,
         "Read error!\nJPEG: Backing store not supported", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HBitmap target = HBitmap::CreateRGB32("earlier", 2, 2, true, false);
        const CError error = ReadJpeg(row.jpeg, target, row.maxima, row.maxima);
        EXPECT_EQ(std::string(error.GetErrorText().CStr()), row.error);
        EXPECT_EQ(target.GetWidth(), row.side);
        EXPECT_EQ(target.GetHeight(), row.side);
    }
}

// One reader reads several images in turn, each with a fresh decompressor, after a failure too.
TEST(LJPegReaderTest, ReaderServesSeveralReads) {
    const ImageBytes jpeg = RedOverBlue();
    const ImageBytes truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    LJPegReader reader;
    for (const ImageBytes* bytes : {&jpeg, &truncated, &jpeg}) {
        Archive archive(bytes->data(), static_cast<int32_t>(bytes->size()), false);
        HBitmap bitmap;
        const CError error = reader.Read(bitmap, nullptr, &archive, INT_MAX, INT_MAX);
        EXPECT_EQ(error.IsError(), bytes == &truncated);
        EXPECT_EQ(bitmap.IsEmpty(), bytes == &truncated);
    }
}

TEST(LJPegReaderTest, ReadsFilesByPath) {
    TempFolder folder;
    const ImageBytes jpeg = RedOverBlue();
    const std::string path = folder.PathOf("image.jpg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    LJPegReader reader;
    HBitmap bitmap;
    EXPECT_FALSE(reader.Read(bitmap, path.c_str(), nullptr, INT_MAX, INT_MAX).IsError());
    EXPECT_EQ(bitmap.GetWidth(), 16);

    const CError missing =
        reader.Read(bitmap, folder.PathOf("missing.jpg").c_str(), nullptr, INT_MAX, INT_MAX);
    EXPECT_EQ(std::string(missing.GetErrorText().CStr()), "Read error (jpg1)!");
    EXPECT_TRUE(bitmap.IsEmpty());
}

} // namespace
