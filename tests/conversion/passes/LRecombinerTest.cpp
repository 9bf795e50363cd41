// The stroke recombiner: joins by angle, distance, colour, group, edge class and depth, dots in
// clusters, closed loops, the keep-strokes runs, exhaustive and greedy matching, the weight and
// score functions, abort, memory shortage and the pass table's entry.

#include "conversion/passes/LRecombiner.h"

#include "conversion/engine/ConversionPipeline.h"
#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XRef.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Join distance 0.01, no minimum angle, colours within 16, nothing else checked.
LRecombinerSetup BaseSetup() {
    LRecombinerSetup s;
    s.mode = 2;
    s.distance = 0.01;
    s.colorTolerance = 16;
    return s;
}

class RecombinerTest : public testing::Test {
protected:
    // One run over `input`; the result, or the input when a step fails the test.
    LPic Recombine(const LPic& input, const LRecombinerSetup& setup, int32_t* r_joins = nullptr) {
        XRef<LRecombiner> block;
        LRecombiner* r = AllocRecombiner(block, m_ctx);
        EXPECT_NE(r, nullptr);
        if (r == nullptr || !r->Setup(input, setup)) {
            ADD_FAILURE() << "setup";
            return input;
        }
        const int32_t joins = r->Run();
        if (r_joins != nullptr) {
            *r_joins = joins;
        }
        LPic out;
        EXPECT_TRUE(r->GetResult(out));
        return out;
    }

    LCvtCtx m_ctx;
};

// The strokes of a picture as position lists, each stroke's last point blank and no other.
std::vector<std::vector<XY>> Strokes(const LPic& pic) {
    std::vector<std::vector<XY>> strokes(1);
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        strokes.back().emplace_back(pic[i].x, pic[i].y);
        if (pic[i].blank) {
            strokes.emplace_back();
        } else {
            EXPECT_LT(i + 1, pic.GetCount()) << "the last point ends its stroke blank";
        }
    }
    strokes.pop_back();
    return strokes;
}

using StrokeList = std::vector<std::vector<XY>>;

TEST(RecombinerWeightsTest, AngleWeightTable) {
    const struct {
        double c;
        double weight;
    } rows[] = {{-1.0, 1.0}, {-0.5, 0.03 / 0.53}, {0.0, 0.03 / 1.03}, {1.0, 0.03 / 2.03}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.c);
        EXPECT_NEAR(LRecombiner::AngleWeight(row.c), row.weight, 1e-14);
    }
    EXPECT_NEAR(LRecombiner::AngleWeight(0.0), 0.029, 0.0005);
    EXPECT_NEAR(LRecombiner::AngleWeight(1.0), 0.0148, 0.0001);
}

TEST(RecombinerWeightsTest, JoinScoreTable) {
    LCvtCtx ctx;
    const struct {
        const char* name;
        double distance;
        double minAngle;
        double c, l1, l2, q;
        double score;
    } rows[] = {
        {"straight, touching", 0.01, 0.0, -1.0, 1.0, 1.0, 0.0, 1.0},
        {"straight, half the distance", 0.01, 0.0, -1.0, 1.0, 1.0, 0.25e-4, 0.75},
        {"at the distance", 0.01, 0.0, -1.0, 1.0, 1.0, 0.01 * 0.01, 0.0},
        {"beyond the distance", 0.01, 0.0, -1.0, 1.0, 1.0, 1.0001e-4, -1.0},
        {"right angle", 0.01, 0.0, 0.0, 1.0, 1.0, 0.0, 0.03 / 1.03},
        // cos 135 degrees is about -0.707: a right angle is sharper.
        {"right angle at 135", 0.01, 135.0, 0.0, 1.0, 1.0, 0.0, -1.0},
        {"straight at 135", 0.01, 135.0, -1.0, 1.0, 1.0, 0.0, 1.0},
        {"folding back", 0.01, 0.0, 1.0, 1.0, 1.0, 0.0, 0.03 / 2.03},
        // Half as long as d: the weight is blended halfway towards 1.
        {"short segment", 0.01, 0.0, 1.0, 0.005, 1.0, 0.0, 0.5 + 0.5 * 0.03 / 2.03},
        // A segment of no length: weight 1 and no angle test.
        {"zero length", 0.01, 135.0, 1.0, 0.0, 1.0, 0.0, 1.0},
        // d = 0: only touching ends, at full score.
        {"distance 0", 0.0, 0.0, -1.0, 1.0, 1.0, 0.0, 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        XRef<LRecombiner> block;
        LRecombiner* r = AllocRecombiner(block, ctx);
        ASSERT_NE(r, nullptr);
        LRecombinerSetup s = BaseSetup();
        s.distance = row.distance;
        s.minAngle = row.minAngle;
        ASSERT_TRUE(r->Setup(LPic(), s));
        EXPECT_NEAR(r->JoinScore(row.c, row.l1, row.l2, row.q), row.score, 1e-14);
    }
}

// The grid's box is measured on a sample of the ends: ends far outside it, in the edge cells,
// still find each other, however many ends the box leaves out.
TEST_F(RecombinerTest, EndsOutsideTheSampledBox) {
    for (const double far : {50.0, 1000.0, 1e12}) {
        SCOPED_TRACE(far);
        LPic pic;
        // 2000 short strokes 0.05 apart, none within the join distance of another.
        for (int32_t i = 0; i < 2000; ++i) {
            const double x = 0.05 * (i % 50);
            const double y = 0.05 * (i / 50);
            AddStroke(pic, {{x, y}, {x, y + 0.02}});
        }
        AddStroke(pic, {{far, far}, {far + 0.5, far}});
        AddStroke(pic, {{far + 0.5, far}, {far + 1, far}});
        AddStroke(pic, {{-far, 3}, {-far, 2}});
        AddStroke(pic, {{-far, 2}, {-far, 1}});
        int32_t joins = 0;
        const StrokeList strokes = Strokes(Recombine(pic, BaseSetup(), &joins));
        EXPECT_EQ(joins, 2);
        ASSERT_EQ(strokes.size(), 2002U);
        EXPECT_EQ(strokes[2000], (std::vector<XY>{{far, far}, {far + 0.5, far}, {far + 1, far}}));
        EXPECT_EQ(strokes[2001], (std::vector<XY>{{-far, 3}, {-far, 2}, {-far, 1}}));
    }
}

// Two collinear two-point strokes whose ends coincide become one three-point stroke; the joint
// is written once.
TEST_F(RecombinerTest, CollinearJoin) {
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.5, 0}});
    AddStroke(pic, {{0.5, 0}, {1, 0}});
    int32_t joins = 0;
    const LPic out = Recombine(pic, BaseSetup(), &joins);
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(Strokes(out), (StrokeList{{{0, 0}, {0.5, 0}, {1, 0}}}));
}

// Two strokes meeting at a right angle: apart at a minimum angle of 135 degrees, joined at 0;
// ends a little apart meet on their midpoint.
TEST_F(RecombinerTest, RightAngle) {
    const struct {
        double minAngle;
        StrokeList strokes;
    } rows[] = {
        {135.0, {{{0, 0}, {0.5, 0}}, {{0.5, 0.004}, {0.5, 0.5}}}},
        {0.0, {{{0, 0}, {0.5, 0.002}, {0.5, 0.5}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.minAngle);
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.5, 0}});
        AddStroke(pic, {{0.5, 0.004}, {0.5, 0.5}});
        LRecombinerSetup s = BaseSetup();
        s.minAngle = row.minAngle;
        EXPECT_EQ(Strokes(Recombine(pic, s)), row.strokes);
    }
}

// Four strokes forming a square with coincident corners: one closed stroke of five points that
// starts and ends at the corner of the lowest start end.
TEST_F(RecombinerTest, SquareBecomesClosedStroke) {
    LPic pic;
    AddStroke(pic, {{1, 0}, {1, 1}});
    AddStroke(pic, {{0, 1}, {0, 0}});
    AddStroke(pic, {{1, 1}, {0, 1}});
    AddStroke(pic, {{0, 0}, {1, 0}});
    int32_t joins = 0;
    const LPic out = Recombine(pic, BaseSetup(), &joins);
    EXPECT_EQ(joins, 4);
    EXPECT_EQ(Strokes(out), (StrokeList{{{1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}}}));
}

// Dots in clusters: a dot near a stroke end is dropped, coincident lone dots give one dot, a dot
// alone stays a two-point dot with its repeats merged.
TEST_F(RecombinerTest, Dots) {
    {
        SCOPED_TRACE("dot near a stroke end");
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.5, 0}});
        AddStroke(pic, {{0.503, 0}, {0.503, 0}});
        EXPECT_EQ(Strokes(Recombine(pic, BaseSetup())), (StrokeList{{{0, 0}, {0.5, 0}}}));
    }
    {
        SCOPED_TRACE("coincident dots");
        LPic pic;
        AddStroke(pic, {{0.2, 0.2}, {0.2, 0.2}});
        AddStroke(pic, {{0.2, 0.2}, {0.2, 0.2}});
        pic[1].repeat = 3;
        const LPic out = Recombine(pic, BaseSetup());
        ASSERT_EQ(Strokes(out), (StrokeList{{{0.2, 0.2}, {0.2, 0.2}}}));
        EXPECT_EQ(out[0].repeat, 3);
        EXPECT_FALSE(out[0].blank);
    }
}

// Segments with an end without a place (NaN or infinite) keep both ends, and a finite end still
// joins its neighbour: a segment whose length is NaN once counted as a dot, and its NaN end was
// written in place of its finite one.
TEST_F(RecombinerTest, EndsWithoutPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LPic pic;
    AddStroke(pic, {{0.5, nan}, {0.5, 0.6}});
    AddStroke(pic, {{0.5, 0.6}, {0.8, 0.6}});
    AddStroke(pic, {{0.1, 0.1}, {inf, 0.2}});
    const StrokeList out = Strokes(Recombine(pic, BaseSetup()));
    const StrokeList expected = {{{0.5, nan}, {0.5, 0.6}, {0.8, 0.6}}, {{0.1, 0.1}, {inf, 0.2}}};
    ASSERT_EQ(out.size(), expected.size());
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t k = 0; k < out.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(out[k].size(), expected[k].size());
        for (std::size_t i = 0; i < out[k].size(); ++i) {
            EXPECT_TRUE(same(out[k][i].first, expected[k][i].first) &&
                        same(out[k][i].second, expected[k][i].second))
                << i << ": (" << out[k][i].first << ", " << out[k][i].second << ")";
        }
    }
}

// Strokes come out in the order of their lowest segment start: a stroke with only far
// neighbours as it was (its repeats kept), a chain from its head.
TEST_F(RecombinerTest, ChainsAndLoneStrokes) {
    LPic pic;
    AddStroke(pic, {{0.5, 0.5}, {0.9, 0.9}});
    AddStroke(pic, {{0.2, 0.001}, {0.4, 0.001}});
    AddStroke(pic, {{0, 0}, {0.2, 0}});
    pic[0].repeat = 2;
    pic[1].repeat = 1;
    const LPic out = Recombine(pic, BaseSetup());
    EXPECT_EQ(Strokes(out),
              (StrokeList{{{0.5, 0.5}, {0.9, 0.9}}, {{0, 0}, {0.2, 0.0005}, {0.4, 0.001}}}));
    EXPECT_EQ(Repeats(out), (Ints{2, 1, 0, 0, 0}));
}

// Joins that CanJoin or the edge-class factor refuse, and the switches that allow them.
TEST_F(RecombinerTest, Refusals) {
    const struct {
        const char* name;
        std::function<void(LPicPoint&)> second;
        std::function<void(LRecombinerSetup&)> setup;
        bool joined;
    } rows[] = {
        {"same colour", [](LPicPoint&) {}, [](LRecombinerSetup&) {}, true},
        {"colour beyond the tolerance", [](LPicPoint& p) { p.color = Rgb(255, 255, 0); },
         [](LRecombinerSetup&) {}, false},
        {"colour within the tolerance", [](LPicPoint& p) { p.color = Rgb(255, 255, 240); },
         [](LRecombinerSetup&) {}, true},
        {"colour ignored", [](LPicPoint& p) { p.color = Rgb(255, 255, 0); },
         [](LRecombinerSetup& s) { s.ignoreColor = true; }, true},
        {"colour interpolation differs",
         [](LPicPoint& p) { p.attributes |= LPicPoint::kAttrColorInterpolates; },
         [](LRecombinerSetup& s) { s.ignoreColor = true; }, false},
        {"groups differ", [](LPicPoint& p) { p.group = 2; },
         [](LRecombinerSetup& s) { s.checkGroup = true; }, false},
        {"groups differ, unchecked", [](LPicPoint& p) { p.group = 2; }, [](LRecombinerSetup&) {},
         true},
        {"source tags differ", [](LPicPoint& p) { p.passFlags = 1; },
         [](LRecombinerSetup& s) { s.checkSourceTags = true; }, false},
        {"priorities differ", [](LPicPoint& p) { p.reserved = 1; },
         [](LRecombinerSetup& s) { s.checkSourceTags = true; }, false},
        {"pass flags above the low three", [](LPicPoint& p) { p.passFlags = 8; },
         [](LRecombinerSetup& s) { s.checkSourceTags = true; }, true},
        {"edge classes differ, strict",
         [](LPicPoint& p) { p.attributes |= LPicPoint::kAttrEdgeOther; },
         [](LRecombinerSetup& s) {
             s.checkEdgeKind = true;
             s.strictEdgeKind = true;
         },
         false},
        {"edge classes differ, not strict",
         [](LPicPoint& p) { p.attributes |= LPicPoint::kAttrEdgeOther; },
         [](LRecombinerSetup& s) { s.checkEdgeKind = true; }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.5, 0}});
        AddStroke(pic, {{0.5, 0}, {1, 0}});
        row.second(pic[2]);
        row.second(pic[3]);
        LRecombinerSetup s = BaseSetup();
        row.setup(s);
        EXPECT_EQ(Strokes(Recombine(pic, s)).size(), row.joined ? 1U : 2U);
    }
}

// The angle and depth in camera space: collinear on the picture but at a right angle in 3-D;
// ends at the two extremes of depth with the full depth weight.
TEST_F(RecombinerTest, CameraSpace) {
    const auto withCamera = [](LPicPoint& p, double x, double y, double z) {
        p.flags |= LPicPoint::kFlagCameraPoint;
        p.cameraPoint = {x, y, z};
    };
    const struct {
        const char* name;
        bool check3dAngle;
        bool use3dDepth;
        double depthWeight;
        double minAngle;
        bool joined;
    } rows[] = {
        {"picture angle", false, false, 0.0, 135.0, true},
        {"camera angle", true, false, 0.0, 135.0, false},
        {"camera angle, no minimum", true, false, 0.0, 0.0, true},
        // Depths 1 apart over a range of 1: (1 - 1) + (1 - 1) d = 0, no better than apart.
        {"depth at full weight", false, true, 1.0, 0.0, false},
        {"depth at half weight", false, true, 0.5, 0.0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LPic pic;
        AddStroke(pic, {{0, 0}, {0.5, 0}});
        AddStroke(pic, {{0.5, 0}, {1, 0}});
        withCamera(pic[0], 0, 0, 0);
        withCamera(pic[1], 0.5, 0, 0);
        withCamera(pic[2], 0.5, 0, 1);
        withCamera(pic[3], 0.5, 0.5, 1);
        LRecombinerSetup s = BaseSetup();
        s.check3dAngle = row.check3dAngle;
        s.use3dDepth = row.use3dDepth;
        s.depthWeight = row.depthWeight;
        s.minAngle = row.minAngle;
        EXPECT_EQ(Strokes(Recombine(pic, s)).size(), row.joined ? 1U : 2U);
    }
}

// With keepStrokes the inner points of the strokes never move and no stroke is split; only free
// first and last ends are joined. Without it every segment is loose, and a stroke is split at an
// inner corner sharper than the minimum angle.
TEST_F(RecombinerTest, KeepStrokes) {
    LPic pic;
    // A hairpin (its inner corner at 0.4, 0 turns back sharply) and a stroke that continues it.
    AddStroke(pic, {{0, 0}, {0.2, 0.001}, {0.4, 0}, {0.2, 0.1}});
    AddStroke(pic, {{0.2, 0.103}, {0.2, 0.4}});
    const LPic input(pic);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        LRecombinerSetup s = BaseSetup();
        s.keepStrokes = keep;
        s.minAngle = 90.0;
        const LPic out = Recombine(input, s);
        const StrokeList strokes = Strokes(out);
        if (keep) {
            ASSERT_EQ(strokes.size(), 1U);
            EXPECT_EQ(strokes[0],
                      (std::vector<XY>{{0, 0}, {0.2, 0.001}, {0.4, 0}, {0.2, 0.1015}, {0.2, 0.4}}));
        } else {
            // Split at the hairpin; the bend at 0.2, 0.001 is gentle and stays.
            EXPECT_EQ(strokes, (StrokeList{{{0, 0}, {0.2, 0.001}, {0.4, 0}},
                                           {{0.4, 0}, {0.2, 0.1015}, {0.2, 0.4}}}));
        }
    }
}

// Spokes from one centre: with 8 ends at the centre every combination is searched, with 10 the
// pairs are chosen greedily; either way the opposite spokes (straight through) are joined.
TEST_F(RecombinerTest, SpokesThroughCentre) {
    for (const int32_t spokes : {4, 8, 10, 12}) {
        SCOPED_TRACE(spokes);
        LPic pic;
        for (int32_t k = 0; k < spokes; ++k) {
            const double a = kTurn * k / spokes;
            AddStroke(pic, {{0, 0}, {0.5 * std::cos(a), 0.5 * std::sin(a)}});
        }
        int32_t joins = 0;
        const LPic out = Recombine(pic, BaseSetup(), &joins);
        EXPECT_EQ(joins, spokes / 2);
        const StrokeList strokes = Strokes(out);
        ASSERT_EQ(strokes.size(), static_cast<std::size_t>(spokes / 2));
        for (const auto& stroke : strokes) {
            ASSERT_EQ(stroke.size(), 3U);
            EXPECT_NEAR(stroke[0].first, -stroke[2].first, 1e-12);
            EXPECT_NEAR(stroke[0].second, -stroke[2].second, 1e-12);
        }
    }
}

// The abort flag stops Run before its first cluster; no end is decided.
TEST_F(RecombinerTest, Abort) {
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.5, 0}});
    AddStroke(pic, {{0.5, 0}, {1, 0}});
    XRef<LRecombiner> block;
    LRecombiner* r = AllocRecombiner(block, m_ctx);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->Setup(pic, BaseSetup()));
    m_ctx.SetAbort();
    EXPECT_EQ(r->Run(), 0);
    for (const LRecombiner::End& end : r->GetEnds()) {
        EXPECT_EQ(end.link, LRecombiner::kFree);
    }
}

// Empty pictures and pictures of one point have no ends and an empty result with the input's
// header; blank points between blank moves take no part.
TEST_F(RecombinerTest, NoSegments) {
    LPic one = MakePicture({Pt(0.1, 0.1, 0)});
    one.SetPointEstimate(7);
    const LPic out = Recombine(one, BaseSetup());
    EXPECT_EQ(out.GetCount(), 0);
    EXPECT_EQ(out.GetPointEstimate(), 7);
    LPic pic;
    AddStroke(pic, {{0, 0}, {0.5, 0}});
    ASSERT_TRUE(pic.Append(Pt(0.7, 0.7, 0, Rgb(255, 255, 255), true)));
    EXPECT_EQ(Strokes(Recombine(pic, BaseSetup())), (StrokeList{{{0, 0}, {0.5, 0}}}));
}

// The pass table's entry runs the run of its mode with the context's parameters and replaces the
// picture; a heap short at any allocation leaves the picture whole (unchanged, with "Out of
// memory!", and the conversion abandoned only when the recombiner itself cannot be made).
TEST_F(RecombinerTest, PassTableEntry) {
    LPic input;
    AddStroke(input, {{0, 0}, {0.5, 0}});
    AddStroke(input, {{0.5, 0.002}, {1, 0.002}});
    m_ctx.o_recombine_epsilon = 0.001;
    m_ctx.o_recombine2_epsilon = 0.0031;
    {
        SCOPED_TRACE("run 2: the gap is beyond its distance");
        LPic pic(input);
        EXPECT_EQ(RunBuiltPass(LCvtPass::Recombine, pic, m_ctx, {.mode = kRecombineFirst}), 0);
        EXPECT_EQ(Strokes(pic).size(), 2U);
    }
    SCOPED_TRACE("run 3");
    LPic joined(input);
    EXPECT_EQ(RunBuiltPass(LCvtPass::Recombine, joined, m_ctx, {.mode = kRecombineSecond}), 1);
    EXPECT_EQ(Strokes(joined), (StrokeList{{{0, 0}, {0.5, 0.001}, {1, 0.002}}}));
    EXPECT_FALSE(m_ctx.GetError().IsError());

    bool fellBack = false;
    for (int32_t index = 0;; ++index) {
        SCOPED_TRACE(index);
        LCvtCtx ctx(m_ctx);
        LPic pic(input);
        bool abandon = false;
        ScopedAllocationFailure failure(index);
        static_cast<void>(
            RunBuiltPass(LCvtPass::Recombine, pic, ctx, {.mode = kRecombineSecond}, &abandon));
        if (!failure.Failed()) {
            EXPECT_TRUE(SamePoints(pic, joined));
            break;
        }
        EXPECT_TRUE(ctx.GetError().IsError());
        EXPECT_TRUE(SamePoints(pic, input));
        fellBack = fellBack || !abandon;
    }
    EXPECT_TRUE(fellBack);
}

} // namespace
