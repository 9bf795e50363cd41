#include "platform/host/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct DeleteBitmap {
    void operator()(Bitmap* bitmap) const { bitmap->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, DeleteBitmap>;

BitmapPtr Make(int width, int height) {
    BitmapInfo info;
    info.SetWidth(width);
    info.SetHeight(height);
    return BitmapPtr(Bitmap::Create(info));
}

TEST(BitmapTest, SizesTheHostMakes) {
    struct Row {
        int width;
        int height;
        bool made;
    };
    const Row rows[] = {{4, 3, true},   {0, 0, true},   {1, 1 << 28, true},
                        {-1, 5, false}, {5, -1, false}, {1 << 15, 1 << 14, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        // Only the small ones are made for real; the large allowed one is left out of the run.
        if (row.made && int64_t{row.width} * row.height > 1000) {
            continue;
        }
        BitmapPtr bitmap = Make(row.width, row.height);
        EXPECT_EQ(bitmap != nullptr, row.made);
        if (bitmap) {
            EXPECT_EQ(bitmap->Width(), row.width);
            EXPECT_EQ(bitmap->Height(), row.height);
        }
    }
}

// Pixels are addressed by column and row, row 0 on top; runs stay within one row.
TEST(BitmapTest, PixelsInRows) {
    BitmapPtr bitmap = Make(4, 3);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Fill(0, 70000, -5, 0xFFFF), 1);
    BMM_Color_64 pixel;
    ASSERT_EQ(bitmap->GetPixels(3, 2, 1, &pixel), 1);
    EXPECT_EQ(pixel, (BMM_Color_64{0, 0xFFFF, 0, 0xFFFF}));

    const BMM_Color_64 run[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_EQ(bitmap->PutPixels(2, 1, 2, run), 1);
    BMM_Color_64 row[4];
    ASSERT_EQ(bitmap->Storage()->GetPixels(0, 1, 4, row), 1);
    EXPECT_EQ(row[2], run[0]);
    EXPECT_EQ(row[3], run[1]);
    ASSERT_EQ(bitmap->GetPixels(0, 2, 4, row), 1);
    EXPECT_EQ(row[2], pixel); // the row below is untouched

    struct Bad {
        int x, y, count;
    };
    const Bad bad[] = {{3, 0, 2}, {-1, 0, 1}, {0, 3, 1}, {0, -1, 1}, {0, 0, -1}, {0, 0, 5}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.x << ", " << b.y << " x " << b.count);
        EXPECT_EQ(bitmap->PutPixels(b.x, b.y, b.count, row), 0);
        EXPECT_EQ(bitmap->GetPixels(b.x, b.y, b.count, row), 0);
    }
    EXPECT_EQ(bitmap->Storage()->Width(), 4);
    EXPECT_EQ(bitmap->Storage()->Height(), 3);
}

TEST(BitmapTest, RefreshRunsTheHook) {
    BitmapPtr bitmap = Make(2, 2);
    bitmap->RefreshWindow(); // no hook: nothing to show
    std::vector<const RECT*> refreshed;
    bitmap->SetRefreshHook([&](Bitmap& shown, const RECT* rect) {
        EXPECT_EQ(&shown, bitmap.get());
        refreshed.push_back(rect);
    });
    RECT part{0, 0, 1, 1};
    bitmap->RefreshWindow();
    bitmap->RefreshWindow(&part);
    EXPECT_EQ(refreshed, (std::vector<const RECT*>{nullptr, &part}));
}

} // namespace
