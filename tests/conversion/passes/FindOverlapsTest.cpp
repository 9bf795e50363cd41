// Overlap detection: the overlap rule, split points and their insertion, and the crossings.

#include "conversion/passes/FindOverlaps.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LOverlapRule.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicColors.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A point of the rule's table: priority, pass flags, group, attribute word and colour.
LPicPoint RulePoint(int32_t priority, int32_t passFlags, int32_t group = 0, uint32_t attributes = 0,
                    const LZdvXColor& color = kWhite) {
    LPicPoint p = Pt(0, 0, 0, color);
    p.reserved = priority;
    p.passFlags = passFlags;
    p.group = group;
    p.attributes = attributes;
    return p;
}

TEST(OverlapRuleTest, TruthTable) {
    constexpr int32_t kStroked = LPicPoint::kPassFlag0;
    constexpr int32_t kBit1 = LPicPoint::kPassFlag1;
    constexpr int32_t kHidden = LPicPoint::kPassFlagHidden;
    enum Setting : uint32_t {
        kHiddenLine = 1,
        kHiddenOverlap = 2,
        kFavorStroked = 4,
        kCheckGroups = 8,
        kIgnoreColor = 16,
    };
    struct Row {
        const char* name;
        uint32_t settings;
        LPicPoint a;
        LPicPoint b;
        bool result;
        int32_t winner;
        bool hideOnly;
    };
    const Row rows[] = {
        {"same colour", 0, RulePoint(0, 0), RulePoint(0, 0), true, 0, false},
        {"colours apart", 0, RulePoint(0, 0), RulePoint(0, 0, 0, 0, Rgb(255, 255, 200)), false, 0,
         false},
        {"colours within the tolerance", 0, RulePoint(0, 0),
         RulePoint(0, 0, 0, 0, Rgb(255, 255, 239)), true, 0, false},
        {"colours ignored", kIgnoreColor, RulePoint(0, 0), RulePoint(0, 0, 0, 0, Rgb(0, 0, 0)),
         true, 0, false},
        {"other group, no shared overlap group", kCheckGroups, RulePoint(0, 0, 1, 0x100),
         RulePoint(0, 0, 2, 0x200), false, 0, false},
        {"other group, shared overlap group", kCheckGroups, RulePoint(0, 0, 1, 0x300),
         RulePoint(0, 0, 2, 0x200), true, 0, false},
        {"groups unchecked", 0, RulePoint(0, 0, 1), RulePoint(0, 0, 2), true, 0, false},
        {"higher priority with bit 1 wins", kHiddenLine | kHiddenOverlap, RulePoint(2, kBit1),
         RulePoint(1, kBit1), true, 1, true},
        {"the winner skips group and colour", kHiddenLine | kHiddenOverlap | kCheckGroups,
         RulePoint(2, kBit1, 1), RulePoint(1, 0, 2, 0, Rgb(0, 0, 0)), true, 1, false},
        {"no hidden overlap: a hidden point is never cut", kHiddenLine, RulePoint(2, kBit1),
         RulePoint(1, kHidden), false, 0, false},
        {"higher priority without bits: on to colour", kHiddenLine, RulePoint(2, 0),
         RulePoint(1, 0), true, 0, false},
        {"higher priority of b, but a is hidden", kHiddenLine | kHiddenOverlap,
         RulePoint(1, kHidden), RulePoint(2, kBit1), false, 0, false},
        {"higher priority of b wins", kHiddenLine | kHiddenOverlap, RulePoint(1, 0),
         RulePoint(2, kBit1), true, -1, false},
        {"equal priorities, a hidden", kHiddenLine, RulePoint(0, kHidden), RulePoint(0, 0), false,
         0, false},
        {"equal priorities, stroked wins", kHiddenLine | kFavorStroked, RulePoint(0, kStroked),
         RulePoint(0, kBit1), true, 1, true},
        {"equal priorities, both stroked", kHiddenLine | kFavorStroked,
         RulePoint(0, kStroked | kBit1), RulePoint(0, kStroked), true, 0, false},
        {"equal priorities, bit 1 wins", kHiddenLine, RulePoint(0, kStroked), RulePoint(0, kBit1),
         true, -1, false},
        {"equal priorities, no bits, colours apart", kHiddenLine, RulePoint(0, 0),
         RulePoint(0, 0, 0, 0, Rgb(0, 0, 0)), false, 0, false},
        {"no hidden-line handling: priorities play no part", 0, RulePoint(5, kBit1),
         RulePoint(0, kHidden), true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LOverlapRule rule;
        rule.hiddenLine = (row.settings & kHiddenLine) != 0;
        rule.hiddenOverlap = (row.settings & kHiddenOverlap) != 0;
        rule.favorStroked = (row.settings & kFavorStroked) != 0;
        rule.checkGroups = (row.settings & kCheckGroups) != 0;
        rule.ignoreColor = (row.settings & kIgnoreColor) != 0;
        rule.colorToleranceSq = 16 * 16;
        int32_t winner = 7;
        bool hideOnly = true;
        EXPECT_EQ(rule.Test(row.a, row.b, winner, hideOnly), row.result);
        EXPECT_EQ(winner, row.winner);
        EXPECT_EQ(hideOnly, row.hideOnly);
        EXPECT_EQ(rule.Test(row.a, row.b), row.result);
        EXPECT_EQ(rule.Test(row.b, row.a), row.result);
        // The other order: the same result, the same loser.
        EXPECT_EQ(rule.Test(row.b, row.a, winner, hideOnly), row.result);
        EXPECT_EQ(winner, -row.winner);
        EXPECT_EQ(hideOnly, row.hideOnly);
    }
}

// Points alike in priority, pass flags, group and colour are answered without the full rule:
// the same answers under every setting, whatever their overlap groups and tolerance.
TEST(OverlapRuleTest, AlikePointsAnsweredAsTheFullRule) {
    for (uint32_t settings = 0; settings < 32; ++settings) {
        for (const int32_t toleranceSq : {-1, 0, 256}) {
            LOverlapRule rule;
            rule.hiddenLine = (settings & 1) != 0;
            rule.hiddenOverlap = (settings & 2) != 0;
            rule.favorStroked = (settings & 4) != 0;
            rule.checkGroups = (settings & 8) != 0;
            rule.ignoreColor = (settings & 16) != 0;
            rule.colorToleranceSq = toleranceSq;
            for (int32_t flags = 0; flags < 8; ++flags) {
                SCOPED_TRACE(testing::Message() << settings << " " << toleranceSq << " " << flags);
                const LPicPoint a = RulePoint(3, flags, 1, 0x100, Rgb(10, 20, 30));
                const LPicPoint b = RulePoint(3, flags, 1, 0x200, Rgb(10, 20, 30));
                int32_t winner = 0;
                bool hideOnly = false;
                EXPECT_EQ(rule.Test(a, b), rule.Test(a, b, winner, hideOnly));
                EXPECT_EQ(winner, 0);
            }
        }
    }
}

TEST(OverlapRuleTest, FromParameters) {
    LCvtPars pars;
    pars.o_check_grp = true;
    pars.o_overlap_check_grp = true;
    pars.o_overlap_ignore_color = true;
    pars.o_overlap_color_tol = 20;
    pars.o_hidden_line = false;
    pars.o_hidden_overlap = true;
    pars.o_color_favor_stroked = true;
    LOverlapRule rule = LOverlapRule::FromPars(pars);
    EXPECT_TRUE(rule.checkGroups);
    EXPECT_TRUE(rule.ignoreColor);
    EXPECT_EQ(rule.colorToleranceSq, 400);
    EXPECT_FALSE(rule.hiddenLine);
    EXPECT_TRUE(rule.hiddenOverlap);
    EXPECT_TRUE(rule.favorStroked);
    pars.o_overlap_check_grp = false;
    pars.o_overlap_color_tol = 1 << 20;
    rule = LOverlapRule::FromPars(pars);
    EXPECT_FALSE(rule.checkGroups);
    EXPECT_EQ(rule.colorToleranceSq, INT32_MAX);
}

TEST(SplitPointTest, InsertSorted) {
    LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(2, 0, 0, kWhite, true), Pt(5, 5, 5)});
    pic.SetPointEstimate(33);
    const LPic before(pic);
    LSplitList splits;
    // Given out of order; one listed twice; one within the same-point distance of an end; one of
    // segment 1 before one of segment 0 with a smaller t.
    for (const LSplitPoint& s :
         {LSplitPoint{{1.5, 0, 0}, 1, 9, 0.5}, LSplitPoint{{0.75, 0, 0}, 0, 4, 0.75},
          LSplitPoint{{0.25, 0, 0}, 0, 3, 0.25}, LSplitPoint{{0.75, 0, 0}, 0, 2, 0.75},
          LSplitPoint{{1.0005, 0, 0}, 1, 8, 0.0005}}) {
        ASSERT_TRUE(splits.Append(s));
    }
    EXPECT_EQ(InsertSplitPoints(pic, splits, 0.001), 4);
    for (int32_t k = 1; k < splits.GetCount(); ++k) {
        EXPECT_FALSE(CompareSplitPoints(splits[k], splits[k - 1]));
    }
    EXPECT_EQ(splits[1].other, 2);
    EXPECT_EQ(splits[2].other, 4);
    const std::vector<double> xs = {0, 0.25, 0.75, 0.75, 1, 1.5, 2, 5};
    ASSERT_EQ(pic.GetCount(), static_cast<int32_t>(xs.size()));
    for (std::size_t k = 0; k < xs.size(); ++k) {
        EXPECT_DOUBLE_EQ(pic[static_cast<int32_t>(k)].x, xs[k]) << k;
    }
    EXPECT_TRUE(SamePoint(pic[1], before.InterpolateAt(0, 0.25)));
    EXPECT_TRUE(SamePoint(pic[5], before.InterpolateAt(1, 0.5)));
    EXPECT_EQ(pic.GetPointEstimate(), 33);
    // Nothing to insert: the picture stays.
    LSplitList none;
    EXPECT_EQ(InsertSplitPoints(pic, none, 0.001), 0);
    EXPECT_EQ(pic.GetCount(), 8);
}

// FindOverlaps on pictures of two-point strokes, with `o_overlap_same` 0.0001.
class FindOverlapsTest : public testing::Test {
protected:
    // Runs the pass and checks the result and the x, y of every point.
    void Expect(LPic pic, int32_t result, const std::vector<std::vector<double>>& xy) {
        EXPECT_EQ(FindOverlaps(pic, m_ctx), result);
        ASSERT_EQ(pic.GetCount(), static_cast<int32_t>(xy.size()));
        for (std::size_t k = 0; k < xy.size(); ++k) {
            EXPECT_DOUBLE_EQ(pic[static_cast<int32_t>(k)].x, xy[k][0]) << k;
            EXPECT_DOUBLE_EQ(pic[static_cast<int32_t>(k)].y, xy[k][1]) << k;
        }
    }

    static LPicPoint End(double x, double y, double z = 0) { return Pt(x, y, z, kWhite, true); }

    LCvtCtx m_ctx;
};

// A horizontal and a vertical stroke that cross: each gets the crossing, on its own segment.
TEST_F(FindOverlapsTest, Crossing) {
    m_ctx.o_overlap_same = 0.0001;
    LPic pic = MakePicture({Pt(0, 0, 0), End(1, 0), Pt(0.5, -0.5, 0), Pt(0.5, 0.5, 0)});
    Expect(pic, 2, {{0, 0}, {0.5, 0}, {1, 0}, {0.5, -0.5}, {0.5, 0}, {0.5, 0.5}});
    // At different depths each new point keeps the depth of its own segment.
    pic = MakePicture({Pt(0, 0, 1), End(1, 0, 1), Pt(0.5, -0.5, 3), Pt(0.5, 0.5, 3)});
    ASSERT_EQ(FindOverlaps(pic, m_ctx), 2);
    EXPECT_DOUBLE_EQ(pic[1].z, 1.0);
    EXPECT_DOUBLE_EQ(pic[4].z, 3.0);
    EXPECT_FALSE(pic[1].blank);
    EXPECT_TRUE(pic[2].blank);
}

// A T-junction splits only the segment touched in its middle.
TEST_F(FindOverlapsTest, TJunction) {
    Expect(MakePicture({Pt(0, 0, 0), End(1, 0), Pt(0.5, 0, 0), Pt(0.5, 0.5, 0)}), 1,
           {{0, 0}, {0.5, 0}, {1, 0}, {0.5, 0}, {0.5, 0.5}});
}

// Two segments crossing at a shallow angle that pass through the same two cells: the crossing
// is found in both and inserted twice into each segment.
TEST_F(FindOverlapsTest, ShallowCrossingTwice) {
    // The dark corners span 512 x 512 cells of 1.
    const LPic pic = MakePicture({End(0, 0), End(512, 512), Pt(10.2, 10.45, 0), End(11.6, 10.55),
                                  Pt(10.2, 10.55, 0), Pt(11.6, 10.45, 0)});
    Expect(pic, 4,
           {{0, 0},
            {512, 512},
            {10.2, 10.45},
            {10.9, 10.5},
            {10.9, 10.5},
            {11.6, 10.55},
            {10.2, 10.55},
            {10.9, 10.5},
            {10.9, 10.5},
            {11.6, 10.45}});
}

// What is not cut: segments that share ends, parallel and collinear segments, neighbouring
// segments of one stroke, a picture without lit segments, an empty picture, pairs the
// rule refuses, and a search stopped by the abort flag.
TEST_F(FindOverlapsTest, NothingToCut) {
    struct Row {
        const char* name;
        LPic pic;
    };
    LPicPoint red = Pt(0.5, -0.5, 0, Rgb(255, 0, 0));
    const Row rows[] = {
        {"shared end", MakePicture({Pt(0, 0, 0), End(1, 0), Pt(1, 0, 0), Pt(0.5, 0.5, 0)})},
        {"parallel", MakePicture({Pt(0, 0, 0), End(1, 0), Pt(0, 0.1, 0), Pt(1, 0.1, 0)})},
        {"collinear", MakePicture({Pt(0, 0, 0), End(1, 0), Pt(0.5, 0, 0), Pt(1.5, 0, 0)})},
        {"one stroke folding over itself", MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(1, 1, 0)})},
        {"only dark moves", MakePicture({End(0, 0), End(1, 0), End(0.5, -0.5), End(0.5, 0.5)})},
        {"empty", LPic()},
        {"colours apart", MakePicture({Pt(0, 0, 0), End(1, 0), red, Pt(0.5, 0.5, 0)})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic(row.pic);
        EXPECT_EQ(FindOverlaps(pic, m_ctx), 0);
        ASSERT_EQ(pic.GetCount(), row.pic.GetCount());
        for (int32_t k = 0; k < pic.GetCount(); ++k) {
            EXPECT_TRUE(SamePoint(pic[k], row.pic[k])) << k;
        }
    }
    LPic pic = MakePicture({Pt(0, 0, 0), End(1, 0), Pt(0.5, -0.5, 0), Pt(0.5, 0.5, 0)});
    m_ctx.SetAbort();
    EXPECT_EQ(FindOverlaps(pic, m_ctx), 0);
    EXPECT_EQ(pic.GetCount(), 4);
}

} // namespace
