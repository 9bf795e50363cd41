// Dots: tiny strokes made dots unless they touch another line, the noise-filter levels, the
// delete rules, abort, the proximity grid against the plain scan, and the pass table's entry.

#include "conversion/passes/Dots.h"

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
#include <random>
#include <vector>

namespace {

using Flags = std::vector<bool>;

// Coordinates exact in binary, so that midpoints compare exactly: a tiny stroke of length 1/256
// (0.0039, below the size 0.005) from (kAt, kAt), its dot at kMid.
constexpr double kAt = 0.25;
constexpr double kTiny = 1.0 / 256;
constexpr double kMid = kAt + kTiny / 2;
// A gap within the touch distance (0.005), and one beyond it but within the delete distance.
constexpr double kTouchGap = 1.0 / 256;
constexpr double kNearGap = 7.0 / 1024;

Flags Marks(const LPic& pic) {
    Flags marks;
    for (const LPicPoint& p : pic) {
        marks.push_back(p.softBlankOffMark);
    }
    return marks;
}

// Sets the noise-filter level of every point of the picture.
void SetLevel(LPic& pic, int32_t level) {
    for (LPicPoint& p : pic) {
        p.attributes |= static_cast<uint32_t>(level) << LPicPoint::kAttrNoiseFilterShift;
    }
}

// The default parameters: size 0.005, touch distance 0.005, colours within 16; dots within
// 0.01 of a line are deleted (colours ignored); groups are not checked (o_check_grp off).
class DotsTest : public testing::Test {
protected:
    LCvtCtx m_ctx;
};

TEST(NoiseFilterFactorTest, Table) {
    const double factors[] = {0.0, 0.1, 0.25, 0.5, 0.75, 1.0,  1.5,  2.0,
                              3.0, 4.0, 5.0,  7.0, 10.0, 15.0, 20.0, 40.0};
    for (int32_t level = 0; level < 16; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(NoiseFilterFactor(level), factors[level]);
    }
    EXPECT_EQ(NoiseFilterFactor(16), 0.0);
    EXPECT_EQ(NoiseFilterFactor(-1), 0.0);
}

TEST_F(DotsTest, Strokes) {
    const auto tiny = [](LPic& p) { AddStroke(p, {{kAt, kAt}, {kAt + kTiny, kAt}}); };
    const auto line = [](LPic& p) {
        AddStroke(p, {{kAt, kAt + kTouchGap}, {0.5, kAt + kTouchGap}});
    };
    const std::vector<XY> dot = {{kMid, kAt}, {kMid, kAt}};
    const std::vector<XY> dotAndLine = {
        {kMid, kAt}, {kMid, kAt}, {kAt, kAt + kTouchGap}, {0.5, kAt + kTouchGap}};
    const std::vector<XY> strokeAndLine = {
        {kAt, kAt}, {kAt + kTiny, kAt}, {kAt, kAt + kTouchGap}, {0.5, kAt + kTouchGap}};
    const struct {
        const char* name;
        std::function<void(LPic&)> build;
        std::function<void(LCvtCtx&, LPic&)> set;
        std::vector<XY> positions;
        int32_t dots;
    } rows[] = {
        {"tiny stroke alone", tiny, [](LCvtCtx&, LPic&) {}, dot, 1},
        {"touching a line",
         [&](LPic& p) {
             tiny(p);
             line(p);
         },
         [](LCvtCtx& c, LPic&) { c.o_dot_del_dist_en = false; }, strokeAndLine, 0},
        {"touching a line of another colour",
         [&](LPic& p) {
             tiny(p);
             line(p);
         },
         [](LCvtCtx& c, LPic& p) {
             c.o_dot_del_dist_en = false;
             p[2].color = Rgb(255, 0, 0);
         },
         dotAndLine, 1},
        {"colours ignored",
         [&](LPic& p) {
             tiny(p);
             line(p);
         },
         [](LCvtCtx& c, LPic& p) {
             c.o_dot_del_dist_en = false;
             c.o_to_dot_ignore_color = true;
             p[2].color = Rgb(255, 0, 0);
         },
         strokeAndLine, 0},
        {"touching a line of another group",
         [&](LPic& p) {
             tiny(p);
             line(p);
         },
         [](LCvtCtx& c, LPic& p) {
             c.o_dot_del_dist_en = false;
             c.o_check_grp = true;
             p[2].group = 3;
         },
         dotAndLine, 1},
        {"touch distance 0",
         [&](LPic& p) {
             tiny(p);
             line(p);
         },
         [](LCvtCtx& c, LPic&) {
             c.o_dot_del_dist_en = false;
             c.o_to_dot_dist0 = true;
         },
         dotAndLine, 1},
        // The line is part of the same stroke: no other line touches.
        {"own segments do not touch",
         [](LPic& p) {
             AddStroke(p, {{kAt, kAt}, {kAt + kTiny, kAt}, {kAt, kAt}});
         },
         [](LCvtCtx&, LPic&) {}, dot, 1},
        {"too large",
         [](LPic& p) {
             AddStroke(p, {{kAt, kAt}, {kAt + 2 * kTiny, kAt}});
         },
         [](LCvtCtx&, LPic&) {},
         {{kAt, kAt}, {kAt + 2 * kTiny, kAt}},
         0},
        {"one-point strokes stay",
         [](LPic& p) {
             ASSERT_TRUE(p.Append(Pt(0.3, 0.3, 0, Rgb(255, 255, 255), true)));
             ASSERT_TRUE(p.Append(Pt(0.3, 0.3, 0, Rgb(255, 255, 255), true)));
         },
         [](LCvtCtx& c, LPic&) { c.o_dot_del_all = true; },
         {{0.3, 0.3}, {0.3, 0.3}},
         0},
        // Level 5, factor 1: a stroke up to the size is a dot of its level, always deleted.
        {"level 5", tiny, [](LCvtCtx&, LPic& p) { SetLevel(p, 5); }, {}, 0},
        {"level 15, up to 40 times the size",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.19, 0}});
         },
         [](LCvtCtx&, LPic& p) { SetLevel(p, 15); },
         {},
         0},
        {"level 15, beyond 40 times the size",
         [](LPic& p) {
             AddStroke(p, {{0, 0}, {0.21, 0}});
         },
         [](LCvtCtx&, LPic& p) { SetLevel(p, 15); },
         {{0, 0}, {0.21, 0}},
         0},
        // Level 1, factor 0.1: too large for its level, small enough for a plain dot.
        {"level 1", tiny, [](LCvtCtx&, LPic& p) { SetLevel(p, 1); }, dot, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LCvtCtx ctx;
        LPic pic;
        row.build(pic);
        row.set(ctx, pic);
        const LPic input(pic);
        int32_t dots = -1;
        int32_t deleted = -1;
        ASSERT_TRUE(ToDot(pic, ctx, dots, deleted));
        EXPECT_EQ(Positions(pic), row.positions);
        EXPECT_EQ(dots, row.dots);
        // A dot: lit, then blank, both with repeat 1 and the fields of the stroke's first point.
        for (int32_t i = 0; i + 1 < pic.GetCount(); ++i) {
            if (pic[i].repeat == 1) {
                EXPECT_FALSE(pic[i].blank);
                EXPECT_TRUE(pic[i + 1].blank);
                EXPECT_EQ(pic[i + 1].repeat, 1);
                EXPECT_EQ(pic[i].group, input[0].group);
                ++i;
            }
        }
    }
}

// Dots made and the marks between the phases: without a delete rule the dots keep their mark;
// the strokes copied lose theirs.
TEST_F(DotsTest, Marks) {
    m_ctx.o_dot_del_dist_en = false;
    LPic pic;
    AddStroke(pic, {{kAt, kAt}, {kAt + kTiny, kAt}});
    AddStroke(pic, {{0.5, 0.5}, {0.9, 0.9}});
    pic[2].softBlankOffMark = true;
    int32_t dots = 0;
    int32_t deleted = 0;
    ASSERT_TRUE(ToDot(pic, m_ctx, dots, deleted));
    EXPECT_EQ(Marks(pic), (Flags{true, true, false, false}));
    EXPECT_EQ(Repeats(pic), (Ints{1, 1, 0, 0}));
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(deleted, 0);
}

TEST_F(DotsTest, DeleteRules) {
    // The tiny stroke becomes a dot (the line lies beyond the touch distance) that lies within the
    // delete distance of the line.
    const auto build = [](LPic& p) {
        AddStroke(p, {{kAt, kAt}, {kAt + kTiny, kAt}});
        AddStroke(p, {{kAt, kAt + kNearGap}, {0.5, kAt + kNearGap}});
    };
    const std::vector<XY> kept = {
        {kMid, kAt}, {kMid, kAt}, {kAt, kAt + kNearGap}, {0.5, kAt + kNearGap}};
    const std::vector<XY> gone = {{kAt, kAt + kNearGap}, {0.5, kAt + kNearGap}};
    const struct {
        const char* name;
        std::function<void(LCvtCtx&, LPic&)> set;
        std::vector<XY> positions;
        int32_t dots;
        int32_t deleted;
    } rows[] = {
        {"near a line", [](LCvtCtx&, LPic&) {}, gone, 0, 1},
        {"distance 0", [](LCvtCtx& c, LPic&) { c.o_dot_del_dist = 0.0; }, kept, 1, 0},
        {"all",
         [](LCvtCtx& c, LPic&) {
             c.o_dot_del_dist_en = false;
             c.o_dot_del_all = true;
         },
         gone, 0, 1},
        {"another group",
         [](LCvtCtx& c, LPic& p) {
             c.o_check_grp = true;
             p[2].group = 1;
         },
         kept, 1, 0},
        {"another colour, ignored", [](LCvtCtx&, LPic& p) { p[2].color = Rgb(255, 0, 0); }, gone, 0,
         1},
        {"another colour",
         [](LCvtCtx& c, LPic& p) {
             c.o_dot_del_ignore_color = false;
             p[2].color = Rgb(255, 0, 0);
         },
         kept, 1, 0},
        // A level dot elsewhere makes the second phase run: the distance rule is off, so the
        // plain dot stays.
        {"level dot, distance off",
         [](LCvtCtx& c, LPic& p) {
             c.o_dot_del_dist_en = false;
             AddStroke(p, {{-0.5, -0.5}, {-0.502, -0.5}});
             p[4].attributes |= 5u << LPicPoint::kAttrNoiseFilterShift;
         },
         kept, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LCvtCtx ctx;
        LPic pic;
        build(pic);
        row.set(ctx, pic);
        int32_t dots = -1;
        int32_t deleted = -1;
        ASSERT_TRUE(ToDot(pic, ctx, dots, deleted));
        EXPECT_EQ(Positions(pic), row.positions);
        EXPECT_EQ(dots, row.dots);
        EXPECT_EQ(deleted, row.deleted);
        // The dots that stay lose their mark once the second phase runs.
        for (const LPicPoint& p : pic) {
            EXPECT_FALSE(p.softBlankOffMark);
        }
    }
}

TEST_F(DotsTest, Abort) {
    LPic pic;
    AddStroke(pic, {{kAt, kAt}, {kAt + kTiny, kAt}});
    const LPic input(pic);
    m_ctx.SetAbort();
    int32_t dots = -1;
    int32_t deleted = -1;
    ASSERT_TRUE(ToDot(pic, m_ctx, dots, deleted));
    EXPECT_TRUE(SamePoints(pic, input));
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(deleted, 0);
    LPic empty;
    ASSERT_TRUE(ToDot(empty, m_ctx, dots, deleted));
    EXPECT_TRUE(empty.IsEmpty());
}

// A crowd of tiny strokes among lines, some touching, some near: whatever allocation fails, the
// pass either reports the shortage (the picture as the phase found it) or gives exactly the result
// of the undisturbed run; the grid's failure lets the segments be scanned instead.
TEST_F(DotsTest, GridAndScanAgree) {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> where(-1.0, 1.0);
    std::uniform_real_distribution<double> small(-0.003, 0.003);
    LPic input;
    for (int32_t k = 0; k < 60; ++k) {
        const double x = where(random);
        const double y = where(random);
        AddStroke(input, {{x, y}, {x + where(random) * 0.3, y + where(random) * 0.3}});
    }
    for (int32_t k = 0; k < 400; ++k) {
        const double x = where(random);
        const double y = where(random);
        AddStroke(input, {{x, y}, {x + small(random), y + small(random)}});
    }
    LCvtCtx ctx;
    ctx.o_dot_del_dist = 0.02;
    LPic reference(input);
    int32_t dots = 0;
    int32_t deleted = 0;
    int32_t d0 = 0;
    int32_t x0 = 0;
    ASSERT_TRUE(ToDot(reference, ctx, dots, deleted));
    ASSERT_GT(dots, 0);
    ASSERT_GT(deleted, 0);
    ASSERT_LT(dots + deleted, 400);
    // The first phase alone: no delete rule.
    LCvtCtx firstOnly(ctx);
    firstOnly.o_dot_del_dist_en = false;
    LPic phase1(input);
    ASSERT_TRUE(ToDot(phase1, firstOnly, d0, x0));

    int32_t recovered = 0;
    for (int32_t index = 0;; ++index) {
        SCOPED_TRACE(index);
        LPic pic(input);
        ScopedAllocationFailure failure(index);
        int32_t d = 0;
        int32_t x = 0;
        const bool ok = ToDot(pic, ctx, d, x);
        if (!failure.Failed()) {
            EXPECT_TRUE(SamePoints(pic, reference));
            break;
        }
        if (ok) {
            ++recovered;
            EXPECT_TRUE(SamePoints(pic, reference));
            EXPECT_EQ(d, dots);
            EXPECT_EQ(x, deleted);
        } else {
            EXPECT_TRUE(SamePoints(pic, input) || SamePoints(pic, phase1));
        }
    }
    // Both phases' grids.
    EXPECT_GE(recovered, 2);
}

// The pass table's entry runs the pass with the job's context and returns the dots made.
TEST_F(DotsTest, PassTableEntry) {
    LPic pic;
    AddStroke(pic, {{kAt, kAt}, {kAt + kTiny, kAt}});
    EXPECT_EQ(RunBuiltPass(LCvtPass::ToDot, pic, m_ctx), 1);
    EXPECT_EQ(Positions(pic), (std::vector<XY>{{kMid, kAt}, {kMid, kAt}}));
}

} // namespace
