// Anchors by angle (corners get repeats, shallow bends lose them, also on camera positions) and
// the clamping of repeats into each point's range.

#include "conversion/passes/AnchorsByAngle.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A bend of `angle` degrees at the origin between two segments of length `length`.
LPic Bend(double angle, double length) {
    const double a = (180.0 - angle) * 3.141592653589793 / 180.0;
    return StrokePicture({{-length, 0}, {0, 0}, {length * std::cos(a), length * std::sin(a)}});
}

TEST(AnchorByAngleTest, CornersSharperThanTheAngle) {
    struct Case {
        const char* name;
        LPic picture;
        double angle;
        double minLength;
        Ints expected;
    };
    const Case cases[] = {
        {"right angle, 91", Bend(90, 1), 91, 0.1, {0, 4, 0}},
        {"right angle, 180", Bend(90, 1), 180, 0.1, {0, 4, 0}},
        {"right angle, 89", Bend(90, 1), 89, 0.1, {0, 0, 0}},
        {"straight line, 180", Bend(180, 1), 180, 0.1, {0, 0, 0}},
        {"sharp, 30", Bend(20, 1), 30, 0.1, {0, 4, 0}},
        // One segment of the minimum length is enough, none is not.
        {"segments shorter than the minimum", Bend(90, 0.05), 120, 0.1, {0, 0, 0}},
        {"one segment long enough",
         StrokePicture({{-0.05, 0}, {0, 0}, {0, 0.1}}),
         120,
         0.1,
         {0, 4, 0}},
        // A neighbour on the same position makes no corner.
        {"coincident neighbour", StrokePicture({{-1, 0}, {0, 0}, {0, 0}, {0, 1}}), 179, 0.0,
         Ints{0, 0, 0, 0}},
        // Every point of a closed stroke is tested, the closing points across the closure.
        {"closed square", StrokePicture({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true), 100, 0.1,
         Ints{4, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic(c.picture);
        int32_t changed = 0;
        for (const int32_t r : c.expected) {
            changed += r != 0 ? 1 : 0;
        }
        EXPECT_EQ(AnchorByAngle(pic, LCvtCtx(), c.angle, c.minLength, 4), changed);
        EXPECT_EQ(Repeats(pic), c.expected);
    }
}

// Counts are only raised: after several classes a point holds the largest repeat it passes.
TEST(AnchorByAngleTest, ClassesOnlyRaise) {
    LPic pic = StrokePicture({{0, 0}, {1, 0}, {1, 1}, {0.5, 1.1}, {0, 2}});
    pic[3].repeat = 6;
    const LCvtCtx ctx;
    EXPECT_EQ(AnchorByAngle(pic, ctx, 140, 0.015, 4), 2);
    EXPECT_EQ(AnchorByAngle(pic, ctx, 150, 0.015, 2), 0);
    EXPECT_EQ(AnchorByAngle(pic, ctx, 179, 0.015, 5), 2);
    EXPECT_EQ(Repeats(pic), (Ints{0, 5, 5, 6, 0}));
}

TEST(DeanchorByAngleTest, ShallowBendsLoseTheirAnchors) {
    struct Case {
        const char* name;
        LPic picture;
        double minLength;
        int32_t expected;
    };
    // Deanchored with 175 degrees: bends of 175 degrees or more, nearly straight.
    const Case cases[] = {
        {"178-degree bend", Bend(178, 1), 0.1, 1},
        {"170-degree bend", Bend(170, 1), 0.1, 5},
        {"90-degree corner", Bend(90, 1), 0.1, 5},
        {"90-degree corner, one segment long", StrokePicture({{-0.05, 0}, {0, 0}, {0, 1}}), 0.1, 5},
        {"90-degree corner, both segments short", Bend(90, 0.05), 0.1, 1},
        {"coincident neighbour", StrokePicture({{-1, 0}, {0, 0}, {0, 0}}), 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic(c.picture);
        pic[1].repeat = 5;
        EXPECT_EQ(DeanchorByAngle(pic, LCvtCtx(), 175, c.minLength, 1), c.expected == 5 ? 0 : 1);
        EXPECT_EQ(pic[1].repeat, c.expected);
    }

    // Counts at or below the repeat stay.
    LPic low = Bend(170, 1);
    low[1].repeat = 1;
    EXPECT_EQ(DeanchorByAngle(low, LCvtCtx(), 175, 0.1, 2), 0);
    EXPECT_EQ(low[1].repeat, 1);
}

// The ends of an open stroke are no corners for any of the angle passes.
TEST(AnchorsByAngleTest, OpenStrokeEndsKeepTheirRepeats) {
    LPic pic = StrokePicture({{1, 1}, {0, 0}, {1, 0}, {0.98, 0.98}});
    pic[0].repeat = 9;
    pic[3].repeat = 0;
    for (LPicPoint& p : pic) {
        p.cameraPoint = LVector3Dt<double>(p.x, p.y, 0);
        p.flags |= LPicPoint::kFlagCameraPoint;
    }
    const LCvtCtx ctx;
    DeanchorByAngle(pic, ctx, 175, 0.0, 0);
    AnchorByAngle(pic, ctx, 175, 0.0, 4);
    Anchor3DByAngle(pic, ctx, 175, 4);
    EXPECT_EQ(Repeats(pic), (Ints{9, 4, 4, 0}));
}

TEST(Anchor3DByAngleTest, CornersOfTheCameraPositions) {
    // Straight on the picture, a right angle in camera space at point 1 and a straight line at
    // point 2.
    LPic pic = StrokePicture({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    const LVector3Dt<double> camera[] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {1, 2, 5}};
    for (int32_t i = 0; i < 4; ++i) {
        pic[i].cameraPoint = camera[i];
        pic[i].flags |= LPicPoint::kFlagCameraPoint;
    }
    LPic withCamera(pic);
    EXPECT_EQ(Anchor3DByAngle(withCamera, LCvtCtx(), 100, 3), 1);
    EXPECT_EQ(Repeats(withCamera), (Ints{0, 3, 0, 0}));

    // A neighbour without a camera position: no test.
    pic[0].flags &= ~LPicPoint::kFlagCameraPoint;
    EXPECT_EQ(Anchor3DByAngle(pic, LCvtCtx(), 100, 3), 0);
    EXPECT_EQ(Repeats(pic), (Ints{0, 0, 0, 0}));
}

TEST(ClampRepeatsTest, IntoEachPointsRange) {
    struct Row {
        int32_t repeat;
        int32_t minimum;
        int32_t maximum;
        int32_t expected;
    };
    const Row rows[] = {
        {20, 0, 15, 15}, // the default flag word 3840
        {7, 0, 15, 7},   {0, 2, 15, 2},
        {9, 1, 4, 4},    {3, 5, 2, 5}, // the minimum wins over the maximum
        {-3, 0, 15, 0},
    };
    LPic pic;
    int32_t changes = 0;
    for (const Row& row : rows) {
        LPicPoint p = Pt(0, 0, 0);
        p.repeat = row.repeat;
        p.SetRepeatLimits(row.minimum, row.maximum);
        ASSERT_TRUE(pic.Append(p));
        changes += row.expected != row.repeat ? 1 : 0;
    }
    EXPECT_EQ(pic[0].flags, 3840u);
    EXPECT_EQ(ClampRepeats(pic), changes);
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        EXPECT_EQ(pic[i].repeat, rows[i].expected) << "row " << i;
    }
}

} // namespace
