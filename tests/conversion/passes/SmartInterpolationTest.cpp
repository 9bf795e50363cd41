// Smart interpolation: subdivision, guard points, the fine mode and its cap, the moves that take
// part, and the limits that keep a huge picture from being built.

#include "conversion/passes/SmartInterpolation.h"

#include "conversion/engine/CvtPassTable.h"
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

void ExpectXs(const LPic& pic, const std::vector<double>& expected) {
    ASSERT_EQ(pic.GetCount(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        EXPECT_NEAR(pic[i].x, expected[static_cast<std::size_t>(i)], 1e-12) << "point " << i;
        EXPECT_EQ(pic[i].y, 0.0) << "point " << i;
    }
}

LSmartInterpolation Normal(double step) {
    return LSmartInterpolation::Resampling(step);
}

LSmartInterpolation WithGuards(LSmartInterpolation how, double guard, int32_t minRepeat = 3) {
    how.guards = true;
    how.guardDist = guard;
    how.guardMinRepeat = minRepeat;
    return how;
}

LSmartInterpolation Fine(double thresh, double step, int32_t cap) {
    LSmartInterpolation how = Normal(0.06);
    how.normal2 = true;
    how.maxdist2Thresh = thresh;
    how.maxdist2 = step;
    how.maxdist2MaxPts = cap;
    return how;
}

} // namespace

// One lit move from (0, 0) to (length, 0), the first of the picture; its end point ends the
// stroke with `endRepeat` repeats.
TEST(SmartInterpolationTest, OneMove) {
    struct Case {
        const char* name;
        double length;
        int32_t endRepeat;
        uint32_t startAttributes;
        LSmartInterpolation how;
        std::vector<double> xs;
        int64_t subdivisions;
        int64_t guards;
    };
    LSmartInterpolation off;
    const Case cases[] = {
        // 0.25 / 0.06 = 4.17: 4 parts are too long, 5 are not.
        {"subdivision", 0.25, 0, 0, Normal(0.06), {0, 0.05, 0.1, 0.15, 0.2, 0.25}, 4, 0},
        {"not longer than the step", 0.06, 0, 0, Normal(0.06), {0, 0.06}, 0, 0},
        // The correlation resamples with o_animation_maxdist_d, which may be 0.
        {"step 0", 0.25, 0, 0, Normal(0.0), {0, 0.25}, 0, 0},
        {"negative step", 0.25, 0, 0, Normal(-0.1), {0, 0.25}, 0, 0},
        {"everything off", 5.0, 3, 0, off, {0, 5.0}, 0, 0},
        // Shorter than three guard distances: the guards split it into thirds.
        {"both guards, thirds",
         0.03,
         1,
         0,
         WithGuards(Normal(0.06), 0.0125),
         {0, 0.01, 0.02, 0.03},
         0,
         2},
        // One guard on a move shorter than two guard distances: halves.
        {"start guard, halves",
         0.02,
         0,
         0,
         WithGuards(Normal(0.06), 0.0125),
         {0, 0.01, 0.02},
         0,
         1},
        // Guards at 0.0125 from both ends, the 0.225 between them in 4 parts of 0.05625.
        {"guards and subdivision",
         0.25,
         1,
         0,
         WithGuards(Normal(0.06), 0.0125),
         {0, 0.0125, 0.06875, 0.125, 0.18125, 0.2375, 0.25},
         3,
         2},
        // Fine mode: 0.11 / 0.02 asks for 6 parts; the cap of 2 points leaves 3.
        {"fine mode capped", 0.11, 0, 0, Fine(0.12, 0.02, 2), {0, 0.11 / 3, 0.22 / 3, 0.11}, 2, 0},
        {"fine mode cap 0", 0.11, 0, 0, Fine(0.12, 0.02, 0), {0, 0.11}, 0, 0},
        {"fine mode cap below 0", 0.11, 0, 0, Fine(0.12, 0.02, -3), {0, 0.11}, 0, 0},
        {"fine mode above its threshold",
         0.13,
         0,
         0,
         Fine(0.12, 0.02, 2),
         {0, 0.13 / 3, 0.26 / 3, 0.13},
         2,
         0},
        {"fine interpolation off",
         0.11,
         0,
         LPicPoint::kAttrFineInterpolationOff,
         Fine(0.12, 0.02, 2),
         {0, 0.055, 0.11},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic = StrokePicture({{0, 0}, {c.length, 0}});
        pic[0].attributes = c.startAttributes;
        pic[1].repeat = c.endRepeat;
        LSmartInterpolationCounts counts{-1, -1};
        ASSERT_EQ(SmartInterpolate(pic, c.how, &counts), LPointGrowth::Done);
        ExpectXs(pic, c.xs);
        EXPECT_EQ(counts.subdivisions, c.subdivisions);
        EXPECT_EQ(counts.guards, c.guards);
        for (int32_t i = 1; i + 1 < pic.GetCount(); ++i) {
            EXPECT_EQ(pic[i].repeat, 0);
            EXPECT_FALSE(pic[i].blank);
            EXPECT_EQ(pic[i].attributes, c.startAttributes);
        }
        EXPECT_EQ(pic[pic.GetCount() - 1].repeat, c.endRepeat);
        EXPECT_TRUE(pic[pic.GetCount() - 1].blank);
    }
}

// Which ends get guards: the picture's first move always, a stroke start after a blank point
// with any repeats, an inner anchor only with the minimum repeat count.
TEST(SmartInterpolationTest, GuardedEnds) {
    struct Case {
        int32_t minRepeat;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {3, {0, 0.0125, 0.25, 0.4875, 0.5, 0.75, 0.7625, 1.0}},
        {2, {0, 0.0125, 0.2375, 0.25, 0.2625, 0.4875, 0.5, 0.75, 0.7625, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minRepeat);
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.25, 0}, {0.5, 0}});
        AddStroke(pic, {{0.75, 0}, {1.0, 0}});
        pic[1].repeat = 2;
        pic[2].repeat = 1;
        pic[3].repeat = 1;
        // Guards only; the step still bounds the guard distance.
        LSmartInterpolation how = WithGuards(Normal(0.06), 0.0125, c.minRepeat);
        how.normal = false;
        ASSERT_EQ(SmartInterpolate(pic, how, nullptr), LPointGrowth::Done);
        ExpectXs(pic, c.xs);
    }
}

// Dark moves get points only from a marked start, and only when marked moves are included.
TEST(SmartInterpolationTest, DarkMovesFromMarkedPoints) {
    struct Case {
        bool includeMarked;
        bool marked;
        int32_t points;
    };
    for (const Case& c :
         {Case{false, false, 5}, Case{false, true, 5}, Case{true, false, 5}, Case{true, true, 6}}) {
        SCOPED_TRACE(testing::Message() << c.includeMarked << c.marked);
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.25, 0}});
        AddStroke(pic, {{0.75, 0}, {1.0, 0}, {1.25, 0}});
        pic[1].softBlankOffMark = c.marked;
        LSmartInterpolation how = Normal(0.1);
        how.includeMarked = c.includeMarked;
        // Only the dark move (0.5) is longer than the step.
        how.maxdist = 0.3;
        ASSERT_EQ(SmartInterpolate(pic, how, nullptr), LPointGrowth::Done);
        EXPECT_EQ(pic.GetCount(), c.points);
        if (c.points == 6) {
            // The dark move's point is dark and carries the mark of its start.
            EXPECT_DOUBLE_EQ(pic[2].x, 0.5);
            EXPECT_TRUE(pic[2].blank);
            EXPECT_TRUE(pic[2].softBlankOffMark);
        }
    }
}

TEST(SmartInterpolationTest, EmptyAndOnePoint) {
    for (int32_t n : {0, 1}) {
        LPic pic;
        if (n == 1) {
            ASSERT_TRUE(pic.Append(Pt(0.5, 0.5, 0)));
        }
        LSmartInterpolationCounts counts{7, 7};
        ASSERT_EQ(SmartInterpolate(pic, WithGuards(Normal(0.01), 0.001), &counts),
                  LPointGrowth::Done);
        EXPECT_EQ(pic.GetCount(), n);
        EXPECT_EQ(counts.subdivisions, 0);
        EXPECT_EQ(counts.guards, 0);
    }
}

// A picture scaled far beyond the stage asks for more points than any picture may have: the
// pass refuses before it allocates, and when memory is short it leaves the picture as it was.
TEST(SmartInterpolationTest, LimitsLeaveThePictureWhole) {
    LPic huge = StrokePicture({{0, 0}, {1.0e9, 0}, {2.0e9, 1.0}});
    const LPic before(huge);
    LSmartInterpolationCounts counts{5, 5};
    EXPECT_EQ(SmartInterpolate(huge, Normal(0.06), &counts), LPointGrowth::OverCap);
    EXPECT_TRUE(SamePoints(huge, before));
    EXPECT_EQ(counts.subdivisions, 0);
    EXPECT_EQ(counts.guards, 0);

    // Far beyond a 32-bit count in one move, but within the fine mode's cap.
    LPic capped = StrokePicture({{0, 0}, {1.0e-3, 0}});
    ASSERT_EQ(SmartInterpolate(capped, Fine(1.0, 1.0e-300, 2), &counts), LPointGrowth::Done);
    EXPECT_EQ(capped.GetCount(), 4);

    LPic pic = StrokePicture({{0, 0}, {1, 0}});
    const LPic original(pic);
    {
        ScopedAllocationLimit none(0);
        EXPECT_EQ(SmartInterpolate(pic, Normal(0.1), nullptr), LPointGrowth::OutOfMemory);
    }
    EXPECT_TRUE(SamePoints(pic, original));
}

// Through the pipeline's entry: a picture that would outgrow the cap is no failure (memory was
// not short, and trying again gives the same): the context gets a notice, the picture goes out
// with its moves as they were. A heap that runs short is "Out of memory!".
TEST(SmartInterpolationTest, PassEntryTellsTheCapFromAShortage) {
    LCvtCtx ctx;
    ctx.o_smart_interpolate = true;
    ctx.o_smart_normal = true;
    ctx.o_smart_maxdist_d = 0.06;
    LPic huge = StrokePicture({{0, 0}, {1.0e9, 0}});
    const LPic before(huge);
    RunBuiltPass(LCvtPass::SmartInterpolate, huge, ctx);
    EXPECT_TRUE(SamePoints(huge, before));
    EXPECT_FALSE(ctx.GetError().IsError());
    EXPECT_EQ(ctx.GetError().GetState(), CError::kNotice);
    EXPECT_STREQ(ctx.GetError().GetMessageText().CStr(), kSmartInterpolationCapNotice);

    LCvtCtx shortOfMemory = ctx;
    shortOfMemory.ResetError();
    LPic pic = StrokePicture({{0, 0}, {1, 0}});
    {
        ScopedAllocationFailure failure(0);
        RunBuiltPass(LCvtPass::SmartInterpolate, pic, shortOfMemory);
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_EQ(pic.GetCount(), 2);
    EXPECT_STREQ(shortOfMemory.GetError().GetErrorText().CStr(), "Out of memory!");
}
