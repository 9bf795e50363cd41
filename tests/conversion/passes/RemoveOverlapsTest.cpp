// Overlap removal and resolution: pictures drawn twice in the ways the pass resolves, the linked
// picture's operations, and the indexed searches against the plain walks.

#include "conversion/passes/RemoveOverlaps.h"

#include "conversion/engine/CvtPassTable.h"
#include "conversion/passes/FindOverlaps.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/OverlapResolution.h"
#include "conversion/passes/RunSearch.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/engine/PipelinePictures.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicColors.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// The default overlap parameters: close 0.003, same 0.0001, mindist 0.0031, minlen 0.02.
class RemoveOverlapsTest : public testing::Test {
protected:
    LCvtCtx m_ctx;
};

// A stroke drawn twice: the second is blanked point by point, the first stays and takes the
// larger anchors of the second.
TEST_F(RemoveOverlapsTest, DuplicateStroke) {
    LPic pic;
    const std::vector<std::pair<double, double>> path = {
        {0, 0}, {0.125, 0}, {0.25, 0}, {0.375, 0}, {0.5, 0}};
    AddStroke(pic, path);
    AddStroke(pic, path);
    pic[1].repeat = 1;
    pic[7].repeat = 3;
    pic[8].SetRepeatLimits(2, 15);
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 5);
    EXPECT_EQ(BlankFlags(pic),
              (std::vector<bool>{false, false, false, false, true, true, true, true, true, true}));
    EXPECT_EQ(pic[1].repeat, 1);
    EXPECT_EQ(pic[6].repeat, 1);
    EXPECT_EQ(pic[2].repeat, 3);
    EXPECT_EQ(pic[3].MinRepeat(), 2);
    for (int32_t k = 5; k < 10; ++k) {
        EXPECT_FALSE(pic[k].softBlankOffMark) << k;
    }
    // Nothing is left to remove.
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 0);
}

// Two whole strokes of different extents: the smaller one goes, here the first.
TEST_F(RemoveOverlapsTest, SmallerExtentDropped) {
    LPic pic;
    constexpr double kIn = 1.0 / 512;
    AddStroke(pic, {{kIn, 0}, {0.125, 0}, {0.25 - kIn, 0}});
    AddStroke(pic, {{0, 0}, {0.125, 0}, {0.25, 0}});
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 3);
    // The ends of the first cut the second: it gained two points and stays lit.
    ASSERT_EQ(pic.GetCount(), 8);
    EXPECT_EQ(BlankFlags(pic),
              (std::vector<bool>{true, true, true, false, false, false, false, true}));
    EXPECT_DOUBLE_EQ(pic[4].x, kIn);
    EXPECT_DOUBLE_EQ(pic[6].x, 0.25 - kIn);
}

// A fan of whole strokes from one point, each within the overlap distance of the next, the later
// ones longer in their larger axis: each would be dropped into the next, and the fan would go
// dark up to its last stroke. A stroke that took over a dropped one stays, and the next stroke
// goes into it instead, so every dropped stroke lies near a lit one.
TEST_F(RemoveOverlapsTest, FanStaysCovered) {
    constexpr int32_t kStrokes = 12;
    // Neighbouring ends 0.0025 apart, the strokes turning towards the vertical.
    constexpr double kLength = 0.5;
    constexpr double kStep = 0.0025 / kLength;
    LPic pic;
    for (int32_t k = 0; k < kStrokes; ++k) {
        const double a = 0.9 + k * kStep;
        AddStroke(pic, {{0, 0}, {kLength * std::cos(a), kLength * std::sin(a)}});
    }
    EXPECT_GT(RemoveOverlaps(pic, m_ctx), 0);
    // Every stroke's far end lies within the overlap distance of the far end of a lit stroke.
    std::vector<std::pair<double, double>> lit;
    for (int32_t i = 0; i + 1 < pic.GetCount(); ++i) {
        if (!pic[i].blank) {
            lit.emplace_back(pic[i + 1].x, pic[i + 1].y);
        }
    }
    for (int32_t k = 0; k < kStrokes; ++k) {
        SCOPED_TRACE(k);
        const double a = 0.9 + k * kStep;
        double nearest = 1.0;
        for (const auto& [x, y] : lit) {
            nearest =
                std::min(nearest, std::hypot(x - kLength * std::cos(a), y - kLength * std::sin(a)));
        }
        EXPECT_LE(nearest, m_ctx.o_overlap_close);
    }
}

// Two strokes from opposite sides overlapping with their last parts: both are cut back from
// their nearest pair of points, which meet at its midpoint.
TEST_F(RemoveOverlapsTest, TailsMeetAtMidpoint) {
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.125, 0}, {0.25, 0}, {0.375, 0}, {0.5, 0}});
    AddStroke(pic, {{0.75, 0.002}, {0.625, 0.002}, {0.5, 0.002}, {0.375, 0.0005}, {0.25, 0.002}});
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 2);
    EXPECT_EQ(BlankFlags(pic), (std::vector<bool>{false, false, false, true, true, false, false,
                                                  false, true, true}));
    for (int32_t k : {3, 8}) {
        EXPECT_DOUBLE_EQ(pic[k].x, 0.375) << k;
        EXPECT_DOUBLE_EQ(pic[k].y, 0.00025) << k;
    }
}

// A stroke that joins another and runs along its end, the parts beyond the meeting point
// apart: only the part of N goes, and the kept run takes its anchors.
TEST_F(RemoveOverlapsTest, DivergingOvershoot) {
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.125, 0}, {0.25, 0}, {0.375, 0}});
    AddStroke(pic, {{0, 0.5}, {0.125, 0.25}, {0.25, 0.0005}, {0.375, 0.002}});
    pic[7].repeat = 4;
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 1);
    EXPECT_EQ(BlankFlags(pic),
              (std::vector<bool>{false, false, false, true, false, false, true, true}));
    EXPECT_EQ(pic[3].repeat, 4);
    EXPECT_EQ(pic[2].repeat, 0);
    EXPECT_DOUBLE_EQ(pic[6].y, 0.0005);
}

// A hairpin: a stroke that folds back on itself within the overlap distance pairs its two legs;
// the leg that ends the stroke stays, the other is blanked up to the fold.
TEST_F(RemoveOverlapsTest, Hairpin) {
    LPic pic;
    AddStroke(pic, {{0, 0},
                    {0.125, 0},
                    {0.25, 0},
                    {0.375, 0},
                    {0.5, 0.001},
                    {0.375, 0.002},
                    {0.25, 0.002},
                    {0.125, 0.002},
                    {0, 0.002}});
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 3);
    EXPECT_EQ(BlankFlags(pic),
              (std::vector<bool>{true, true, true, false, false, false, false, false, true}));
}

// Runs that lie inside their strokes: two strokes that come together, run side by side and part.
// Of two runs inside their strokes N goes; a run that reaches an end of its stroke goes in
// favour of one inside its stroke; runs inside strokes shorter than `o_overlap_minlen` stay.
TEST_F(RemoveOverlapsTest, RunsInsideStrokes) {
    using Path = std::vector<std::pair<double, double>>;
    const Path lower = {{0, -0.5}, {0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, -0.5}};
    const Path upper = {{0, 0.5}, {0.1, 0.001}, {0.2, 0.001}, {0.3, 0.001}, {0.4, 0.5}};
    const Path joining = {{0.1, 0.001}, {0.2, 0.001}, {0.3, 0.001}, {0.4, 0.5}};
    const Path shortLower = {{0, -0.5}, {0.1, 0}, {0.11, 0}, {0.2, -0.5}};
    const Path shortUpper = {{0, 0.5}, {0.1, 0.001}, {0.11, 0.001}, {0.2, 0.5}};
    struct Row {
        const char* name;
        Path first;
        Path second;
        double minlen;
        int32_t removed;
        std::vector<bool> blank;
    };
    const Row rows[] = {
        {"both inside: N goes",
         lower,
         upper,
         0.02,
         1,
         {false, false, false, false, true, false, true, true, false, true}},
        {"N reaches its stroke's start: N goes",
         lower,
         joining,
         0.02,
         2,
         {false, false, false, false, true, true, true, false, true}},
        {"M reaches its stroke's start: M goes",
         joining,
         lower,
         0.02,
         2,
         {true, true, false, true, false, false, false, false, true}},
        {"shorter than the minimum length: both stay",
         shortLower,
         shortUpper,
         0.02,
         0,
         {false, false, false, true, false, false, false, true}},
        {"as long as the minimum length: N goes",
         shortLower,
         shortUpper,
         0.005,
         0,
         {false, false, false, true, false, true, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_ctx.o_overlap_minlen = row.minlen;
        LPic pic;
        AddStroke(pic, row.first);
        AddStroke(pic, row.second);
        EXPECT_EQ(RemoveOverlaps(pic, m_ctx), row.removed);
        EXPECT_EQ(BlankFlags(pic), row.blank);
    }
}

// With hidden-line handling, a winner by priority hides the loser instead of blanking it.
TEST_F(RemoveOverlapsTest, HiddenLoser) {
    LPic pic;
    const std::vector<std::pair<double, double>> path = {{0, 0}, {0.125, 0}, {0.25, 0}};
    AddStroke(pic, path);
    AddStroke(pic, path);
    for (int32_t k = 0; k < 6; ++k) {
        pic[k].passFlags = LPicPoint::kPassFlag1;
        pic[k].reserved = k < 3 ? 2 : 1;
    }
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 0);
    EXPECT_EQ(BlankFlags(pic), (std::vector<bool>{false, false, true, false, false, true}));
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ((pic[k].passFlags & LPicPoint::kPassFlagHidden) != 0, k == 3 || k == 4) << k;
    }
}

// Nothing to pair: an empty picture; dark points only, which take their predecessor's colour
// unless it interpolates; a raised abort flag, which leaves the picture as it was.
TEST_F(RemoveOverlapsTest, NothingRemoved) {
    LPic empty;
    EXPECT_EQ(RemoveOverlaps(empty, m_ctx), 0);

    LPic dark = MakePicture({Pt(0, 0, 0, Rgb(255, 0, 0), true), Pt(1, 0, 0, Rgb(0, 255, 0), true),
                             Pt(2, 0, 0, Rgb(0, 0, 255), true), Pt(3, 0, 0, kWhite, true)});
    dark[2].attributes = LPicPoint::kAttrColorInterpolates;
    EXPECT_EQ(RemoveOverlaps(dark, m_ctx), 0);
    EXPECT_EQ(dark[1].color.r, 255);
    EXPECT_EQ(dark[2].color.r, 255);
    EXPECT_EQ(dark[3].color.b, 255);

    LPic pic;
    AddStroke(pic, {{0, 0}, {0.125, 0}, {0.25, 0}});
    AddStroke(pic, {{0, 0.001}, {0.0625, 0.001}, {0.25, 0.001}});
    const LPic before(pic);
    m_ctx.SetAbort();
    EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 0);
    ASSERT_EQ(pic.GetCount(), before.GetCount());
    for (int32_t k = 0; k < pic.GetCount(); ++k) {
        EXPECT_TRUE(SamePoint(pic[k], before[k])) << k;
    }
}

// A stroke whose start lies above the middle of another segment, within the overlap distance,
// cuts it at the foot of the perpendicular (once for every cell around the start that the
// segment passes through); one whose start lies above an end point cuts nothing. The old method
// of collecting cuts at the same place.
TEST_F(RemoveOverlapsTest, SplitPoints) {
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old method" : "new method");
        m_ctx.o_overlap_old_method = old;
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.5, 0}, {1, 0}});
        AddStroke(pic, {{0.25, 0.002}, {0.25, 0.5}});
        AddStroke(pic, {{0.5, 0.002}, {0.75, 0.5}});
        EXPECT_EQ(RemoveOverlaps(pic, m_ctx), 0);
        const int32_t added = pic.GetCount() - 7;
        ASSERT_GE(added, 1);
        for (int32_t k = 1; k <= added; ++k) {
            EXPECT_DOUBLE_EQ(pic[k].x, 0.25) << k;
            EXPECT_EQ(pic[k].y, 0.0) << k;
            EXPECT_FALSE(pic[k].blank) << k;
        }
        EXPECT_EQ(pic[added + 1].x, 0.5);
        EXPECT_EQ(pic[added + 4].x, 0.25);
        EXPECT_EQ(pic[added + 5].x, 0.5);
    }
}

// The pipeline's pass table runs both passes with the job's context.
TEST_F(RemoveOverlapsTest, PassTableEntries) {
    LPic pic;
    const std::vector<std::pair<double, double>> path = {{0, 0}, {0.125, 0}, {0.25, 0}};
    AddStroke(pic, path);
    AddStroke(pic, path);
    FakeCvtClock clock;
    const LCvtClipBox box;
    LCvtPassCall call{pic, m_ctx, {}, box, true, false, clock};
    const LCvtPassTable& passes = GetBuiltCvtPasses();
    const auto entry = [&passes](LCvtPass pass) { return passes[static_cast<std::size_t>(pass)]; };
    ASSERT_NE(entry(LCvtPass::FindOverlaps), nullptr);
    ASSERT_NE(entry(LCvtPass::RemoveOverlaps), nullptr);
    EXPECT_EQ(entry(LCvtPass::FindOverlaps)(call), 0);
    EXPECT_EQ(entry(LCvtPass::RemoveOverlaps)(call), 3);
    EXPECT_EQ(entry(LCvtPass::RemoveOverlaps)(call), 0);
    EXPECT_FALSE(call.abandon);
}

// A heap that fails once, at every allocation in turn: the passes never lose a point, and what
// they give up is only work (a grid or split list they cannot make, an index they walk around).
TEST_F(RemoveOverlapsTest, ShortOfMemory) {
    LPic input;
    AddStroke(input, {{0, 0}, {0.125, 0}, {0.25, 0}, {0.375, 0}, {0.5, 0}});
    AddStroke(input, {{0.5, 0.001}, {0.375, 0.001}, {0.25, 0.001}, {0.125, 0.001}, {0, 0.001}});
    AddStroke(input, {{0.0625, -0.5}, {0.0625, 0.5}});
    int32_t index = 0;
    for (bool failed = true; failed; ++index) {
        SCOPED_TRACE(index);
        LPic pic(input);
        ScopedAllocationFailure failure(index);
        static_cast<void>(FindOverlaps(pic, m_ctx));
        static_cast<void>(RemoveOverlaps(pic, m_ctx));
        failed = failure.Failed();
        EXPECT_GE(pic.GetCount(), input.GetCount());
    }
    EXPECT_GT(index, 3);
}

// --- The linked picture ---

TEST(LinkedPictureTest, LinksAndExtents) {
    LCvtPars pars;
    pars.o_closed_contour_epsilon = 0.01;
    // An open stroke, a closed one, a single point and an open stroke whose ends meet later.
    LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(2, 0, 0, kWhite, true), Pt(5, 5, 0),
                            Pt(6, 5, 0), Pt(5, 5, 0, kWhite, true), Pt(9, 9, 0, kWhite, true),
                            Pt(0, 3, 0), Pt(1, 3, 0), Pt(0, 3.5, 0)});
    LinkStrokes(pic, pars);
    const int32_t next[] = {1, 2, -1, 4, 5, 3, -1, 8, 9, -1};
    const int32_t previous[] = {-1, 0, 1, 5, 3, 4, -1, -1, 7, 8};
    for (int32_t k = 0; k < pic.GetCount(); ++k) {
        EXPECT_EQ(pic[k].link1, next[k]) << k;
        EXPECT_EQ(pic[k].link2, previous[k]) << k;
    }
    int32_t first = 0;
    int32_t last = 0;
    EXPECT_FALSE(StrokeExtent(pic, 1, first, last));
    EXPECT_EQ((std::vector<int32_t>{first, last}), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(StrokeExtent(pic, 4, first, last));
    EXPECT_EQ((std::vector<int32_t>{first, last}), (std::vector<int32_t>{4, 3}));
    EXPECT_FALSE(StrokeExtent(pic, 6, first, last));
    EXPECT_EQ((std::vector<int32_t>{first, last}), (std::vector<int32_t>{6, 6}));
    // The last stroke's end moves onto its start: the extent links the ends into a loop.
    pic[9].y = 3.0;
    EXPECT_TRUE(StrokeExtent(pic, 8, first, last));
    EXPECT_EQ((std::vector<int32_t>{first, last}), (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(pic[9].link1, 7);
    EXPECT_EQ(pic[7].link2, 9);
    EXPECT_DOUBLE_EQ(RunExtentXY(pic, 7, 8), 1.0);
    EXPECT_DOUBLE_EQ(RunExtentXY(pic, 3, 4), 1.0);
    EXPECT_TRUE(IsNearRun(pic, 0, 7, 9, 9.0));
    EXPECT_FALSE(IsNearRun(pic, 0, 7, 9, 8.99));
}

TEST(LinkedPictureTest, BlankAndHideRuns) {
    LCvtPars pars;
    // One open stroke 0 .. 5 with every point live.
    const auto linked = [&pars]() {
        LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(2, 0, 0), Pt(3, 0, 0), Pt(4, 0, 0),
                                Pt(5, 0, 0, kWhite, true)});
        LinkStrokes(pic, pars);
        for (LPicPoint& p : pic) {
            p.softBlankOffMark = true;
        }
        return pic;
    };
    struct Row {
        int32_t from;
        int32_t to;
        int32_t cleared;
        std::vector<bool> live;
    };
    const Row rows[] = {
        {2, 2, 0, {true, true, true, true, true, true}},       // one point: nothing
        {1, 3, 1, {true, true, false, true, true, true}},      // lit on both sides: the ends stay
        {0, 2, 2, {false, false, true, true, true, true}},     // the stroke's start goes
        {3, 5, 2, {true, true, true, true, false, false}},     // the stroke's end goes
        {0, 5, 6, {false, false, false, false, false, false}}, // the whole stroke
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << ".." << row.to);
        LPic blanked = linked();
        EXPECT_EQ(BlankRun(blanked, row.from, row.to), row.cleared);
        LPic hidden = linked();
        EXPECT_EQ(HideRun(hidden, row.from, row.to), row.cleared);
        for (int32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(blanked[k].softBlankOffMark, row.live[k]) << k;
            EXPECT_EQ(hidden[k].softBlankOffMark, row.live[k]) << k;
            const bool inRun = row.from != row.to && k >= row.from && k < row.to;
            EXPECT_EQ(blanked[k].blank, inRun || k == 5) << k;
            EXPECT_EQ(hidden[k].blank, k == 5) << k;
            EXPECT_EQ(hidden[k].passFlags == LPicPoint::kPassFlagHidden, inRun) << k;
        }
    }
}

TEST(LinkedPictureTest, MergeAttributes) {
    uint32_t p = 0x0F00 | (3u << 4) | 0x1;
    uint32_t q = 0x0500 | (7u << 4);
    MergeRepeatRange(p, q);
    EXPECT_EQ(p, 0x0F00u | (7u << 4) | 0x1);
    EXPECT_EQ(q, 0x0F00u | (7u << 4));
    uint32_t a = 0x10000 | 0x5000 | 0x100;
    uint32_t b = 0x10000 | 0x9000;
    MergeSegmentFlags(a, b);
    EXPECT_EQ(a, 0x10000u | 0x5000 | 0x100);
    EXPECT_EQ(b, 0x10000u | 0x5000);
    uint32_t c = 0x2000;
    MergeSegmentFlags(a, c);
    EXPECT_EQ(a, 0x2000u | 0x100);
    EXPECT_EQ(c, 0x2000u);

    // Anchors and colours from the nearest dropped point; the first in run order wins a tie.
    LCvtPars pars;
    LPic pic = MakePicture({Pt(0, 0, 0, Rgb(10, 0, 0)), Pt(2, 0, 0, Rgb(0, 20, 0), true),
                            Pt(1, 1, 0, Rgb(0, 0, 30)), Pt(2, 1, 0, Rgb(5, 5, 5), true)});
    pic[0].repeat = 4;
    pic[1].repeat = 6;
    LinkStrokes(pic, pars);
    MergeRunAnchors(pic, 0, 1, 2, 3);
    EXPECT_EQ(pic[2].repeat, 4);
    EXPECT_EQ(pic[3].repeat, 6);
    MergeRunColours(pic, 0, 1, 2, 3);
    // Only 0 counts as dropped (b is excluded), and only 2 as kept.
    EXPECT_EQ(pic[2].color.r, 10);
    EXPECT_EQ(pic[2].color.b, 30);
    EXPECT_EQ(pic[3].color.g, 5);
    EXPECT_EQ(pic[0].color.b, 0);
}

// --- The indexed searches give the answers of the plain walks ---

// Random pictures full of near and coinciding points: strokes on a coarse lattice, copies of
// earlier strokes (reversed, shifted by less than the overlap distance), closed strokes, now and
// then another colour, group or priority.
LPic RandomPicture(std::mt19937& random) {
    std::uniform_int_distribution<int32_t> lattice(0, 12);
    std::uniform_int_distribution<int32_t> length(2, 14);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    std::uniform_real_distribution<double> shift(-0.0012, 0.0012);
    LPic pic;
    std::vector<std::vector<LPicPoint>> strokes;
    const int32_t count = 2 + percent(random) % 6;
    for (int32_t s = 0; s < count; ++s) {
        std::vector<LPicPoint> stroke;
        if (!strokes.empty() && percent(random) < 50) {
            stroke = strokes[static_cast<std::size_t>(percent(random)) % strokes.size()];
            if (percent(random) < 50) {
                std::reverse(stroke.begin(), stroke.end());
            }
            const double dx = percent(random) < 30 ? 0.0 : shift(random);
            const double dy = percent(random) < 30 ? 0.0 : shift(random);
            for (LPicPoint& p : stroke) {
                p.x += dx;
                p.y += dy;
                p.blank = false;
            }
        } else {
            const int32_t n = length(random);
            int32_t x = lattice(random);
            int32_t y = lattice(random);
            for (int32_t k = 0; k < n; ++k) {
                stroke.push_back(Pt(x * 0.002, y * 0.002, 0));
                x = std::clamp(x + lattice(random) % 3 - 1, 0, 12);
                y = std::clamp(y + lattice(random) % 3 - 1, 0, 12);
            }
            if (percent(random) < 20) {
                stroke.push_back(stroke.front());
            }
        }
        for (LPicPoint& p : stroke) {
            if (percent(random) < 5) {
                p.color = Rgb(255, 0, 0);
            }
            if (percent(random) < 5) {
                p.group = 1;
            }
            if (percent(random) < 5) {
                p.passFlags = LPicPoint::kPassFlag1;
                p.reserved = 1;
            }
            p.repeat = percent(random) % 4;
        }
        stroke.back().blank = true;
        strokes.push_back(stroke);
        for (const LPicPoint& p : stroke) {
            EXPECT_TRUE(pic.Append(p));
        }
    }
    return pic;
}

// Overlap removal of `input` with two tunings of its searches gives the same count and the same
// picture, point by point.
void ExpectSameRemoval(const LPic& input, const LCvtCtx& ctx, const LOverlapSearchTuning& a,
                       const LOverlapSearchTuning& b) {
    LPic first(input);
    LPic second(input);
    EXPECT_EQ(RemoveOverlaps(first, ctx, a), RemoveOverlaps(second, ctx, b));
    ASSERT_EQ(first.GetCount(), second.GetCount());
    for (int32_t k = 0; k < first.GetCount(); ++k) {
        ASSERT_TRUE(SamePoint(first[k], second[k])) << k;
    }
}

TEST(OverlapSearchTest, IndexedRemovalMatchesWalkedRemoval) {
    std::mt19937 random(2024);
    LCvtCtx ctx;
    ctx.o_overlap_minlen = 0.004;
    for (int32_t round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        ctx.o_overlap_ignore_color = round % 3 == 0;
        ctx.o_overlap_old_method = round % 5 == 0;
        ctx.o_check_grp = round % 2 == 0;
        ExpectSameRemoval(RandomPicture(random), ctx, {0}, {INT32_MAX});
    }
}

// Strokes along a few nearby lines, overlapping end to end: where two overshooting ends both
// go, the resolution moves their meeting points, often the very point whose cell is being walked.
LPic OverlappingEnds(std::mt19937& random) {
    std::uniform_int_distribution<int32_t> step(0, 99);
    std::uniform_real_distribution<double> jitter(-0.0009, 0.0009);
    LPic pic;
    for (int32_t s = 0; s < 40; ++s) {
        const double y = 0.002 * (step(random) % 3) + jitter(random);
        const int32_t first = step(random) % 30;
        const int32_t n = 2 + step(random) % 5;
        const bool backwards = step(random) % 2 == 0;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t at = backwards ? first + n - 1 - k : first + k;
            LPicPoint p = Pt(0.0011 * at + jitter(random), y + jitter(random), 0);
            p.blank = k == n - 1;
            EXPECT_TRUE(pic.Append(p));
        }
    }
    return pic;
}

// The pair search passes over candidates by their x and y, which follow the points that a
// resolution moves (the point asking among them): the pictures are those of reading every
// candidate's point.
TEST(OverlapSearchTest, PassingOverFarCandidatesMatchesReadingThem) {
    std::mt19937 random(99);
    LCvtCtx ctx;
    for (int32_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        ctx.o_overlap_ignore_color = round % 3 == 0;
        const LPic input = round % 2 == 0 ? OverlappingEnds(random) : RandomPicture(random);
        LOverlapSearchTuning readAll;
        readAll.passOverFar = false;
        ExpectSameRemoval(input, ctx, {}, readAll);
    }
}

// The pair search leaves ungrown the pairs whose run of the asking point cannot grow: the
// pictures are those of growing every pair. The wireframes are crowded like a render's frame:
// every crossing of two edges gives pairs that grow only on one side, or not far enough to be
// resolved.
TEST(OverlapSearchTest, PassingOverStuckPairsMatchesGrowingThem) {
    std::mt19937 random(7);
    struct Row {
        const char* name;
        int32_t rounds;
        LPic (*picture)(std::mt19937& random, int32_t round);
    };
    const Row rows[] = {
        {"random strokes", 60, [](std::mt19937& r, int32_t) { return RandomPicture(r); }},
        {"overlapping ends", 60, [](std::mt19937& r, int32_t) { return OverlappingEnds(r); }},
        {"wireframe", 3,
         [](std::mt19937&, int32_t round) {
             return pipeline_pictures::WireframeOfPoints(3000 + 1000 * round, 0.3 + 0.1 * round);
         }},
    };
    LCvtCtx ctx;
    for (const Row& row : rows) {
        for (int32_t round = 0; round < row.rounds; ++round) {
            SCOPED_TRACE(testing::Message() << row.name << " " << round);
            ctx.o_overlap_ignore_color = round % 3 == 0;
            const LPic input = row.picture(random, round);
            LOverlapSearchTuning growAll;
            growAll.passOverStuck = false;
            ExpectSameRemoval(input, ctx, {}, growAll);
        }
    }
}

TEST(OverlapSearchTest, NearestMatchesWalk) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> lattice(0, 6);
    LCvtPars pars;
    for (int32_t round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // One stroke on a small lattice, so that many distances tie.
        LPic pic;
        const int32_t n = 1 + round % 40;
        for (int32_t k = 0; k < n; ++k) {
            ASSERT_TRUE(pic.Append(Pt(lattice(random), lattice(random), lattice(random) % 2)));
        }
        LinkStrokes(pic, pars);
        const int32_t from = round % n;
        const int32_t to = n - 1 - (round / 3) % (n - from);
        for (const LRunEnd end : {LRunEnd::Included, LRunEnd::Excluded}) {
            for (const LRunDirection direction :
                 {LRunDirection::Forward, LRunDirection::Backward}) {
                const int32_t a = direction == LRunDirection::Forward ? from : to;
                const int32_t b = direction == LRunDirection::Forward ? to : from;
                const LRunNearest walked(pic, a, b, end, direction, n, {INT32_MAX});
                const LRunNearest tree(pic, a, b, end, direction, n, {0});
                for (int32_t q = 0; q < 30; ++q) {
                    const LVector3Dt<double> at(lattice(random) * 0.5, lattice(random) * 0.5,
                                                lattice(random) % 2);
                    double dw = 0.0;
                    double dt = 0.0;
                    EXPECT_EQ(tree.Find(at, dt), walked.Find(at, dw));
                    EXPECT_EQ(dt, dw);
                }
            }
        }
    }
}

// The run index against the walk, point by point: crowded cells (every point of a small lattice),
// runs that wrap around a closed stroke or reach past their stroke's end, points that move to
// other cells, back home, and to no place at all, and searches that start from a hint on the run,
// beside it or elsewhere.
TEST(OverlapSearchTest, RunIndexMatchesWalk) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> lattice(0, 40);
    LCvtPars pars;
    for (int32_t round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        LPic pic;
        // A closed stroke, then open ones.
        for (int32_t stroke = 0; stroke < 4; ++stroke) {
            const int32_t n = 30 + 10 * stroke;
            const int32_t first = pic.GetCount();
            for (int32_t k = 0; k < n; ++k) {
                ASSERT_TRUE(pic.Append(Pt(lattice(random) * 0.01, lattice(random) * 0.01, 0)));
            }
            if (stroke == 0) {
                ASSERT_TRUE(pic.Append(pic[first]));
            }
            pic[pic.GetCount() - 1].blank = true;
        }
        LinkStrokes(pic, pars);
        LRunSearch search(pic, {0});
        ASSERT_TRUE(search.Prepare(0.05));
        const int32_t count = pic.GetCount();
        std::uniform_int_distribution<int32_t> index(0, count - 1);
        for (int32_t step = 0; step < 300; ++step) {
            if (step % 10 == 0) {
                // A few points move: far, back to a lattice place, or to no place.
                const int32_t i = index(random);
                const int32_t how = step % 30;
                pic[i].x = how == 0    ? 0.2 + lattice(random) * 0.01
                           : how == 10 ? std::numeric_limits<double>::quiet_NaN()
                                       : 0.1;
                pic[i].y = lattice(random) * 0.01;
                search.Moved(i);
            }
            int32_t lo = index(random);
            int32_t first = 0;
            int32_t last = 0;
            ASSERT_TRUE(search.GetStroke(lo, first, last));
            // Within the stroke, wrapping round the closed one; an open one's now and then past
            // its end.
            const bool closed = pic[last].link1 == first;
            int32_t hi = first + (lo - first + step) % (last - first + 1);
            if (!closed) {
                hi = step % 7 == 0 ? std::min(count - 1, last + 5) : std::max(lo, hi);
            }
            const LPicPoint q = Pt(lattice(random) * 0.01, lattice(random) * 0.01, 0);
            // Up to the prepared radius itself, which lattice points reach exactly.
            const double d2s[] = {0.0, 0.0004, 0.0012, 0.05 * 0.05};
            const double d2 = d2s[step % 4];
            const bool walked = AnyPointOfRunNear(pic, q, lo, hi, d2, nullptr);
            EXPECT_EQ(search.AnyNear(q, lo, hi, CountRun(pic, lo, hi), d2, nullptr), walked)
                << lo << ".." << hi;
            // From a hint on the run, next to it, or anywhere: the same answer, and a hint
            // moved to a point of the run that matches.
            const int32_t hints[] = {-1, lo, hi, hi + 1, lo - 1, index(random)};
            for (const int32_t start : hints) {
                int32_t hint = start;
                EXPECT_EQ(search.AnyNearFrom(q, lo, hi, CountRun(pic, lo, hi), d2, nullptr, hint),
                          walked)
                    << lo << ".." << hi << " from " << start;
                if (walked) {
                    ASSERT_GE(hint, 0);
                    EXPECT_TRUE(AnyPointOfRunNear(pic, q, hint, hint, d2, nullptr));
                    EXPECT_FALSE(WalkRun(pic, lo, hi, LRunDirection::Forward,
                                         [hint](int32_t x) { return x != hint; }))
                        << hint << " is not on " << lo << ".." << hi;
                }
            }
        }
    }
}

} // namespace
