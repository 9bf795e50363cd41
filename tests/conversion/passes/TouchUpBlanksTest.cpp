// Touch-up of stroke ends: joins by end kind, closing a stroke onto itself, ties, colours and
// groups, one-point strokes, the stroke limit, abort and the pass table's entry.

#include "conversion/passes/TouchUpBlanks.h"

#include "conversion/engine/CvtPassTable.h"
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

using Flags = std::vector<bool>;

// The default touch-up parameters: eps 0.01, closing length 1.3 eps + 0.001 = 0.014, same
// 0.0001, colours within 16, groups not checked (o_check_grp off).
class TouchUpBlanksTest : public testing::Test {
protected:
    LCvtCtx m_ctx;
};

TEST_F(TouchUpBlanksTest, Joins) {
    const struct {
        const char* name;
        std::function<void(LPic&)> build;
        int32_t joins;
        std::vector<XY> positions;
        Flags blanks;
    } rows[] = {
        {"finish to start",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.5, 0}});
             AddStroke(p, {{0.505, 0}, {1, 0}});
         },
         1,
         {{0, 0}, {0.5, 0}, {0.505, 0}, {1, 0}},
         {false, false, false, true}},
        {"finish to finish: the second reversed",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.5, 0}});
             AddStroke(p, {{1, 0}, {0.505, 0}});
         },
         1,
         {{0, 0}, {0.5, 0}, {0.505, 0}, {1, 0}},
         {false, false, false, true}},
        // The chain starts at the free end of the second stroke, written reversed; its first
        // point runs lit into the first stroke.
        {"start to start",
         [](LPic& p) {
             AddStroke(p, {{0.505, 0}, {1, 0}});
             AddStroke(p, {{0.5, 0}, {0, 0}});
         },
         1,
         {{0, 0}, {0.5, 0}, {0.505, 0}, {1, 0}},
         {false, false, false, true}},
        // A lone blank point between two strokes links them.
        {"one-point stroke between",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.5, 0}});
             ASSERT_TRUE(p.Append(Pt(0.505, 0, 0, Rgb(255, 255, 255), true)));
             AddStroke(p, {{0.512, 0}, {1, 0}});
         },
         2,
         {{0, 0}, {0.5, 0}, {0.505, 0}, {0.512, 0}, {1, 0}},
         {false, false, false, false, true}},
        {"closed, last point within the same distance",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}, {0, 0.00005}});
         },
         1,
         {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}, {0, 0.00005}},
         {false, false, false, false, true}},
        {"closed, first point appended",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}, {0, 0.005}});
         },
         1,
         {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}, {0, 0.005}, {0, 0}},
         {false, false, false, false, false, true}},
        // 0.004 + 0.004 + 0.004 = 0.012 < 0.014: the last segment (0.003, ending on the blank
        // point) is not counted.
        {"too short to close",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.004, 0}, {0.004, 0.004}, {0, 0.004}, {0, 0.001}});
         },
         0,
         {{0, 0}, {0.004, 0}, {0.004, 0.004}, {0, 0.004}, {0, 0.001}},
         {false, false, false, false, true}},
        // Two starts 0.004 from the end of the first stroke: the earlier listed is joined.
        {"tie: the earlier end",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.5, 0}});
             AddStroke(p, {{0.5, 0.004}, {0.5, 0.5}});
             AddStroke(p, {{0.5, -0.004}, {0.5, -0.5}});
         },
         1,
         {{0, 0}, {0.5, 0}, {0.5, 0.004}, {0.5, 0.5}, {0.5, -0.004}, {0.5, -0.5}},
         {false, false, false, true, false, true}},
        {"tie, listed the other way",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.5, 0}});
             AddStroke(p, {{0.5, -0.004}, {0.5, -0.5}});
             AddStroke(p, {{0.5, 0.004}, {0.5, 0.5}});
         },
         1,
         {{0, 0}, {0.5, 0}, {0.5, -0.004}, {0.5, -0.5}, {0.5, 0.004}, {0.5, 0.5}},
         {false, false, false, true, false, true}},
        // Untouched strokes keep their order; a picture ending lit gets its blank flag.
        {"far apart, last point lit",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.2, 0}});
             ASSERT_TRUE(p.Append(Pt(0.5, 0.5, 0)));
             ASSERT_TRUE(p.Append(Pt(0.7, 0.5, 0)));
         },
         0,
         {{0, 0}, {0.2, 0}, {0.5, 0.5}, {0.7, 0.5}},
         {false, true, false, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic;
        row.build(pic);
        EXPECT_EQ(TouchUpBlanks(pic, m_ctx), row.joins);
        EXPECT_EQ(Positions(pic), row.positions);
        EXPECT_EQ(BlankFlags(pic), row.blanks);
    }
}

// Colours and groups that differ keep two touching ends apart unless they are ignored.
TEST_F(TouchUpBlanksTest, ColoursAndGroups) {
    const struct {
        const char* name;
        std::function<void(LCvtCtx&, LPic&)> set;
        int32_t joins;
    } rows[] = {
        {"red and blue", [](LCvtCtx&, LPic&) {}, 0},
        {"colours ignored", [](LCvtCtx& c, LPic&) { c.o_touchup_ignore_color = true; }, 1},
        {"a wide tolerance", [](LCvtCtx& c, LPic&) { c.o_touchup_color_tol = 512; }, 1},
        {"groups differ",
         [](LCvtCtx& c, LPic& p) {
             c.o_touchup_ignore_color = true;
             c.o_check_grp = true;
             p[2].group = 1;
         },
         0},
        {"groups differ, not checked",
         [](LCvtCtx& c, LPic& p) {
             c.o_touchup_ignore_color = true;
             c.o_check_grp = true;
             c.o_touchup_check_grp = false;
             p[2].group = 1;
         },
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LCvtCtx ctx;
        LPic pic = MakePicture({Pt(0, 0, 0, Rgb(255, 0, 0)), Pt(0.5, 0, 0, Rgb(255, 0, 0), true),
                                Pt(0.5, 0, 0, Rgb(0, 0, 255)), Pt(1, 0, 0, Rgb(0, 0, 255), true)});
        row.set(ctx, pic);
        EXPECT_EQ(TouchUpBlanks(pic, ctx), row.joins);
        EXPECT_EQ(pic[1].blank, row.joins == 0);
    }
}

// The end table holds 2047 strokes: one more leaves the picture alone.
TEST_F(TouchUpBlanksTest, StrokeLimit) {
    for (const int32_t strokes : {kTouchUpMaxStrokes, kTouchUpMaxStrokes + 1}) {
        SCOPED_TRACE(strokes);
        LPic pic;
        // A pair that joins, then short strokes 0.025 apart on a grid.
        AddStroke(pic, {{-0.5, -0.5}, {-0.4, -0.5}});
        AddStroke(pic, {{-0.395, -0.5}, {-0.3, -0.5}});
        for (int32_t k = 2; k < strokes; ++k) {
            const double x = (k % 64) * 0.04;
            const double y = (k / 64) * 0.04;
            AddStroke(pic, {{x, y}, {x + 0.015, y}});
        }
        const LPic input(pic);
        const int32_t joins = TouchUpBlanks(pic, m_ctx);
        if (strokes <= kTouchUpMaxStrokes) {
            EXPECT_EQ(joins, 1);
            EXPECT_FALSE(pic[1].blank);
        } else {
            EXPECT_EQ(joins, 0);
            EXPECT_TRUE(SamePoints(pic, input));
        }
    }
}

// Abort and an empty picture: 0, nothing changed.
TEST_F(TouchUpBlanksTest, NothingDone) {
    LPic empty;
    EXPECT_EQ(TouchUpBlanks(empty, m_ctx), 0);
    EXPECT_TRUE(empty.IsEmpty());
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.5, 0}});
    AddStroke(pic, {{0.505, 0}, {1, 0}});
    const LPic input(pic);
    m_ctx.SetAbort();
    EXPECT_EQ(TouchUpBlanks(pic, m_ctx), 0);
    EXPECT_TRUE(SamePoints(pic, input));
}

// A heap short at any allocation: -1 (not "no joins") with the picture unchanged; the pass
// table's entry records the shortage and lets the picture go out as it was.
TEST_F(TouchUpBlanksTest, ShortOfMemory) {
    LPic input;
    AddStroke(input, {{0, 0}, {0.5, 0}});
    AddStroke(input, {{0.505, 0}, {1, 0}});
    // Closed onto itself, its last point not within o_touchup_same of its first: appended again.
    AddStroke(input, {{2, 0}, {3, 0}, {2, 0.5}, {2.001, 0.001}});
    int32_t index = 0;
    for (bool failed = true; failed; ++index) {
        SCOPED_TRACE(index);
        for (const bool throughTable : {false, true}) {
            LPic pic(input);
            LCvtCtx ctx;
            ScopedAllocationFailure failure(index);
            const int32_t result = throughTable ? RunBuiltPass(LCvtPass::TouchUpBlanks, pic, ctx)
                                                : TouchUpBlanks(pic, ctx);
            failed = failure.Failed();
            if (!failed) {
                EXPECT_EQ(result, 2);
                EXPECT_FALSE(ctx.GetError().IsError());
                continue;
            }
            EXPECT_EQ(result, throughTable ? 0 : -1);
            EXPECT_TRUE(SamePoints(pic, input));
            EXPECT_STREQ(ctx.GetError().GetErrorText().CStr(),
                         throughTable ? "Out of memory!" : "");
        }
    }
    EXPECT_GE(index, 4) << "the copy, the end table and the result each allocate";
}

// The pass table's entry runs the pass with the job's context.
TEST_F(TouchUpBlanksTest, PassTableEntry) {
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.5, 0}});
    AddStroke(pic, {{0.505, 0}, {1, 0}});
    EXPECT_EQ(RunBuiltPass(LCvtPass::TouchUpBlanks, pic, m_ctx), 1);
    EXPECT_EQ(BlankFlags(pic), (Flags{false, false, false, true}));
}

} // namespace
