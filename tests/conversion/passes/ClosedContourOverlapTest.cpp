// Closed-contour overlap: run-in, drawn overlap and run-out of a treated contour, the contours
// that are not treated, and the anchored ends of every other stroke.

#include "conversion/passes/ClosedContourOverlap.h"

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

// The expected output point: position, blank flag, repeat count, mark.
struct Out {
    double x;
    double y;
    bool blank;
    int32_t repeat;
    bool mark;
};

void ExpectOutput(const LPic& pic, const std::vector<Out>& expected) {
    ASSERT_EQ(pic.GetCount(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const Out& e = expected[static_cast<std::size_t>(i)];
        EXPECT_DOUBLE_EQ(pic[i].x, e.x);
        EXPECT_DOUBLE_EQ(pic[i].y, e.y);
        EXPECT_EQ(pic[i].blank, e.blank);
        EXPECT_EQ(pic[i].repeat, e.repeat);
        EXPECT_EQ(pic[i].softBlankOffMark, e.mark);
    }
}

// The unit square (0, 0) (1, 0) (1, 1) (0, 1), closed, after a short line.
LPic LineAndSquare() {
    LPic pic;
    AddStroke(pic, {{-2, 0}, {-1, 0}});
    AddStroke(pic, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    return pic;
}

class ClosedContourOverlapTest : public testing::Test {
protected:
    void SetUp() override {
        m_ctx.o_overlap_cc_pre_dist = 1.5;
        m_ctx.o_overlap_cc_pre_points = 5;
        m_ctx.o_overlap_cc_pre_repeat = 2;
        m_ctx.o_overlap_cc_draw_dist = 0.5;
        m_ctx.o_overlap_cc_draw_points = 1;
        m_ctx.o_overlap_cc_post_dist = 1.5;
        m_ctx.o_overlap_cc_post_points = 5;
        m_ctx.o_overlap_cc_post_repeat = 3;
        m_ctx.o_overlap_cc_swrepeat = 3;
    }

    LCvtCtx m_ctx;
};

} // namespace

// Run-in of 1.5 along the tail (its start moved back onto the move), the square, a drawn overlap
// of 0.5 ending in a blanked point, and a run-out of 1.5 ending at the third corner.
TEST_F(ClosedContourOverlapTest, TreatedContour) {
    LPic pic = LineAndSquare();
    pic[2].softBlankOffMark = true;
    EXPECT_EQ(ClosedContourOverlap(pic, LContourOverlapMode::Overlap, m_ctx), 1);
    ExpectOutput(pic, {
                          {-2, 0, false, 0, false},
                          {-1, 0, true, 1, false},
                          {0.5, 1, true, 2, true},
                          {0, 1, true, 0, true},
                          {0, 0, false, 0, true},
                          {1, 0, false, 0, true},
                          {1, 1, false, 0, true},
                          {0, 1, false, 0, true},
                          {0, 0, false, 0, true},
                          {0.5, 0, true, 0, true},
                          {1, 0, true, 0, true},
                          {1, 1, true, 3, false},
                      });
}

// A run-in longer than the contour keeps wrapping round it; a start with repeats is split into a
// copy without and one with one fewer; without a drawn overlap the closing point's repeats are
// split the same way and the run-out starts at the contour's end.
TEST_F(ClosedContourOverlapTest, WrappingRunInAndNoOverlap) {
    m_ctx.o_overlap_cc_pre_dist = 5.5;
    m_ctx.o_overlap_cc_pre_points = 10;
    m_ctx.o_overlap_cc_draw_points = 0;
    m_ctx.o_overlap_cc_post_dist = 0.25;
    LPic pic = StrokePicture({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    pic[0].repeat = 2;
    pic[4].repeat = 2;
    EXPECT_EQ(ClosedContourOverlap(pic, LContourOverlapMode::Overlap, m_ctx), 1);
    ExpectOutput(pic, {
                          {0.5, 1, true, 2, true},
                          {0, 1, true, 0, true},
                          {0, 0, true, 2, true},
                          {1, 0, true, 0, true},
                          {1, 1, true, 0, true},
                          {0, 1, true, 0, true},
                          {0, 0, false, 0, true},
                          {0, 0, false, 1, true},
                          {1, 0, false, 0, true},
                          {1, 1, false, 0, true},
                          {0, 1, false, 0, true},
                          {0, 0, true, 0, true},
                          {0, 0, true, 1, true},
                          {0.25, 0, true, 3, false},
                      });
}

// Contours that are not treated, and every stroke in the mode without overlap, only get their
// ends anchored: repeat 0 at the picture's first point, 1 where the blank flag changes (whatever
// it was), the picture's last point blanked; marks are cleared.
TEST_F(ClosedContourOverlapTest, UntreatedStrokes) {
    struct Case {
        const char* name;
        LContourOverlapMode mode;
        int32_t squareStartRepeat;
    };
    const Case cases[] = {
        {"mode without overlap", LContourOverlapMode::EndsOnly, 0},
        {"start with swrepeat repeats", LContourOverlapMode::Overlap, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic = LineAndSquare();
        pic[0].repeat = 4;
        pic[1].repeat = 5;
        pic[2].repeat = c.squareStartRepeat;
        pic[3].repeat = 2;
        pic[6].repeat = 0;
        pic[6].blank = false;
        for (LPicPoint& p : pic) {
            p.softBlankOffMark = true;
        }
        EXPECT_EQ(ClosedContourOverlap(pic, c.mode, m_ctx), 0);
        ExpectOutput(pic, {
                              {-2, 0, false, 0, false},
                              {-1, 0, true, 1, false},
                              {0, 0, false, 1, false},
                              {1, 0, false, 2, false},
                              {1, 1, false, 0, false},
                              {0, 1, false, 0, false},
                              {0, 0, true, 1, false},
                          });
    }

    // A closed stroke of two moves is never treated.
    LPic twoMoves = StrokePicture({{0, 0}, {1, 0}}, true);
    EXPECT_EQ(ClosedContourOverlap(twoMoves, LContourOverlapMode::Overlap, m_ctx), 0);
    EXPECT_EQ(twoMoves.GetCount(), 3);

    LPic empty;
    EXPECT_EQ(ClosedContourOverlap(empty, LContourOverlapMode::Overlap, m_ctx), 0);
}

TEST_F(ClosedContourOverlapTest, MemoryShortLeavesThePicture) {
    LPic pic = LineAndSquare();
    const LPic before(pic);
    {
        ScopedAllocationLimit none(0);
        EXPECT_EQ(ClosedContourOverlap(pic, LContourOverlapMode::Overlap, m_ctx), -1);
    }
    EXPECT_TRUE(SamePoints(pic, before));
}
