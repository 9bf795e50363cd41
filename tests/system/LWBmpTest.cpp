#include "system/images/LWBmp.h"

#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

constexpr uint8_t kWhite[4] = {255, 255, 255, 0};
constexpr uint8_t kBlack[4] = {0, 0, 0, 0};

// True when every pixel of the bitmap has the 4 bytes `pixel`.
bool AllPixels(const HBitmap& bitmap, const uint8_t* pixel) {
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            if (std::memcmp(row + 4 * x, pixel, 4) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(LWBmpTest, CreateSizedFitsTheBitmapBetweenMinimaAndMaxima) {
    struct Row {
        const char* name;
        int width;
        int height;
        int maxWidth;
        int maxHeight;
        int minWidth;
        int minHeight;
        bool black;
        int expectedWidth;
        int expectedHeight;
    };
    const Row rows[] = {
        {"as asked", 256, 256, INT_MAX, INT_MAX, 0, 0, false, 256, 256},
        // Doubling goes on while either side is below its minimum.
        {"doubled to the minima", 100, 50, INT_MAX, INT_MAX, 300, 300, false, 800, 400},
        {"halved to the maxima", 256, 256, 64, 64, 0, 0, true, 64, 64},
        // Maxima of 0 or less count as 1, so halving ends.
        {"maxima 0", 8, 8, 0, 0, 0, 0, true, 1, 1},
        {"negative maxima", 8, 8, -5, INT_MIN, 0, 0, false, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LWBmp bmp;
        HDC dc = bmp.CreateSized(row.width, row.height, row.maxWidth, row.maxHeight, row.minWidth,
                                 row.minHeight, row.black);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(bmp.GetDC(), dc);
        EXPECT_EQ(bmp.GetWidth(), row.expectedWidth);
        EXPECT_EQ(bmp.GetHeight(), row.expectedHeight);
        EXPECT_EQ(bmp.GetBitsPerPixel(), 32);
        EXPECT_EQ(bmp.GetRect().right, row.expectedWidth);
        EXPECT_EQ(bmp.GetRect().bottom, row.expectedHeight);
        HBitmap bitmap;
        ASSERT_TRUE(bmp.ToBitmap(bitmap, false));
        EXPECT_EQ(bitmap.GetWidth(), row.expectedWidth);
        EXPECT_EQ(bitmap.GetHeight(), row.expectedHeight);
        EXPECT_EQ(bitmap.GetFlags(), HBitmap::kRgb32);
        EXPECT_TRUE(AllPixels(bitmap, row.black ? kBlack : kWhite));
    }
}

// A huge minimum doubles the sides only while they stay ints; the bitmap then cannot be made.
TEST(LWBmpTest, CreateSizedStopsDoublingBeforeOverflow) {
    LWBmp bmp;
    EXPECT_EQ(bmp.CreateSized(3, 1, INT_MAX, INT_MAX, INT_MAX, INT_MAX, false), nullptr);
    EXPECT_EQ(bmp.GetDC(), nullptr);
    EXPECT_EQ(bmp.GetBitmap(), nullptr);
    EXPECT_EQ(bmp.GetWidth(), 3 << 29);
    // The object is usable again after the failure.
    EXPECT_NE(bmp.CreateSized(4, 4, INT_MAX, INT_MAX, 0, 0, false), nullptr);
}

TEST(LWBmpTest, ToBitmapReadsTopRowFirst) {
    // A DIB section stores its rows bottom row first: the top-left pixel is in the last row.
    LWBmp dib;
    ASSERT_NE(dib.CreateDIB(2, 2, 32, nullptr), nullptr);
    ASSERT_NE(dib.GetPixels(), nullptr);
    const uint8_t red[4] = {0, 0, 255, 0};
    std::memcpy(static_cast<uint8_t*>(dib.GetPixels()) + 8, red, 4);

    // A device-dependent bitmap painted through the GDI.
    LWBmp sized;
    HDC dc = sized.CreateSized(2, 2, INT_MAX, INT_MAX, 0, 0, false);
    ASSERT_NE(dc, nullptr);
    const RECT topLeft = {0, 0, 1, 1};
    ASSERT_NE(FillRect(dc, &topLeft, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);

    struct Row {
        const char* name;
        const LWBmp* bmp;
        bool alpha;
        uint8_t topLeft[4];
        uint8_t others[4];
    };
    const Row rows[] = {
        {"DIB section", &dib, false, {0, 0, 255, 0}, {0, 0, 0, 0}},
        {"DIB section, alpha", &dib, true, {0, 0, 255, 0}, {0, 0, 0, 0}},
        {"bitmap", &sized, false, {0, 0, 0, 0}, {255, 255, 255, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HBitmap bitmap;
        ASSERT_TRUE(row.bmp->ToBitmap(bitmap, row.alpha));
        EXPECT_EQ(bitmap.GetFlags(),
                  row.alpha ? HBitmap::kRgb32 | HBitmap::kAlpha : HBitmap::kRgb32);
        EXPECT_EQ(bitmap.GetUnitsPerLine(), 4);
        EXPECT_EQ(std::memcmp(bitmap.GetRow(0), row.topLeft, 4), 0);
        EXPECT_EQ(std::memcmp(bitmap.GetRow(0) + 4, row.others, 4), 0);
        EXPECT_EQ(std::memcmp(bitmap.GetRow(1), row.others, 4), 0);
        EXPECT_EQ(std::memcmp(bitmap.GetRow(1) + 4, row.others, 4), 0);
    }
}

TEST(LWBmpTest, ToBitmapWithoutABitmapKeepsTheTarget) {
    LWBmp bmp;
    HBitmap target = HBitmap::CreateRGB32("earlier", 1, 1, true, false);
    EXPECT_FALSE(bmp.ToBitmap(target, false));
    EXPECT_EQ(target.GetName(), XAString<char>("earlier"));
}

// Freeing selects the previous bitmap back and deletes bitmap and context, so neither handle is
// live afterwards; a second create frees the first.
TEST(LWBmpTest, FreeReleasesContextAndBitmap) {
    HDC firstDc = nullptr;
    HBITMAP firstBitmap = nullptr;
    {
        LWBmp bmp;
        firstDc = bmp.CreateDIB(4, 4, 32, nullptr);
        ASSERT_NE(firstDc, nullptr);
        firstBitmap = bmp.GetBitmap();
        ASSERT_NE(bmp.CreateSized(2, 2, INT_MAX, INT_MAX, 0, 0, true), nullptr);
        EXPECT_EQ(SetMapMode(firstDc, MM_TEXT), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        firstDc = bmp.GetDC();
        firstBitmap = bmp.GetBitmap();
    }
    EXPECT_EQ(SetMapMode(firstDc, MM_TEXT), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DeleteObject(firstBitmap), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
