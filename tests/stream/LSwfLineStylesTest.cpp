#include "stream/LSwfLineStyles.h"

#include "system/colours/LZdvXColor.h"
#include "tests/stream/SwfTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace {

// The nearest style by a plain search: the lowest index among equal distances.
int32_t NearestByScan(const LSwfLineStyles& styles, const LZdvXColor& color) {
    int32_t best = 0;
    for (int32_t index = 1; index <= styles.GetCount(); ++index) {
        if (best == 0 ||
            color.DistanceSq(styles.GetColor(index)) < color.DistanceSq(styles.GetColor(best))) {
            best = index;
        }
    }
    return best;
}

int32_t FindIndex(LSwfLineStyles& styles, const LZdvXColor& color) {
    int32_t index = -1;
    EXPECT_TRUE(styles.Find(color, index));
    return index;
}

TEST(LSwfLineStylesTest, OneStylePerColour) {
    LSwfLineStyles styles;
    styles.Clear(30);
    EXPECT_EQ(styles.GetWidth(), 30);
    EXPECT_EQ(FindIndex(styles, Rgb(300, -4, 0, 7)), 1);
    EXPECT_EQ(FindIndex(styles, Rgb(0, 0, 255, 3)), 2);
    // Compared by clamped components only: the first colour's index stays with the style.
    EXPECT_EQ(FindIndex(styles, Rgb(255, 0, 0, 9)), 1);
    EXPECT_EQ(styles.GetCount(), 2);
    EXPECT_EQ(styles.GetColor(1).r, 255);
    EXPECT_EQ(styles.GetColor(1).g, 0);
    EXPECT_EQ(styles.GetColor(1).paletteIndex, 7);
    styles.Clear(40);
    EXPECT_EQ(styles.GetCount(), 0);
    EXPECT_EQ(FindIndex(styles, Rgb(0, 0, 255)), 1);
}

// A full table answers every new colour with the style a plain search finds, ties going to
// the lower index, and adds no style.
TEST(LSwfLineStylesTest, FullTableGivesTheNearestStyle) {
    std::mt19937 random(45);
    std::uniform_int_distribution<int32_t> component(0, 255);
    LSwfLineStyles styles;
    styles.Clear(30);
    std::set<uint32_t> used;
    while (styles.GetCount() < LSwfLineStyles::kMaxStyles) {
        // Clustered colours leave empty regions, so that searches reach far rings.
        const LZdvXColor c = Rgb(component(random) / 2, component(random), component(random) | 1);
        used.insert(static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b));
        static_cast<void>(FindIndex(styles, c));
    }
    ASSERT_EQ(styles.GetCount(), LSwfLineStyles::kMaxStyles);
    for (int i = 0; i < 1500; ++i) {
        const LZdvXColor c = Rgb(component(random), component(random), component(random));
        const bool isStyle = used.count(static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b)) != 0;
        const int32_t want = NearestByScan(styles, c);
        EXPECT_EQ(FindIndex(styles, c), want) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(FindIndex(styles, c), want) << "asked again";
        if (isStyle) {
            EXPECT_EQ(c.DistanceSq(styles.GetColor(want)), 0);
        }
    }
    EXPECT_EQ(styles.GetCount(), LSwfLineStyles::kMaxStyles);

    // Ties: two styles one step either side of a colour.
    LSwfLineStyles tied;
    tied.Clear(30);
    EXPECT_EQ(FindIndex(tied, Rgb(10, 10, 12)), 1);
    for (int32_t k = 0; tied.GetCount() < LSwfLineStyles::kMaxStyles - 1; ++k) {
        static_cast<void>(FindIndex(tied, Rgb(128 + (k >> 8) % 128, k & 0xFF, 200)));
    }
    EXPECT_EQ(FindIndex(tied, Rgb(10, 10, 10)), LSwfLineStyles::kMaxStyles);
    EXPECT_EQ(FindIndex(tied, Rgb(10, 10, 11)), 1);
    EXPECT_EQ(FindIndex(tied, Rgb(10, 10, 9)), LSwfLineStyles::kMaxStyles);
    EXPECT_EQ(FindIndex(tied, Rgb(0, 255, 255)), NearestByScan(tied, Rgb(0, 255, 255)));
}

} // namespace
