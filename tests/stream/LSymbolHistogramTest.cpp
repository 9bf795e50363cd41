/*
 * Exercises a histogram over an inclusive symbol range. Init sets the range and empties the
 * counts, Add accumulates occurrences, and the getters read them back. The first test calls Init
 * on a histogram already in use, with ranges that fit and ranges that do not. The second takes one
 * histogram through a run of additions, so its later totals depend on the earlier ones.
 */
#include "stream/LSymbolHistogram.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LSymbolHistogramTest, InitTakesRangesThatFit) {
    struct Case {
        int32_t minimum;
        int32_t maximum;
        bool ok;
        int32_t size;
    };
    const Case cases[] = {
        {0, 0xFFFF, true, 0x10000},
        {-65535, 65535, true, 131071},
        {7, 7, true, 1},
        {5, 4, false, 0},
        // 2^32 symbols: more than a count can index.
        {INT32_MIN, INT32_MAX, false, 0},
        {-1, INT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " .. " << c.maximum);
        LSymbolHistogram histogram;
        // Starts from a non-empty histogram, so a refused Init must also drop the old range and
        // counts, not keep them.
        ASSERT_TRUE(histogram.Init(0, 3));
        ASSERT_TRUE(histogram.Add(1, 1));
        EXPECT_EQ(histogram.Init(c.minimum, c.maximum), c.ok);
        EXPECT_EQ(histogram.HasCounts(), c.ok);
        EXPECT_EQ(histogram.GetSize(), c.size);
        EXPECT_EQ(histogram.GetDistinct(), 0);
        EXPECT_EQ(histogram.GetTotal(), 0);
        EXPECT_EQ(histogram.Count(c.minimum), 0);
    }
}

TEST(LSymbolHistogramTest, AddCountsWithinTheRange) {
    LSymbolHistogram histogram;
    // With no range set, a positive amount is refused but a zero amount still succeeds.
    EXPECT_FALSE(histogram.Add(0, 1));
    EXPECT_TRUE(histogram.Add(0, 0));
    ASSERT_TRUE(histogram.Init(-3, 3));

    EXPECT_TRUE(histogram.Add(-3, 2));
    EXPECT_TRUE(histogram.Add(-3, 5));
    EXPECT_TRUE(histogram.Add(3, 1));
    EXPECT_TRUE(histogram.Add(0, 0));
    EXPECT_TRUE(histogram.Add(1, -4));
    EXPECT_FALSE(histogram.Add(4, 1));
    EXPECT_FALSE(histogram.Add(-4, 1));
    EXPECT_EQ(histogram.Count(-3), 7);
    EXPECT_EQ(histogram.Count(3), 1);
    EXPECT_EQ(histogram.Count(1), 0);
    EXPECT_EQ(histogram.Count(9), 0);
    // Symbols -3 and 3 are the distinct ones, with total 2 + 5 + 1 = 8; the zero and negative
    // amounts added nothing.
    EXPECT_EQ(histogram.GetDistinct(), 2);
    EXPECT_EQ(histogram.GetTotal(), 8);

    // Counts stop at 2^31 - 1; the total keeps every occurrence.
    EXPECT_TRUE(histogram.Add(0, INT32_MAX));
    EXPECT_TRUE(histogram.Add(0, INT32_MAX));
    EXPECT_EQ(histogram.Count(0), INT32_MAX);
    EXPECT_EQ(histogram.GetDistinct(), 3);
    // The int64_t operand keeps the product from overflowing 32 bits.
    EXPECT_EQ(histogram.GetTotal(), 8 + 2 * int64_t{INT32_MAX});

    // Copied before Clear, to show that the copy keeps its own counts.
    const LSymbolHistogram copy = histogram;
    histogram.Clear();
    EXPECT_FALSE(histogram.HasCounts());
    EXPECT_EQ(histogram.GetSize(), 0);
    EXPECT_EQ(histogram.GetDistinct(), 0);
    EXPECT_EQ(histogram.GetTotal(), 0);
    EXPECT_EQ(histogram.Count(-3), 0);
    EXPECT_EQ(copy.Count(-3), 7);
}

} // namespace
