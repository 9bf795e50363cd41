#include "platform/gdi/ImageCodec.h"

#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// A packed bitmap's header of 40 bytes with the fields the cases vary.
Bytes InfoHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                 uint32_t used = 0) {
    Bytes header(40, 0);
    Put32(header, 0, 40);
    Put32(header, 4, static_cast<uint32_t>(width));
    Put32(header, 8, static_cast<uint32_t>(height));
    header[12] = 1;
    header[14] = static_cast<uint8_t>(bits);
    Put32(header, 16, compression);
    Put32(header, 32, used);
    return header;
}

// The BMP file of a packed bitmap: its 14-byte header says "BM", the file's size and where the
// rows start, past the masks and the colour table; a bitmap whose header or table does not fit
// its block has no file.
TEST(ImageCodecTest, BmpFileHeaderOfABitmap) {
    struct Row {
        const char* name;
        Bytes dib;
        bool made;
        uint32_t offset;
    };
    auto sized = [](Bytes dib, size_t extra) {
        dib.resize(dib.size() + extra, 0x5A);
        return dib;
    };
    const Row rows[] = {
        {"32 bits, no table", sized(InfoHeader(2, 2, 32, 0), 16), true, 54},
        {"8 bits, 4 colours used", sized(InfoHeader(2, 2, 8, 0, 4), 16 + 8), true, 70},
        {"8 bits, every colour", sized(InfoHeader(1, 1, 8, 0), 1024 + 4), true, 1078},
        {"32 bits with masks", sized(InfoHeader(1, 1, 32, 3), 12 + 4), true, 66},
        {"table past the block", sized(InfoHeader(1, 1, 8, 0), 100), false, 0},
        {"header cut short", Bytes(20, 0), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes file;
        ASSERT_EQ(ui::image::DibToBmpFile(row.dib.data(), row.dib.size(), file), row.made);
        if (!row.made) {
            continue;
        }
        const uint32_t size = static_cast<uint32_t>(14 + row.dib.size());
        const uint8_t header[14] = {'B',
                                    'M',
                                    static_cast<uint8_t>(size),
                                    static_cast<uint8_t>(size >> 8),
                                    static_cast<uint8_t>(size >> 16),
                                    static_cast<uint8_t>(size >> 24),
                                    0,
                                    0,
                                    0,
                                    0,
                                    static_cast<uint8_t>(row.offset),
                                    static_cast<uint8_t>(row.offset >> 8),
                                    0,
                                    0};
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), Bytes(header, header + 14));
        EXPECT_EQ(Bytes(file.begin() + 14, file.end()), row.dib);
        Bytes back;
        ASSERT_TRUE(ui::image::BmpFileToDib(file.data(), file.size(), back));
        EXPECT_EQ(back, row.dib);
    }
    Bytes none;
    EXPECT_FALSE(ui::image::BmpFileToDib(reinterpret_cast<const uint8_t*>("PNG"), 3, none));
}

// The rows of a 24-bit bitmap, bottom row first with each row padded to 4 bytes, come out top
// first as 32-bit pixels; a top-down bitmap (negative height) keeps its order; kinds without a
// plain layout are refused.
TEST(ImageCodecTest, PixelsOfABitmap) {
    Bytes dib = InfoHeader(3, 2, 24, 0);
    const uint8_t rows[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0,    0,    0,     // bottom
                            11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE}; // top
    dib.insert(dib.end(), rows, rows + sizeof rows);
    int width = 0;
    int height = 0;
    Bytes pixels;
    ASSERT_TRUE(ui::image::DibPixels(dib.data(), dib.size(), width, height, pixels));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels, (Bytes{11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0, //
                             1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0}));
    Put32(dib, 8, static_cast<uint32_t>(-2));
    ASSERT_TRUE(ui::image::DibPixels(dib.data(), dib.size(), width, height, pixels));
    EXPECT_EQ(pixels[0], 1);

    Bytes paletted = InfoHeader(1, 1, 8, 0);
    paletted.resize(40 + 1024 + 4);
    Bytes cut = InfoHeader(100, 100, 32, 0);
    for (const Bytes* refused : {&paletted, &cut}) {
        EXPECT_FALSE(ui::image::DibPixels(refused->data(), refused->size(), width, height, pixels));
    }
}

// A PNG of the pixels decodes to the packed bitmap of the same pixels; a JPEG decodes to its
// size and (near) its colour; a cut file and other data are refused.
TEST(ImageCodecTest, PngAndJpegBecomeBitmaps) {
    const Bytes pixels = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0,
                          1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0};
    Bytes png;
    ASSERT_TRUE(ui::image::EncodePng(pixels.data(), 3, 2, png));
    Bytes expected;
    ASSERT_TRUE(ui::image::PixelsToDib(pixels.data(), 3, 2, expected));
    Bytes dib;
    ASSERT_TRUE(ui::image::DecodeToDib(png.data(), png.size(), dib));
    EXPECT_EQ(dib, expected);

    const ImageBytes jpeg = EncodeJpeg(16, 8, SolidRgb(16, 8, 200, 100, 50));
    ASSERT_TRUE(ui::image::DecodeToDib(jpeg.data(), jpeg.size(), dib));
    int width = 0;
    int height = 0;
    Bytes decoded;
    ASSERT_TRUE(ui::image::DibPixels(dib.data(), dib.size(), width, height, decoded));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_NEAR(decoded[0], 50, 3);  // blue
    EXPECT_NEAR(decoded[1], 100, 3); // green
    EXPECT_NEAR(decoded[2], 200, 3); // red

    png.resize(png.size() / 2);
    EXPECT_FALSE(ui::image::DecodeToDib(png.data(), png.size(), dib));
    EXPECT_FALSE(ui::image::DecodeToDib(reinterpret_cast<const uint8_t*>("GIF89a"), 6, dib));
}

} // namespace
