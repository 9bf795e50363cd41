// The scanner simulation (the beam model, its targets and links), the deviation of the points
// from the simulated path, and the anchors placed where the path deviates most.

#include "conversion/passes/ScannerSimulationAnchors.h"

#include "conversion/engine/CvtPassTable.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// A context whose simulation takes one step per target at 30 kpps, with travel targets every
// 0.125.
LCvtCtx SimContext() {
    LCvtCtx ctx;
    ctx.o_scsim_oversample = 1;
    ctx.o_scsim_freq = 30.0;
    ctx.o_scsim_maxdist = 0.125;
    return ctx;
}

std::vector<int32_t> Links(const LPic& sim) {
    std::vector<int32_t> links;
    for (const LPicPoint& p : sim) {
        links.push_back(p.link1);
    }
    return links;
}

TEST(SimulateScannerTest, TargetsAndLinks) {
    LCvtCtx ctx = SimContext();
    LPic pic = StrokePicture({{0, 0}, {0.5, 0}});
    pic[0].color = Rgb(255, 0, 0, 1);
    pic.SetClosedEpsilon(ctx);
    pic.FindStroke(0);
    bool ok = false;
    // Point 0: one dwell target, then 4 travel targets (0.5 / 0.125) belonging to point 1; point 1:
    // one dwell target, driven by the move that arrives at it.
    LPic sim = SimulateScanner(pic, ctx, 0, 1, LScanSimDwell::WithSwitchDwell, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Links(sim), (Ints{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(sim[0].x, 0.0) << "the beam starts at rest on the first point";
    // The first step from rest covers a sixth of the error: 0.5 x 3e8 x dt^2 with dt = 1 / 30000.
    EXPECT_NEAR(sim[1].x, 0.1 / 6, 1e-15);
    for (const LPicPoint& s : sim) {
        EXPECT_EQ(s.color.r, 255) << "every target is driven by point 0's move";
        EXPECT_EQ(s.color.paletteIndex, 1);
        EXPECT_FALSE(s.blank);
        EXPECT_EQ(s.repeat, 0);
    }
    EXPECT_EQ(sim.GetClosedThreshold(), pic.GetClosedThreshold()) << "the picture's header";

    // Every target is held for o_scsim_oversample steps.
    ctx.o_scsim_oversample = 3;
    sim = SimulateScanner(pic, ctx, 0, 1, LScanSimDwell::WithSwitchDwell, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(sim.GetCount(), 18);

    // b < a: no simulated points.
    sim = SimulateScanner(pic, ctx, 1, 0, LScanSimDwell::WithSwitchDwell, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(sim.IsEmpty());
}

TEST(SimulateScannerTest, DwellWhereTheBeamSwitches) {
    LCvtCtx ctx = SimContext();
    ctx.o_scsim_bon = 5;
    ctx.o_scsim_boff = 6;
    // Lit point with 2 repeats after the start (taken as blank): switched on, 2 + 6 - 1 extra
    // targets; a blank point with 1 repeat after it: switched off, 1 + 5 - 1; a blank point with
    // 1 repeat after a blank one: no switch.
    LPic pic = MakePicture({Pt(0, 0, 0), Pt(0, 0.1, 0, Rgb(255, 255, 255), true),
                            Pt(0, 0.2, 0, Rgb(255, 255, 255), true)});
    pic[0].repeat = 2;
    pic[1].repeat = 1;
    pic[2].repeat = 1;
    pic.SetClosedEpsilon(ctx);
    pic.FindStroke(0);
    bool ok = false;
    LPic with = SimulateScanner(pic, ctx, 0, 1, LScanSimDwell::WithSwitchDwell, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(with.GetCount(), (2 + 6 - 1 + 1) + (1 + 5 - 1 + 1));
    LPic without = SimulateScanner(pic, ctx, 0, 1, LScanSimDwell::NoSwitchDwell, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(without.GetCount(), 3 + 2);

    pic.FindStroke(2);
    LPic after = SimulateScanner(pic, ctx, 2, 2, LScanSimDwell::WithSwitchDwell, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(after.GetCount(), 2);
}

TEST(SimulateScannerTest, BeamSettlesAndIsLimited) {
    LCvtCtx ctx = SimContext();
    ctx.o_scsim_maxdist = 1000.0;
    // A jump of 90 units without travel targets: the error taken is at most 25.2, so the first
    // step covers 25.2 / 6.
    LPic pic = StrokePicture({{0, 0}, {90, 0}});
    pic[1].repeat = 200;
    pic.SetClosedEpsilon(ctx);
    pic.FindStroke(0);
    bool ok = false;
    const LPic sim = SimulateScanner(pic, ctx, 0, 1, LScanSimDwell::NoSwitchDwell, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(sim[1].x, 25.2 / 6, 1e-12);
    EXPECT_NEAR(sim[sim.GetCount() - 1].x, 90.0, 1e-6) << "at rest on the target after dwelling";
    for (const LPicPoint& s : sim) {
        EXPECT_LE(std::abs(s.x), kScanSimPositionLimit);
    }
}

// A picture that would need more simulated points than the limit is not simulated.
TEST(SimulateScannerTest, TooLongSimulation) {
    LCvtCtx ctx = SimContext();
    LPic pic = StrokePicture({{0, 0}, {1e30, 0}});
    pic.SetClosedEpsilon(ctx);
    pic.FindStroke(0);
    bool ok = true;
    EXPECT_TRUE(SimulateScanner(pic, ctx, 0, 1, LScanSimDwell::NoSwitchDwell, ok).IsEmpty());
    EXPECT_FALSE(ok);
    // Outside an open stroke.
    EXPECT_TRUE(SimulateScanner(pic, ctx, 0, 2, LScanSimDwell::NoSwitchDwell, ok).IsEmpty());
    EXPECT_FALSE(ok);

    const LPic before = pic;
    int32_t tooLong = 0;
    EXPECT_EQ(AnchorByScannerSimulation(pic, ctx, 0.0, 0.0, 4, 4, &tooLong), 0);
    EXPECT_EQ(tooLong, 1);
    EXPECT_TRUE(SamePoints(pic, before)) << "the ends are restored";
}

// A stroke too long to simulate keeps what it had and the strokes after it are anchored as they
// are alone; through the pipeline's entry that is a notice, not "Out of memory!": memory was not
// short, and trying again would give the same.
TEST(AnchorByScannerSimulationTest, StrokeTooLongToSimulate) {
    const LCvtCtx ctx;
    const std::initializer_list<XY> square = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    LPic alone = StrokePicture(square, true);
    const int32_t anchored = AnchorByScannerSimulation(alone, ctx, 0.008, 2.005, 4, 4);
    ASSERT_GT(anchored, 0);

    LPic pic = StrokePicture({{0, 0}, {1e30, 0}, {2e30, 1.0}});
    AddStroke(pic, square, true);
    int32_t tooLong = 0;
    EXPECT_EQ(AnchorByScannerSimulation(pic, ctx, 0.008, 2.005, 4, 4, &tooLong), anchored);
    EXPECT_EQ(tooLong, 1);
    const std::vector<int32_t> repeats = Repeats(pic);
    EXPECT_EQ(std::vector<int32_t>(repeats.begin(), repeats.begin() + 3), (Ints{0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(repeats.begin() + 3, repeats.end()), Repeats(alone));

    LCvtCtx job;
    LPic through = StrokePicture({{0, 0}, {1e30, 0}, {2e30, 1.0}});
    AddStroke(through, square, true);
    EXPECT_EQ(RunBuiltPass(LCvtPass::AnchorByScannerSimulation, through, job, {.index = 0}),
              anchored);
    EXPECT_FALSE(job.GetError().IsError());
    EXPECT_STREQ(job.GetError().GetMessageText().CStr(),
                 "Scanner-simulation anchors were left out on 1 stroke(s): a simulation would "
                 "have had more than 16777216 points.");
}

TEST(ScanSimDeviationTest, CornersDeviateMost) {
    LCvtCtx ctx;
    // The ends dwell, as the anchor pass makes them, so that the beam reaches them.
    LPic pic = StrokePicture({{-0.5, 0}, {-0.25, 0}, {0, 0}, {0, 0.25}, {0, 0.5}});
    pic[0].repeat = 8;
    pic[4].repeat = 8;
    pic.SetClosedEpsilon(ctx);
    pic.FindStroke(0);
    int32_t worst = -9;
    double deviation = -1.0;
    ASSERT_TRUE(ScanSimDeviation(pic, ctx, 0, 4, LScanSimDwell::NoSwitchDwell, worst, deviation,
                                 LScanSimWorst::AnyPoint));
    EXPECT_EQ(worst, 2);
    EXPECT_EQ(deviation, pic[2].scratch1);
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        EXPECT_LE(pic[i].scratch1, deviation) << i;
    }
    EXPECT_EQ(pic[0].scratch1, 0.0) << "the beam starts on the first point";

    // A marked point is skipped as the worst, but its deviation is still stored.
    pic[2].softBlankOffMark = true;
    ASSERT_TRUE(ScanSimDeviation(pic, ctx, 0, 4, LScanSimDwell::NoSwitchDwell, worst, deviation,
                                 LScanSimWorst::SkipMarked));
    EXPECT_NE(worst, 2);
    EXPECT_GT(pic[2].scratch1, deviation);

    // b < a: nothing simulated, nothing stored.
    pic[1].scratch1 = 7.0;
    ASSERT_TRUE(ScanSimDeviation(pic, ctx, 3, 1, LScanSimDwell::NoSwitchDwell, worst, deviation,
                                 LScanSimWorst::AnyPoint));
    EXPECT_EQ(worst, -1);
    EXPECT_EQ(deviation, 0.0);
    EXPECT_EQ(pic[1].scratch1, 7.0);
}

// Strokes the pass leaves as they are: every point comes out as it went in.
TEST(AnchorByScannerSimulationTest, StrokesLeftAlone) {
    struct Case {
        const char* name;
        LPic picture;
        double high;
    };
    LPic dot = StrokePicture({{0.2, 0.2}});
    const Case cases[] = {
        // Both points are ends, raised for the run so that each is done the first time it is
        // chosen, and restored afterwards.
        {"open two-point stroke", StrokePicture({{-0.5, 0}, {0.5, 0.3}}), 0.008},
        {"one point", dot, 0.0},
        {"threshold above every deviation",
         StrokePicture({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, true), 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic(c.picture);
        EXPECT_EQ(AnchorByScannerSimulation(pic, LCvtCtx(), c.high, 2.005, 4, 4), 0);
        for (int32_t i = 0; i < pic.GetCount(); ++i) {
            LPicPoint expected = c.picture[i];
            expected.scratch1 = pic[i].scratch1;
            EXPECT_TRUE(SamePoint(pic[i], expected)) << i;
        }
    }

    // A raised abort flag: nothing is anchored.
    LCvtCtx aborted;
    aborted.SetAbort();
    LPic square = StrokePicture({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, true);
    EXPECT_EQ(AnchorByScannerSimulation(square, aborted, 0.008, 2.005, 4, 4), 0);
    EXPECT_EQ(Repeats(square), (Ints{0, 0, 0, 0, 0}));
}

// A closed stroke is simulated across its closure only while its ends have fewer than
// o_scsim_swrepeat repeats and it has more than two segments; otherwise its ends are raised for
// the run and keep their own counts. No point goes beyond the class's repeat.
TEST(AnchorByScannerSimulationTest, ClosedStrokes) {
    const LCvtCtx ctx;
    const auto square = [] {
        return StrokePicture({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, true);
    };
    LPic across = square();
    EXPECT_GT(AnchorByScannerSimulation(across, ctx, 0.008, 2.005, 4, 4), 0);
    EXPECT_GT(across[0].repeat, 0) << "the closing corner is anchored";
    EXPECT_EQ(across[0].repeat, across[4].repeat);
    for (const LPicPoint& p : across) {
        EXPECT_LE(p.repeat, 4);
    }

    LPic ends = square();
    ends[0].repeat = ctx.o_scsim_swrepeat;
    ends[4].repeat = ctx.o_scsim_swrepeat;
    AnchorByScannerSimulation(ends, ctx, 0.008, 2.005, 4, 4);
    EXPECT_EQ(ends[0].repeat, ctx.o_scsim_swrepeat);
    EXPECT_EQ(ends[4].repeat, ctx.o_scsim_swrepeat);

    // Two segments: the ends are raised and restored; only the middle point can be anchored.
    LPic twoSegments = StrokePicture({{-0.5, -0.5}, {0.5, 0.5}}, true);
    AnchorByScannerSimulation(twoSegments, ctx, 0.008, 2.005, 4, 4);
    EXPECT_EQ(twoSegments[0].repeat, 0);
    EXPECT_EQ(twoSegments[2].repeat, 0);
}

// A stroke with a point without a place (NaN or infinite) cannot be simulated: it gets no
// anchors, and the strokes after it are anchored as they are alone. (The pass once gave up on
// the whole picture there and reported a shortage of memory.)
TEST(AnchorByScannerSimulationTest, StrokeWithoutPlace) {
    const LCvtCtx ctx;
    const auto square = [] {
        return StrokePicture({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, true);
    };
    LPic alone = square();
    const int32_t anchored = AnchorByScannerSimulation(alone, ctx, 0.008, 2.005, 4, 4);
    ASSERT_GT(anchored, 0);
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        LPic pic = StrokePicture({{0.1, 0.1}, {bad, 0.2}, {0.3, 0.1}});
        AddStroke(pic, {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, true);
        EXPECT_EQ(AnchorByScannerSimulation(pic, ctx, 0.008, 2.005, 4, 4), anchored);
        const std::vector<int32_t> repeats = Repeats(pic);
        EXPECT_EQ(std::vector<int32_t>(repeats.begin(), repeats.begin() + 3), (Ints{0, 0, 0}));
        EXPECT_EQ(std::vector<int32_t>(repeats.begin() + 3, repeats.end()), Repeats(alone));
    }
}

// The anchors of the pipeline's first class (the default parameters) on a small contour: a
// closed square with points halfway along its sides, and an open zigzag.
TEST(AnchorByScannerSimulationTest, RegressionFixture) {
    LCvtCtx ctx;
    LPic pic;
    AddStroke(pic,
              {{-0.5, -0.5},
               {0, -0.5},
               {0.5, -0.5},
               {0.5, 0},
               {0.5, 0.5},
               {0, 0.5},
               {-0.5, 0.5},
               {-0.5, 0}},
              true);
    AddStroke(pic, {{-0.8, -0.8}, {-0.6, -0.4}, {-0.4, -0.8}, {-0.2, -0.4}, {0, -0.8}});
    const int32_t added = AnchorByScannerSimulation(pic, ctx, ctx.o_anchor_s0_h, ctx.o_anchor_s0_l,
                                                    ctx.o_anchor_s0_r, ctx.o_anchor_s0_r);
    // The square's corners and the zigzag's inner corners get 3 repeats each, the closing point
    // as many as the first; the zigzag's ends keep theirs.
    EXPECT_EQ(added, 21);
    EXPECT_EQ(Repeats(pic), (Ints{3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 3, 3, 0}));
    for (const LPicPoint& p : pic) {
        EXPECT_FALSE(p.softBlankOffMark) << "the marks are left clear";
    }
}

} // namespace
