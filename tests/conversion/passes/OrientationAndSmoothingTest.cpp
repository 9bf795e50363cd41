// Stroke orientation (every stroke turned clockwise) and the smoothing step.

#include "conversion/passes/OrientationAndSmoothing.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

TEST(KeepRightTest, OnlyCounterClockwiseStrokesAreReversed) {
    struct Case {
        const char* name;
        std::function<void(LPic&)> build;
        // Which strokes (by first index) the pass reverses.
        std::vector<int32_t> reversed;
    };
    const Case cases[] = {
        {"counter-clockwise square",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
         },
         {0}},
        {"clockwise square",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true);
         },
         {}},
        // An open stroke sums the turns at its inner points only: one left turn.
        {"open left turn",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0}, {1, 1}});
         },
         {0}},
        {"open right turn",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0}, {1, -1}});
         },
         {}},
        {"straight",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0}, {2, 0}});
         },
         {}},
        {"two points",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 1}});
         },
         {}},
        {"all points in one place",
         [](LPic& p) {
             AddStroke(p, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, true);
         },
         {}},
        // A straight stroke with a duplicate 0.0009 below its middle point: as a vertex of its
        // own the duplicate would turn the stroke right by 90 degrees and back left by a little
        // more, a small left turn in all.
        {"duplicates make no turn",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0}, {1, -0.0009}, {2, 0}});
         },
         {}},
        {"duplicates in a closed stroke",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0, 0.0005}, {0, 1}, {1, 1}, {1, 1}, {1, 0}}, true);
         },
         {}},
        // The count covers every stroke; each is judged on its own.
        {"three strokes",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
             AddStroke(p, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true);
             AddStroke(p, {{2, 2}, {3, 2}, {3, 3}, {2, 3}}, true);
         },
         {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic before;
        c.build(before);
        LPic expected(before);
        expected.SetClosedEpsilon(LCvtCtx());
        for (const int32_t first : c.reversed) {
            expected.FindStroke(first);
            expected.ReverseRange(first, expected.GetStrokeLast());
        }
        LPic pic(before);
        EXPECT_EQ(KeepRight(pic, LCvtCtx()), static_cast<int32_t>(c.reversed.size()));
        EXPECT_TRUE(SamePoints(pic, expected));
    }
}

// A free point moves a quarter of the way towards the mean of its neighbours.
TEST(SmoothTest, OpenStrokeMovesItsInnerPoints) {
    LPic pic = StrokePicture({{0, 0}, {1, 2}, {2, 0}, {4, 4}});
    pic[1].z = 1.0;
    const LPic before(pic);
    ASSERT_TRUE(Smooth(pic, LCvtCtx()));
    const std::vector<XY> expected = {
        {0, 0},
        {0.25 * 0 + 0.5 * 1 + 0.25 * 2, 0.25 * 0 + 0.5 * 2 + 0.25 * 0},
        // From the positions before the step: point 1 is still at (1, 2) for point 2.
        {0.25 * 1 + 0.5 * 2 + 0.25 * 4, 0.25 * 2 + 0.5 * 0 + 0.25 * 4},
        {4, 4}};
    EXPECT_EQ(Positions(pic), expected);
    EXPECT_EQ(pic[1].z, 0.5);
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        LPicPoint other = before[i];
        other.x = pic[i].x;
        other.y = pic[i].y;
        other.z = pic[i].z;
        EXPECT_TRUE(SamePoint(pic[i], other)) << "only the position moves, point " << i;
    }
}

TEST(SmoothTest, AnchorsStayAndClosedStrokesStayClosed) {
    // Closed: the closing point takes the same neighbours as the first point.
    LPic closed = StrokePicture({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    closed[2].repeat = 1;
    ASSERT_TRUE(Smooth(closed, LCvtCtx()));
    EXPECT_EQ(Positions(closed), (std::vector<XY>{{1, 1}, {3, 1}, {4, 4}, {1, 3}, {1, 1}}));
    // The anchor did not move, but its neighbours moved towards it.
    EXPECT_EQ(closed[2].repeat, 1);

    // Two steps are two calls, each from where the previous left the points.
    LPic twice = StrokePicture({{0, 0}, {0, 4}, {4, 4}});
    ASSERT_TRUE(Smooth(twice, LCvtCtx()));
    EXPECT_EQ(Positions(twice), (std::vector<XY>{{0, 0}, {1, 3}, {4, 4}}));
    ASSERT_TRUE(Smooth(twice, LCvtCtx()));
    EXPECT_EQ(Positions(twice), (std::vector<XY>{{0, 0}, {1.5, 2.5}, {4, 4}}));
}

TEST(SmoothTest, CameraPositionsOnlyWhereAllThreeHaveOne) {
    LPic pic = StrokePicture({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    const double cameraZ[] = {0, 4, 0, 4, 0};
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        pic[i].cameraPoint = LVector3Dt<double>(1, 2, cameraZ[i]);
        pic[i].flags |= LPicPoint::kFlagCameraPoint;
    }
    pic[4].flags &= ~LPicPoint::kFlagCameraPoint;
    ASSERT_TRUE(Smooth(pic, LCvtCtx()));
    EXPECT_EQ(pic[1].cameraPoint.z, 2.0);
    EXPECT_EQ(pic[2].cameraPoint.z, 2.0);
    EXPECT_EQ(pic[3].cameraPoint.z, 4.0) << "its neighbour has no camera position";
    EXPECT_EQ(pic[1].cameraPoint.x, 1.0);
}

TEST(SmoothTest, EmptyAndShortOfMemory) {
    LPic empty;
    EXPECT_TRUE(Smooth(empty, LCvtCtx()));
    EXPECT_TRUE(empty.IsEmpty());

    const LPic before = StrokePicture({{0, 0}, {0, 4}, {4, 4}});
    LPic pic(before);
    {
        ScopedAllocationLimit none(0);
        EXPECT_FALSE(Smooth(pic, LCvtCtx()));
    }
    EXPECT_TRUE(SamePoints(pic, before));
}

} // namespace
