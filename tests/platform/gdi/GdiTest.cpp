#include "platform/gdi/Gdi.h"

#include "platform/win/LastError.h"
#include "tests/support/StaleHandles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kWhitePixel[4] = {255, 255, 255, 0};
constexpr uint8_t kBlackPixel[4] = {0, 0, 0, 0};

HBRUSH Stock(int kind) {
    return static_cast<HBRUSH>(GetStockObject(kind));
}

BITMAPINFO Header(LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The pixel bytes `data` holds at row `row` (as stored) and column `x` of a bitmap `width` wide.
bool PixelIs(const uint8_t* data, int width, int row, int x, const uint8_t* pixel) {
    return std::memcmp(data + (static_cast<size_t>(row) * width + x) * 4, pixel, 4) == 0;
}

// A context with a bitmap of its own, released at the end of the test.
struct BitmapContext {
    BitmapContext(HBITMAP made) : bitmap(made) {
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~BitmapContext() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HDC dc = nullptr;
    HBITMAP bitmap;
    HGDIOBJ previous = nullptr;
};

// Calls with handles that name nothing fail with ERROR_INVALID_HANDLE and change nothing.
TEST(GdiTest, DeadHandlesAreRefused) {
    HDC deadDc = CreateCompatibleDC(nullptr);
    ASSERT_NE(deadDc, nullptr);
    ASSERT_EQ(DeleteDC(deadDc), TRUE);
    HBITMAP deadBitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    ASSERT_NE(deadBitmap, nullptr);
    ASSERT_EQ(DeleteObject(deadBitmap), TRUE);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const RECT rect = {0, 0, 1, 1};
    BITMAPINFO info = Header(2, 2);

    struct Row {
        const char* name;
        std::function<bool()> fails;
    };
    const Row rows[] = {
        {"DeleteDC", [&] { return DeleteDC(deadDc) == FALSE; }},
        {"CreateCompatibleDC", [&] { return CreateCompatibleDC(deadDc) == nullptr; }},
        {"SetMapMode", [&] { return SetMapMode(deadDc, MM_TEXT) == 0; }},
        {"FillRect, context", [&] { return FillRect(deadDc, &rect, Stock(WHITE_BRUSH)) == 0; }},
        {"FillRect, brush",
         [&] { return FillRect(dc, &rect, reinterpret_cast<HBRUSH>(deadBitmap)) == 0; }},
        {"SelectObject, context",
         [&] { return SelectObject(deadDc, GetStockObject(WHITE_BRUSH)) == nullptr; }},
        {"SelectObject, object", [&] { return SelectObject(dc, deadBitmap) == nullptr; }},
        {"DeleteObject", [&] { return DeleteObject(deadBitmap) == FALSE; }},
        {"GetDIBits",
         [&] { return GetDIBits(dc, deadBitmap, 0, 2, nullptr, &info, DIB_RGB_COLORS) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(row.fails());
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(DeleteDC(dc), TRUE);
}

// Contexts and bitmaps made and deleted 100,000 times while one of each stays: every deleted
// handle stays refused (its slot holds later objects), and a context's handle is never taken
// for an object's or the other way round.
TEST(GdiTest, DeletedHandlesStayRefusedAfterManyReuses) {
    constexpr int kRounds = 100000;
    struct Row {
        const char* name;
        std::function<HGDIOBJ()> make;
        std::function<BOOL(HGDIOBJ)> remove;
    };
    const Row rows[] = {
        {"context", [] { return static_cast<HGDIOBJ>(CreateCompatibleDC(nullptr)); },
         [](HGDIOBJ h) { return DeleteDC(static_cast<HDC>(h)); }},
        {"bitmap", [] { return static_cast<HGDIOBJ>(CreateBitmap(1, 1, 1, 32, nullptr)); },
         [](HGDIOBJ h) { return DeleteObject(h); }},
    };
    HDC liveDc = CreateCompatibleDC(nullptr);
    HBITMAP liveBitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    ASSERT_NE(liveDc, nullptr);
    ASSERT_NE(liveBitmap, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<HGDIOBJ> deleted = MakeAndCloseMany(
            kRounds, row.make, [&](HGDIOBJ handle) { return row.remove(handle) != FALSE; });
        int accepted = 0;
        for (HGDIOBJ handle : deleted) {
            SetLastError(ERROR_SUCCESS);
            accepted += row.remove(handle) != FALSE || GetLastError() != ERROR_INVALID_HANDLE;
            accepted += SelectObject(static_cast<HDC>(handle), liveBitmap) != nullptr;
            accepted += SelectObject(liveDc, handle) != nullptr;
        }
        EXPECT_EQ(accepted, 0);
    }
    // The live pair still works, and neither handle passes for the other kind.
    EXPECT_EQ(DeleteObject(liveDc), FALSE);
    EXPECT_EQ(DeleteDC(reinterpret_cast<HDC>(liveBitmap)), FALSE);
    HGDIOBJ previous = SelectObject(liveDc, liveBitmap);
    ASSERT_NE(previous, nullptr);
    const RECT rect = {0, 0, 2, 2};
    EXPECT_EQ(FillRect(liveDc, &rect, Stock(WHITE_BRUSH)), 1);
    EXPECT_EQ(SelectObject(liveDc, previous), liveBitmap);
    EXPECT_EQ(DeleteObject(liveBitmap), TRUE);
    EXPECT_EQ(DeleteDC(liveDc), TRUE);
}

TEST(GdiTest, BitmapsAreMadeIn32BitsOnly) {
    BITMAPINFO sixteen = Header(2, 2);
    sixteen.bmiHeader.biBitCount = 16;
    const BITMAPINFO huge = Header(1 << 15, -(1 << 15));
    void* bits = &sixteen;
    struct Row {
        const char* name;
        std::function<HBITMAP()> make;
        DWORD error;
    };
    const Row rows[] = {
        {"two planes", [] { return CreateBitmap(2, 2, 2, 32, nullptr); }, ERROR_INVALID_PARAMETER},
        {"24 bits", [] { return CreateBitmap(2, 2, 1, 24, nullptr); }, ERROR_INVALID_PARAMETER},
        {"no width", [] { return CreateBitmap(0, 2, 1, 32, nullptr); }, ERROR_INVALID_PARAMETER},
        {"2^30 pixels", [] { return CreateBitmap(1 << 15, 1 << 15, 1, 32, nullptr); },
         ERROR_NOT_ENOUGH_MEMORY},
        {"DIB of 16 bits",
         [&] { return CreateDIBSection(nullptr, &sixteen, DIB_RGB_COLORS, &bits, nullptr, 0); },
         ERROR_INVALID_PARAMETER},
        {"DIB of 2^30 pixels",
         [&] { return CreateDIBSection(nullptr, &huge, DIB_RGB_COLORS, &bits, nullptr, 0); },
         ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(row.make(), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    EXPECT_EQ(bits, nullptr);
}

// A bitmap is selected into one context at a time and cannot be deleted while selected; stock
// objects go anywhere and are never deleted.
TEST(GdiTest, SelectionRules) {
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    ASSERT_NE(second, nullptr);

    HGDIOBJ stockBitmap = SelectObject(first, bitmap);
    ASSERT_NE(stockBitmap, nullptr);
    EXPECT_EQ(SelectObject(first, bitmap), bitmap);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_EQ(DeleteObject(bitmap), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_EQ(SelectObject(second, stockBitmap), stockBitmap);
    // A brush selects like any object: the stock white brush is a fresh context's.
    EXPECT_EQ(SelectObject(first, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));

    EXPECT_EQ(SelectObject(first, stockBitmap), bitmap);
    EXPECT_EQ(SelectObject(second, bitmap), stockBitmap);
    // Deleting the context frees what it held.
    EXPECT_EQ(DeleteDC(second), TRUE);
    EXPECT_EQ(DeleteObject(GetStockObject(WHITE_BRUSH)), TRUE);
    EXPECT_EQ(DeleteObject(bitmap), TRUE);
    EXPECT_EQ(GetStockObject(42), nullptr);
    EXPECT_EQ(SetMapMode(first, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetMapMode(first, MM_TEXT), MM_TEXT);
    EXPECT_EQ(DeleteDC(first), TRUE);
}

// FillRect paints left and top inclusive, right and bottom exclusive, clipped to the bitmap;
// the rows of a DIB section lie bottom row first for a positive height, top row first for a
// negative one.
TEST(GdiTest, FillRectAndDibSectionLayout) {
    struct Row {
        const char* name;
        LONG height;
        int storedTopRow;
    };
    const Row rows[] = {{"bottom-up", 3, 2}, {"top-down", -3, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BITMAPINFO info = Header(4, row.height);
        void* bits = nullptr;
        BitmapContext canvas(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_NE(bits, nullptr);
        const auto* data = static_cast<const uint8_t*>(bits);
        const RECT all = {-10, -10, 100, 100};
        ASSERT_NE(FillRect(canvas.dc, &all, Stock(WHITE_BRUSH)), 0);
        const RECT topLeft = {0, 0, 2, 1};
        ASSERT_NE(FillRect(canvas.dc, &topLeft, Stock(BLACK_BRUSH)), 0);
        const RECT empty = {3, 3, 1, 1};
        EXPECT_NE(FillRect(canvas.dc, &empty, Stock(BLACK_BRUSH)), 0);
        EXPECT_EQ(FillRect(canvas.dc, nullptr, Stock(BLACK_BRUSH)), 0);
        EXPECT_TRUE(PixelIs(data, 4, row.storedTopRow, 0, kBlackPixel));
        EXPECT_TRUE(PixelIs(data, 4, row.storedTopRow, 1, kBlackPixel));
        EXPECT_TRUE(PixelIs(data, 4, row.storedTopRow, 2, kWhitePixel));
        EXPECT_TRUE(PixelIs(data, 4, 1, 0, kWhitePixel));
        EXPECT_TRUE(PixelIs(data, 4, 2 - row.storedTopRow, 0, kWhitePixel));
    }
}

TEST(GdiTest, GetDIBitsReadsEitherOrder) {
    BitmapContext canvas(CreateBitmap(2, 3, 1, 32, nullptr));
    const RECT top = {0, 0, 1, 1};
    ASSERT_NE(FillRect(canvas.dc, &top, Stock(WHITE_BRUSH)), 0);

    // Without pixels and with bit count 0, the header is filled with the bitmap's format.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 3, nullptr, &info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info.bmiHeader.biWidth, 2);
    EXPECT_EQ(info.bmiHeader.biHeight, 3);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    EXPECT_EQ(info.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);

    struct Row {
        const char* name;
        LONG height;
        UINT start;
        UINT lines;
        int copied;
        int whiteAt; // the line of the output holding the white pixel, -1 for none
    };
    const Row rows[] = {
        {"top-down", -3, 0, 3, 3, 0},
        {"bottom-up", 3, 0, 3, 3, 2},
        {"bottom-up, last two lines", 3, 1, 5, 2, 1},
        {"top-down, middle line", -3, 1, 1, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BITMAPINFO request = Header(2, row.height);
        Bytes pixels(24, 0xEE);
        EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, row.start, row.lines, pixels.data(), &request,
                            DIB_RGB_COLORS),
                  row.copied);
        for (int line = 0; line < row.copied; ++line) {
            EXPECT_TRUE(
                PixelIs(pixels.data(), 2, line, 0, line == row.whiteAt ? kWhitePixel : kBlackPixel))
                << line;
            EXPECT_TRUE(PixelIs(pixels.data(), 2, line, 1, kBlackPixel)) << line;
        }
        // Nothing is written beyond the lines copied.
        for (size_t i = static_cast<size_t>(row.copied) * 8; i < pixels.size(); ++i) {
            EXPECT_EQ(pixels[i], 0xEE) << i;
        }
    }

    // Formats and sizes other than the bitmap's are refused.
    for (BITMAPINFO wrong : {Header(3, 3), Header(2, 4), Header(2, -2)}) {
        Bytes pixels(48);
        EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 3, pixels.data(), &wrong, DIB_RGB_COLORS),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    BITMAPINFO request = Header(2, 3);
    EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 3, 1, nullptr, &request, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 3, nullptr, &request, 1), 0);
    EXPECT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 3, nullptr, nullptr, DIB_RGB_COLORS), 0);
}

} // namespace
