// The minimum output point count: blanked points of up to 16 output points each at the end of
// the picture.

#include "conversion/passes/MinimumOutputPoints.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A point with repeat r counts as r + 1 output points, so each case lists the repeats whose sum,
// plus one per point, equals n. The two points already in the picture do not reduce n: even n = 1
// appends a point.
TEST(PadToMinimumPointsTest, AppendedRepeats) {
    struct Case {
        int32_t n;
        std::vector<int32_t> appended;
    };
    // 40 = 16 + 16 + 8 gives repeats 15, 15, 7; 17 = 16 + 1 leaves a last point without repeats;
    // zero and negative counts append nothing.
    const Case cases[] = {
        {40, {15, 15, 7}}, {1, {0}}, {16, {15}}, {17, {15, 0}}, {0, {}}, {-5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        LPic pic = StrokePicture({{0, 0}, {0.5, -0.25}});
        pic[1].blank = false;
        pic[1].group = 9;
        pic[1].color = Rgb(10, 20, 30, 4);
        ASSERT_TRUE(PadToMinimumPoints(pic, c.n));
        ASSERT_EQ(pic.GetCount(), 2 + static_cast<int32_t>(c.appended.size()));
        // The old last point is blanked with at least one repeat once points are appended.
        EXPECT_EQ(pic[1].blank, !c.appended.empty());
        EXPECT_EQ(pic[1].repeat, c.appended.empty() ? 0 : 1);
        for (std::size_t k = 0; k < c.appended.size(); ++k) {
            const LPicPoint& p = pic[2 + static_cast<int32_t>(k)];
            // Only the position comes from the old last point; its colour and group 9 are not
            // carried over, so the other fields keep their defaults.
            LPicPoint expected;
            expected.x = 0.5;
            expected.y = -0.25;
            expected.blank = true;
            expected.repeat = c.appended[k];
            EXPECT_TRUE(SamePoint(p, expected)) << k;
        }
    }
}

TEST(PadToMinimumPointsTest, EmptyPictureAndAnchoredEnd) {
    LPic empty;
    ASSERT_TRUE(PadToMinimumPoints(empty, 20));
    // With no last point to copy a position from, the padding sits at the origin; 20 = 16 + 4
    // gives repeats 15 and 3.
    EXPECT_EQ(Positions(empty), (std::vector<XY>{{0, 0}, {0, 0}}));
    EXPECT_EQ(Repeats(empty), (std::vector<int32_t>{15, 3}));
    EXPECT_TRUE(empty[0].blank && empty[1].blank);

    // A last point with repeats keeps them.
    LPic anchored = StrokePicture({{0, 0}, {1, 0}});
    anchored[1].repeat = 6;
    ASSERT_TRUE(PadToMinimumPoints(anchored, 3));
    EXPECT_EQ(Repeats(anchored), (std::vector<int32_t>{0, 6, 2}));
}

TEST(PadToMinimumPointsTest, FailureLeavesThePicture) {
    LPic pic = StrokePicture({{0, 0}, {1, 0}});
    // An unblanked end would reveal a failed call that had already blanked it or raised its
    // repeat.
    pic[1].blank = false;
    const LPic before(pic);
    {
        ScopedAllocationLimit none(0);
        // 160000 output points need 10000 appended points, so the picture has to grow.
        EXPECT_FALSE(PadToMinimumPoints(pic, 160000));
    }
    EXPECT_TRUE(SamePoints(pic, before));
}
