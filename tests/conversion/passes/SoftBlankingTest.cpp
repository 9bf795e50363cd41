// Soft blanking: the switch points moved into the strokes, the ends that stay hard, and the
// position searches along a stroke.

#include "conversion/passes/SoftBlanking.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The expected output point: x, blank flag, repeat count.
struct ExpectedPoint {
    double x;
    bool blank;
    int32_t repeat;
};

void ExpectPoints(const LPic& pic, const std::vector<ExpectedPoint>& expected) {
    ASSERT_EQ(pic.GetCount(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const ExpectedPoint& e = expected[static_cast<std::size_t>(i)];
        EXPECT_NEAR(pic[i].x, e.x, 1e-12);
        EXPECT_EQ(pic[i].blank, e.blank);
        EXPECT_EQ(pic[i].repeat, e.repeat);
    }
}

void AllowSoftblank(LPic& pic, int32_t first) {
    pic[first].attributes |= LPicPoint::kAttrAllowSoftblank;
}

// Dark 0.03 before switching on and 0.02 after switching off, the other lengths 0.
LSoftBlankPars Simple() {
    LSoftBlankPars pars;
    pars.mindist = 0.003;
    pars.minlen = 0.0031;
    pars.vboffDist = 0.03;
    pars.vboffRep = 4;
    pars.nbonDist = 0.02;
    pars.nbonRep = 5;
    return pars;
}

} // namespace

// A lit stroke of two points 1 apart becomes four: the first point blanked with its repeats, a
// lit point at 0.03, a blanked one at 0.98, the last point with its repeats. The new points take
// the fields of the first.
TEST(SoftBlankTest, FourPoints) {
    LCvtCtx ctx;
    LPic pic = StrokePicture({{0, 0}, {1, 0}});
    AllowSoftblank(pic, 0);
    pic[0].group = 7;
    EXPECT_EQ(SoftBlank(pic, ctx, Simple()), 2);
    ExpectPoints(pic, {{0, true, 4}, {0.03, false, 0}, {0.98, true, 0}, {1, true, 5}});
    for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(pic[i].group, 7);
        EXPECT_NE(pic[i].attributes & LPicPoint::kAttrAllowSoftblank, 0u);
    }
}

// All four lengths, scaled by one factor when they do not fit: S + 2U + 2V + W = 2 on a stroke of
// 1 halves each; an existing point within 5 % of a target is reused.
TEST(SoftBlankTest, LengthsScaledAndPointsReused) {
    LCvtCtx ctx;
    LSoftBlankPars pars = Simple();
    pars.vboffDist = 0.5;
    pars.nboffDist = 0.25;
    pars.nboffRep = 2;
    pars.vbonDist = 0.25;
    pars.vbonRep = 3;
    pars.nbonDist = 0.5;
    LPic pic = StrokePicture({{0, 0}, {1, 0}});
    AllowSoftblank(pic, 0);
    EXPECT_EQ(SoftBlank(pic, ctx, pars), 2);
    ExpectPoints(pic, {{0, true, 4},
                       {0.25, false, 0},
                       {0.375, false, 2},
                       {0.625, false, 3},
                       {0.75, true, 0},
                       {1, true, 5}});

    LPic reused = StrokePicture({{0, 0}, {0.031, 0}, {0.5, 0}, {1, 0}});
    AllowSoftblank(reused, 0);
    reused[2].repeat = 2;
    EXPECT_EQ(SoftBlank(reused, ctx, Simple()), 2);
    ExpectPoints(reused,
                 {{0, true, 4}, {0.031, false, 0}, {0.5, false, 2}, {0.98, true, 0}, {1, true, 5}});
}

// The ends that stay hard: the stroke keeps its points.
TEST(SoftBlankTest, HardEnds) {
    LCvtCtx ctx;
    struct Case {
        const char* name;
        LPic pic;
        int32_t softened;
        int32_t count;
    };
    LPic closed = StrokePicture({{0, 0}, {1, 0}, {1, 1}}, true);
    AllowSoftblank(closed, 0);
    LPic notAllowed = StrokePicture({{0, 0}, {1, 0}});
    // A start other than the picture's first point needs repeats; the end here has them.
    LPic second;
    AddStroke(second, {{0, 1}, {1, 1}});
    AddStroke(second, {{0, 0}, {1, 0}});
    AllowSoftblank(second, 2);
    second[3].repeat = 1;
    // An end other than the picture's last point needs repeats.
    LPic first;
    AddStroke(first, {{0, 0}, {1, 0}});
    AddStroke(first, {{0, 1}, {1, 1}});
    AllowSoftblank(first, 0);
    LPic dot = MakePicture({Pt(0, 0, 0, Rgb(255, 255, 255), true)});
    AllowSoftblank(dot, 0);
    Case cases[] = {
        {"closed", closed, 0, 4},
        {"not allowed", notAllowed, 0, 2},
        {"start without repeats", second, 1, 5},
        {"inner end without repeats", first, 1, 5},
        {"a blank point", dot, 0, 1},
        {"empty", LPic(), 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SoftBlank(c.pic, ctx, Simple()), c.softened);
        EXPECT_EQ(c.pic.GetCount(), c.count);
    }
}

// A line through the start at a steep angle keeps the start hard, unless the minimum angle is
// above 90 degrees (no angle blocks) or only lines of the start's own group count.
TEST(SoftBlankTest, CrossingLines) {
    LCvtCtx ctx;
    struct Case {
        const char* name;
        double minangle;
        bool checkGroup;
        int32_t softened;
    };
    const Case cases[] = {
        {"perpendicular", 30.0, false, 1},
        {"minimum angle above 90", 100.0, false, 2},
        {"steeper than the line", 89.0, false, 1},
        {"another group", 30.0, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic;
        AddStroke(pic, {{0, 0}, {1, 0}});
        AddStroke(pic, {{0.001, -0.5}, {0.001, 0.5}});
        AllowSoftblank(pic, 0);
        pic[1].repeat = 1;
        pic[2].group = 1;
        LSoftBlankPars pars = Simple();
        pars.mindist = 0.01;
        pars.minangle = c.minangle;
        pars.checkGroup = c.checkGroup;
        EXPECT_EQ(SoftBlank(pic, ctx, pars), c.softened);
        // The start is blanked only when it was softened.
        EXPECT_EQ(pic[0].blank, c.softened == 2);
    }

    // The stroke's own moves near its end do not block it: a hook whose first 0.5 comes back
    // within mindist of its start.
    LPic hook = StrokePicture({{0, 0}, {0.2, 0}, {0.2, 0.2}, {0.005, 0.2}, {0.005, 0.002}});
    AllowSoftblank(hook, 0);
    LSoftBlankPars pars = Simple();
    pars.mindist = 0.01;
    pars.minlen = 1.0;
    EXPECT_EQ(SoftBlank(hook, ctx, pars), 2);
}

// With the bound check, an end closer than mindist to the box's sides stays hard.
TEST(SoftBlankTest, BoundCheck) {
    LCvtCtx ctx;
    LSoftBlankPars pars = Simple();
    pars.checkBound = true;
    pars.mindist = 0.05;
    LPic pic = StrokePicture({{-0.97, 0}, {0.5, 0}});
    AllowSoftblank(pic, 0);
    EXPECT_EQ(SoftBlank(pic, ctx, pars), 1);
    EXPECT_FALSE(pic[0].blank);
    // The pipeline never checks the bound.
    EXPECT_FALSE(LSoftBlankPars::FromPars(ctx).checkBound);
}

TEST(SoftBlankTest, PositionSearch) {
    const LPic pic = StrokePicture({{0, 0}, {1, 0}, {1, 2}});
    struct Case {
        bool fromEnd;
        double target;
        bool found;
        int32_t index;
        double fraction;
    };
    const Case cases[] = {
        {false, 0.5, true, 0, 0.5},  {false, 1.02, true, 1, 0.0}, {false, 2.0, true, 1, 0.5},
        {false, 4.0, false, 2, 0.0}, {true, 0.5, true, 1, 0.75},  {true, 2.0, true, 1, 0.0},
        {true, 2.5, true, 0, 0.5},   {true, 4.0, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromEnd << " " << c.target);
        int32_t index = -1;
        double fraction = -1.0;
        const double lo = 0.95 * c.target;
        const double hi = 1.05 * c.target;
        const bool found = c.fromEnd ? PositionFromEnd(pic, 0, 2, lo, hi, index, fraction)
                                     : PositionFromStart(pic, 0, 2, lo, hi, index, fraction);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(index, c.index);
        EXPECT_NEAR(fraction, c.fraction, 1e-12);
    }
    EXPECT_DOUBLE_EQ(PathLength(pic, 0, 2), 3.0);
    EXPECT_DOUBLE_EQ(PathLength(pic, 2, 0), 0.0);
}

TEST(SoftBlankTest, MemoryShortLeavesThePicture) {
    LCvtCtx ctx;
    LPic pic = StrokePicture({{0, 0}, {1, 0}});
    AllowSoftblank(pic, 0);
    const LPic before(pic);
    for (int32_t allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        ScopedAllocationLimit limit(allowed);
        EXPECT_EQ(SoftBlank(pic, ctx, Simple()), -1);
    }
    EXPECT_TRUE(SamePoints(pic, before));
}
