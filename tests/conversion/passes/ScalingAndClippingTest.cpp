// Scaling, translation and clipping of laser pictures, and the centre-and-scale of a box.

#include "conversion/passes/ScalingAndClipping.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicColors.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr double kOpen = kOpenBoxBound;

// A point with distinct fields, so that the tests see where an inserted point takes them from.
LPicPoint Rich(double x, double y, const LZdvXColor& color, bool blank = false,
               int32_t repeat = 2) {
    LPicPoint p = Pt(x, y, 0.5, color, blank);
    p.repeat = repeat;
    p.group = 10 + color.paletteIndex;
    p.attributes = 0x100u << color.paletteIndex;
    p.flags |= LPicPoint::kFlagCameraPoint;
    p.cameraPoint = LVector3Dt<double>(x, y, 7.0);
    p.link1 = 5;
    return p;
}

// The point of the move a-b at t as clipping inserts it.
LPicPoint Between(const LPicPoint& a, const LPicPoint& b, double t, bool blank) {
    LPicPoint p = InterpolatePoint(a, b, t);
    p.blank = blank;
    return p;
}

TEST(ScalingAndClippingTest, ScaleAndTranslate) {
    const LPic before = MakePicture({Rich(1, -2, kRed), Rich(0.5, 4, kGreen, true)});
    LPic pic(before);
    EXPECT_EQ(Scale(pic, 2.0), 2);
    EXPECT_EQ(Translate(pic, 1.0, -1.0, 0.25), 2);
    for (int32_t i = 0; i < 2; ++i) {
        LPicPoint expected = before[i];
        expected.x = before[i].x * 2 + 1;
        expected.y = before[i].y * 2 - 1;
        expected.z = before[i].z * 2 + 0.25;
        // The camera position is not scaled.
        EXPECT_TRUE(SamePoint(pic[i], expected)) << i;
    }
    LPic empty;
    EXPECT_EQ(Scale(empty, 3.0), 0);
    EXPECT_EQ(Translate(empty, 1, 1, 1), 0);
}

TEST(ScalingAndClippingTest, GetBoxCenterScale) {
    struct Case {
        const char* name;
        double box[6];
        double cx, cy, cz, s;
    };
    const Case cases[] = {
        {"the unit cube", {-1, 1, -1, 1, -1, 1}, 0, 0, 0, 1},
        {"wide in x", {0, 8, -1, 1, 2, 4}, -4, 0, -3, 0.25},
        {"tall in z", {-1, 1, -1, 1, -10, 30}, 0, 0, -10, 0.05},
        {"a single point", {3, 3, -2, -2, 5, 5}, -3, 2, -5, 1},
        {"a flat box", {0, 2, 1, 1, 0, 0}, -1, -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double cx = 9, cy = 9, cz = 9, s = 9;
        GetBoxCenterScale(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5], cx, cy, cz,
                          s);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
        EXPECT_EQ(cz, c.cz);
        EXPECT_EQ(s, c.s);
    }
    // Moved and scaled, the box fills the cube along its largest axis.
    LPic corners = MakePicture({Pt(0, -1, 2), Pt(8, 1, 4)});
    double cx = 0, cy = 0, cz = 0, s = 0;
    GetBoxCenterScale(0, 8, -1, 1, 2, 4, cx, cy, cz, s);
    Translate(corners, cx, cy, cz);
    Scale(corners, s);
    EXPECT_TRUE(SamePoint(corners[0], Pt(-1, -0.25, -0.25)));
    EXPECT_TRUE(SamePoint(corners[1], Pt(1, 0.25, 0.25)));
}

// The point where the move a-b meets the plane coordinate `axis` = `bound`, as clipping computes
// it, with the given blank flag.
LPicPoint Cross(const LPicPoint& a, const LPicPoint& b, int axis, double bound, bool blank) {
    const double av = axis == 0 ? a.x : axis == 1 ? a.y : a.z;
    const double bv = axis == 0 ? b.x : axis == 1 ? b.y : b.z;
    return Between(a, b, (bound - av) / (bv - av), blank);
}

struct ClipCase {
    const char* name;
    std::vector<LPicPoint> points;
    double box[6];
    std::vector<LPicPoint> clipped;
};

// The box of most cases: x and y in -1 .. 1, z open.
constexpr double kBox[6] = {-1, 1, -1, 1, -kOpen, kOpen};

TEST(ScalingAndClippingTest, ClipToBox) {
    const LPicPoint left = Rich(-3, 0, kRed);
    const LPicPoint right = Rich(3, 0, kGreen, true);
    const LPicPoint in1 = Rich(0, 0, kRed);
    const LPicPoint in2 = Rich(0.5, 0.5, kGreen);
    const LPicPoint out1 = Rich(0.5, 3, kBlue);
    const LPicPoint out2 = Rich(-0.5, 4, kRed);
    const LPicPoint back = Rich(-0.5, 0, kGreen, true);
    const LPicPoint corner = Rich(3, 4, kBlue, true);
    const LPicPoint entry = Cross(left, right, 0, -1, false);
    const LPicPoint cornerX = Cross(in1, corner, 0, 1, false);
    const LPicPoint floorIn = Cross(Pt(0, 0, 2, kRed), Pt(0, 0, -2, kRed), 2, 1, false);
    const LPicPoint onBound = Rich(1, -1, kBlue);
    const std::vector<ClipCase> cases = {
        {"all inside",
         {in1, in2, Rich(1, 1, kBlue, true)},
         {-1, 1, -1, 1, -kOpen, kOpen},
         {in1, in2, Rich(1, 1, kBlue, true)}},
        // The entry on x = -1 keeps the move's fields; the exit on x = 1 ends the stroke.
        {"across the box",
         {left, right},
         {-1, 1, -1, 1, -kOpen, kOpen},
         {entry, Cross(entry, right, 0, 1, true)}},
        // Out of the box at the top; the points outside are dropped until a move enters again.
        {"leaving and coming back",
         {in1, in2, out1, out2, back},
         {-1, 1, -1, 1, -kOpen, kOpen},
         {in1, in2, Cross(in2, out1, 1, 1, true), Cross(out2, back, 1, 1, false), back}},
        {"both ends left of the box",
         {Rich(-3, -9, kRed), Rich(-2, 9, kRed)},
         {-1, 1, -1, 1, -kOpen, kOpen},
         {}},
        // Leaving at a corner: x first, then y from the clipped end.
        {"out at a corner",
         {in1, corner},
         {-1, 1, -1, 1, -kOpen, kOpen},
         {in1, Cross(in1, cornerX, 1, 1, true)}},
        {"points on the bounds",
         {onBound, Rich(-1, 1, kRed)},
         {-1, 1, -1, 1, -kOpen, kOpen},
         {onBound, Rich(-1, 1, kRed)}},
        // z clips like x and y when it is not kept open.
        {"through the floor",
         {Pt(0, 0, 2, kRed), Pt(0, 0, -2, kRed)},
         {-1, 1, -1, 1, -1, 1},
         {floorIn, Cross(floorIn, Pt(0, 0, -2, kRed), 2, -1, true)}},
        {"an empty box in x", {in1, in2}, {1, 1, -1, 1, -kOpen, kOpen}, {}},
        {"an empty box in y", {in1, in2}, {-1, 1, 2, -2, -kOpen, kOpen}, {}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic;
        for (const LPicPoint& p : c.points) {
            ASSERT_TRUE(pic.Append(p));
        }
        pic.SetPointEstimate(55);
        LPic expected;
        for (const LPicPoint& p : c.clipped) {
            ASSERT_TRUE(expected.Append(p));
        }
        EXPECT_TRUE(ClipToBox(pic, c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]));
        EXPECT_TRUE(SamePoints(pic, expected));
        EXPECT_EQ(pic.GetPointEstimate(), 55);
    }
}

// Points with an infinite or NaN coordinate lie in no box: the stroke ends before them, and a
// move away from them adds nothing.
TEST(ScalingAndClippingTest, NonFinitePointsAreDropped) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double bad : {inf, -inf, nan}) {
        SCOPED_TRACE(bad);
        LPic pic = MakePicture({Pt(0, 0, 0, kRed), Pt(0.5, 0, 0, kRed), Pt(bad, 0, 0, kGreen),
                                Pt(0, 0.5, 0, kBlue), Pt(0, 0.7, 0, kBlue, true)});
        EXPECT_TRUE(ClipToBox(pic, -1, 1, -1, 1, -kOpen, kOpen));
        // No move from or to the bad point is followed: the stroke ends before it and starts
        // again at the point after it.
        EXPECT_TRUE(
            SamePoints(pic, MakePicture({Pt(0, 0, 0, kRed), Pt(0.5, 0, 0, kRed, true),
                                         Pt(0, 0.5, 0, kBlue), Pt(0, 0.7, 0, kBlue, true)})));
    }
    LPic first = MakePicture({Pt(inf, 0, 0, kRed), Pt(0, 0, 0, kGreen, true)});
    EXPECT_TRUE(ClipToBox(first, -1, 1, -1, 1, -kOpen, kOpen));
    EXPECT_TRUE(SamePoints(first, MakePicture({Pt(0, 0, 0, kGreen, true)})));
}

// A move that enters exactly through a corner of the box can, by rounding, seem to pass beside
// it (this one lands just outside x = -1 and then just outside y = -1). The point it arrives at
// lies well inside and starts the clipped stroke, so the rest of the stroke is not lost.
TEST(ScalingAndClippingTest, AMoveThroughACornerKeepsItsStroke) {
    const LPicPoint a = Pt(-3.2582375493301003, -2.9422299308747872, 0, kRed);
    const LPicPoint b = Pt(-0.5554837293809507, -0.61768733948593424, 0, kGreen);
    const LPicPoint c = Pt(0.5, 0.5, 0, kBlue);
    const LPicPoint d = Pt(0.5, 0.9, 0, kBlue, true);
    LPic pic = MakePicture({a, b, c, d});
    EXPECT_TRUE(ClipToBox(pic, -1, 1, -1, 1, -kOpen, kOpen));
    EXPECT_TRUE(SamePoints(pic, MakePicture({b, c, d})));
}

TEST(ScalingAndClippingTest, AnEmptyPictureStaysAsItIs) {
    LPic pic;
    pic.SetPointEstimate(3);
    EXPECT_TRUE(ClipToBox(pic, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(pic.IsEmpty());
    EXPECT_EQ(pic.GetPointEstimate(), 3);
}

TEST(ScalingAndClippingTest, OutOfMemoryLeavesThePicture) {
    const LPic before = MakePicture({Rich(-3, 0, kRed), Rich(3, 0, kGreen), Rich(0, 0, kBlue)});
    LPic pic(before);
    ScopedAllocationLimit none(0);
    EXPECT_FALSE(ClipToBox(pic, -1, 1, -1, 1, -kOpen, kOpen));
    EXPECT_TRUE(SamePoints(pic, before));
}

} // namespace
