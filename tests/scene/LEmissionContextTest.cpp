#include "scene/LEmissionContext.h"

#include "conversion/picture/PicDump.h"
#include "faces/LFaceLaserParams.h"
#include "scene/EdgeFlags.h"
#include "scene/LLineExtractor.h"
#include "tests/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using scene_fixtures::AddScreenTriangle;
using scene_fixtures::V;

// A front-facing boundary edge, visible, with both end bits: wanted by the default set.
constexpr uint32_t kBoundary = kEdgeBase | kEdgeFrontFacing | kEdgeBoundary;
// A front face next to a back face: fold, silhouette and local silhouette.
constexpr uint32_t kFoldEdge = kEdgeBase | kEdgeFrontFacing | kEdgeFoldKinds;
constexpr int32_t kVisibleFront = LFaceLaserParams::kFrontfacing | LFaceLaserParams::kVisible;
constexpr int32_t kBothVisibilities = kVisibleFront | LFaceLaserParams::kHidden;

// Lines emitted on a frame of 800 x 600 whose screen is camera space (orthographic, scale 1,
// centre 0): screen (x, y, depth) is camera (x, y, -depth); smaller depth is nearer.
class EmissionTest : public testing::Test {
protected:
    void SetUp() override {
        scene_fixtures::SetOrthoIdentity(x);
        x.frameWidth = 800;
        x.frameHeight = 600;
        x.geometry.Clear();
    }

    /// A fresh frame: no clip triangles, no tree, an empty picture.
    void Reset() {
        SetUp();
        static_cast<void>(picture.SetSize(0, LPic::kDefaultGrowStep));
        treeBuilt = false;
    }

    /// Adds a hiding front triangle of node 1 with the base x0..x1 at y -50 and its apex at y 50,
    /// at `depth`: at y 0 it covers the middle half of the base.
    void Occluder(double x0, double x1, double depth, int32_t face = 100, bool hides = true) {
        AddScreenTriangle(x.geometry,
                          {V(x0, -50, depth), V(x1, -50, depth), V(0.5 * (x0 + x1), 50, depth)}, 1,
                          face, hides);
    }

    /// Emits a line of node 1 (face 0, neighbour 1) with one set for P, Ps and Pe.
    void Emit(uint32_t flags, int32_t kinds, const V& a, const V& b,
              const int32_t* skip = nullptr) {
        if (!treeBuilt) {
            static_cast<void>(x.geometry.BuildTriangleTree());
            treeBuilt = true;
        }
        p.edgeKinds = kinds;
        EmitEdgeSegment(context, p, p, p, 1, 0, 1, skip, flags, static_cast<uint32_t>(kinds), a, b);
    }

    LLineExtractor x;
    LPic picture;
    LEmissionContext context{x, &picture, x.geometry.visits};
    LFaceLaserParams p;
    bool treeBuilt = false;
};

TEST_F(EmissionTest, LineWithoutOccludersGivesTwoPoints) {
    Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, V(100, 150, 1), V(300, 250, 2));
    // x = (px - 400) x 2 / 800, y = (py - 300) x 2 / 800; the camera point is (x, y, -depth);
    // flags 0x1 with minimum 0 and maximum 15; attributes: soft blank 0x2, other kinds 0x80.
    EXPECT_EQ(DumpPicture(picture),
              "# index x y z | r g b palette | repeat blank second | group pass reserved flags"
              " | camera x y z | attributes soft-off soft-on | link1 link2 link3 | scratch1 "
              "scratch2\n"
              "0 -0.750000 -0.375000 0.000000 | 255 255 255 0 | 0 0 0 | 1 0 0 0x00000f01 | "
              "100.000000 150.000000 -1.000000 | 0x00000082 0 0 | 0 0 -1 | 0.000000 0.000000\n"
              "1 -0.250000 -0.125000 0.000000 | 255 255 255 0 | 0 1 0 | 1 0 0 0x00000f01 | "
              "300.000000 250.000000 -2.000000 | 0x00000082 0 0 | 0 0 -1 | 0.000000 0.000000\n");
}

TEST_F(EmissionTest, HidingTriangleSplitsTheLineInLineOrder) {
    struct Case {
        const char* name;
        int32_t kinds;
        std::vector<double> xs; // pixel x of the points, in picture order
    };
    const Case cases[] = {
        {"visible lines: two pieces around the occluder",
         kVisibleFront | LFaceLaserParams::kBoundary,
         {100, 190, 210, 300}},
        {"visible and hidden lines: no walk, the line whole",
         kBothVisibilities | LFaceLaserParams::kBoundary,
         {100, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Occluder(180, 220, 0.5);
        Emit(kBoundary, c.kinds, V(100, 0, 1), V(300, 0, 1));
        ASSERT_EQ(picture.GetCount(), static_cast<int32_t>(c.xs.size()));
        for (int32_t i = 0; i < picture.GetCount(); ++i) {
            EXPECT_NEAR(400.0 + picture[i].x * 400.0, c.xs[static_cast<size_t>(i)], 1e-6) << i;
            EXPECT_EQ(picture[i].blank, i % 2 == 1) << i;
        }
    }
}

TEST_F(EmissionTest, SilhouetteClassification) {
    // A front triangle of the line's own node behind the whole line: on its own it takes the
    // silhouette bit away; listed as a local face it takes the local silhouette too.
    static const int32_t local[] = {100, -1};
    struct Case {
        const char* name;
        bool ownTriangle;
        const int32_t* skip;
        int32_t kinds;
        bool drawn;
        uint32_t edgeClass;
    };
    constexpr int32_t kFold = LFaceLaserParams::kFold;
    constexpr int32_t kSil = LFaceLaserParams::kSilhouette;
    constexpr int32_t kLocal = LFaceLaserParams::kLocalSilhouette;
    const Case cases[] = {
        {"true silhouette, fold only wanted", false, nullptr, kVisibleFront | kFold, false, 0},
        {"true silhouette, silhouette wanted", false, nullptr, kVisibleFront | kSil, true,
         LPicPoint::kAttrEdgeFoldOrSilhouette},
        {"only fold survives, silhouette wanted", true, local, kVisibleFront | kSil, false, 0},
        {"only fold survives, fold wanted", true, local, kVisibleFront | kFold, true,
         LPicPoint::kAttrEdgeFoldOrSilhouette},
        {"local silhouette survives, fold wanted", true, nullptr, kVisibleFront | kFold, false, 0},
        {"local silhouette survives, local wanted", true, nullptr, kVisibleFront | kLocal, true,
         LPicPoint::kAttrEdgeFoldOrSilhouette},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.ownTriangle) {
            // Covers x -100..500 at y 0, behind the line.
            AddScreenTriangle(x.geometry, {V(-200, -100, 5), V(600, -100, 5), V(200, 300, 5)}, 1,
                              100, false);
        }
        Emit(kFoldEdge, c.kinds, V(100, 0, 1), V(300, 0, 1), c.skip);
        ASSERT_EQ(picture.GetCount(), c.drawn ? 2 : 0);
        if (c.drawn) {
            EXPECT_EQ(picture[0].attributes & LPicPoint::kAttrEdgeClassMask, c.edgeClass);
        }
    }
}

TEST_F(EmissionTest, PictureUnitsOfAn800By600Frame) {
    struct Case {
        V pixel;
        double x;
        double y;
    };
    const Case cases[] = {
        {V(400, 300, 1), 0.0, 0.0},    {V(800, 300, 1), 1.0, 0.0},  {V(400, 0, 1), 0.0, -0.75},
        {V(0, 600, 1), -1.0, 0.75},    {V(1000, 300, 1), 1.0, 0.0}, {V(-500, 900, 1), -1.0, 1.0},
        {V(400, -2000, 1), 0.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.pixel.x << ", " << c.pixel.y);
        static_cast<void>(picture.SetSize(0, LPic::kDefaultGrowStep));
        Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, c.pixel,
             V(c.pixel.x + 10, c.pixel.y + 10, 1));
        ASSERT_EQ(picture.GetCount(), 2);
        EXPECT_DOUBLE_EQ(picture[0].x, c.x);
        EXPECT_DOUBLE_EQ(picture[0].y, c.y);
    }
}

TEST_F(EmissionTest, PreservedDepth) {
    struct Case {
        const char* name;
        bool perspective;
        bool preserve;
        bool autoCentre;
        double offset;
        double scale;
        double z;
    };
    const Case cases[] = {
        {"off", true, false, false, 0.0, 1.0, 0.0},
        {"perspective, 10 units, clamped", true, true, false, 0.0, 1.0, 1.0},
        {"perspective, offset -9.5", true, true, false, -9.5, 1.0, 0.5},
        {"perspective, scale 0.05", true, true, false, 0.0, 0.05, 0.5},
        {"perspective, automatic centre keeps the distance", true, true, true, -9.5, 1.0, 10.0},
        {"orthographic: depth in picture units", false, true, false, 0.0, 1.0, 10.0 * 2 / 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<void>(picture.SetSize(0, LPic::kDefaultGrowStep));
        x.perspective = c.perspective;
        x.cvtPars.o_preserve_z = c.preserve;
        x.cvtPars.o_preserve_z_auto_center = c.autoCentre;
        x.cvtPars.o_preserve_z_auto_scale_down = false;
        x.cvtPars.o_preserve_z_offset = c.offset;
        x.cvtPars.o_preserve_z_scale = c.scale;
        // 10 units in front of the camera: depth 1/z = -0.1 in perspective, -z = 10 otherwise.
        const double depth = c.perspective ? 1.0 / -10.0 : 10.0;
        Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, V(100, 0, depth),
             V(300, 0, depth));
        ASSERT_EQ(picture.GetCount(), 2);
        EXPECT_NEAR(picture[0].z, c.z, 1e-12);
        EXPECT_NEAR(picture[1].z, c.z, 1e-12);
    }
}

TEST_F(EmissionTest, GradientFollowsThePieceRange) {
    // Red to blue over x 0..100; the occluders' upright edges at x 25 and 50 leave t 0.25..0.5.
    AddScreenTriangle(x.geometry, {V(-100, -100, 0.5), V(25, -100, 0.5), V(25, 100, 0.5)}, 1, 100);
    AddScreenTriangle(x.geometry, {V(50, -100, 0.5), V(200, -100, 0.5), V(50, 100, 0.5)}, 1, 101);
    LZdvXColor red;
    red.SetRGB(255, 0, 0);
    LZdvXColor blue;
    blue.SetRGB(0, 0, 255);
    context.SetLineColorRange(red, blue);
    Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, V(0, 0, 1), V(100, 0, 1));
    ASSERT_EQ(picture.GetCount(), 2);
    // 75 % red at t 0.25 (191.25, 63.75 rounded), half and half at t 0.5.
    EXPECT_EQ(picture[0].color.r, 191);
    EXPECT_EQ(picture[0].color.b, 64);
    EXPECT_EQ(picture[1].color.r, 128);
    EXPECT_EQ(picture[1].color.b, 128);
    EXPECT_NEAR(picture[0].x * 400 + 400, 25, 1e-6);
}

TEST_F(EmissionTest, AnchoredEndsTakeTheirVertexLimitsAndCornerRepeats) {
    LFaceLaserParams edge;
    edge.minRepeat = 1;
    edge.maxRepeat = 14;
    edge.creaseRepeat = 6;
    LFaceLaserParams start;
    start.minRepeat = 2;
    start.maxRepeat = 9;
    LFaceLaserParams end;
    end.minRepeat = 3;
    end.maxRepeat = 8;
    struct Case {
        const char* name;
        bool hiddenStart;
        double length;
        uint32_t corners;
        int32_t firstMin, firstMax, firstRepeat;
        int32_t lastMin, lastMax, lastRepeat;
    };
    const Case cases[] = {
        {"both ends anchored, both corners", false, 200, kEdgeCornerBits, 2, 9, 6, 3, 8, 6},
        {"no corner bits: limits only", false, 200, 0, 2, 9, 0, 3, 8, 0},
        {"end corner only", false, 200, kEdgeEndCorner, 2, 9, 0, 3, 8, 6},
        {"hidden start keeps the line's limits", true, 200, kEdgeCornerBits, 1, 14, 0, 3, 8, 6},
        {"a run shorter than the crease minimum gets no repeat", false, 0.05, kEdgeCornerBits, 2, 9,
         0, 3, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.hiddenStart) {
            Occluder(40, 200, 0.5); // hides x 80..160 of the line from 100
        }
        static_cast<void>(x.geometry.BuildTriangleTree());
        edge.edgeKinds = kVisibleFront | LFaceLaserParams::kBoundary;
        EmitEdgeSegment(context, edge, start, end, 1, 0, -1, nullptr, kBoundary | c.corners,
                        static_cast<uint32_t>(edge.edgeKinds), V(100, 0, 1),
                        V(100 + c.length, 0, 1));
        ASSERT_EQ(picture.GetCount(), 2);
        const LPicPoint& first = picture[0];
        const LPicPoint& last = picture[1];
        EXPECT_EQ(first.MinRepeat(), c.firstMin);
        EXPECT_EQ(first.MaxRepeat(), c.firstMax);
        EXPECT_EQ(first.repeat, c.firstRepeat);
        EXPECT_EQ(last.MinRepeat(), c.lastMin);
        EXPECT_EQ(last.MaxRepeat(), c.lastMax);
        EXPECT_EQ(last.repeat, c.lastRepeat);
    }
}

TEST_F(EmissionTest, WithoutPictureNothingIsAppended) {
    LEmissionContext blind(x, nullptr, x.geometry.visits);
    static_cast<void>(x.geometry.BuildTriangleTree());
    p.edgeKinds = kVisibleFront | LFaceLaserParams::kBoundary;
    EmitEdgeSegment(blind, p, p, p, 1, 0, -1, nullptr, kBoundary | kEdgeCornerBits,
                    static_cast<uint32_t>(p.edgeKinds), V(0, 0, 1), V(100, 0, 1));
    EXPECT_EQ(blind.linesEmitted, 1);
}

TEST_F(EmissionTest, LinesWithoutFiniteEndsDrawNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const V ends[] = {V(inf, 0, 1), V(0, std::nan(""), 1), V(0, 0, -inf)};
    for (const V& end : ends) {
        Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, V(0, 0, 1), end);
        Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, end, V(0, 0, 1));
    }
    EXPECT_EQ(picture.GetCount(), 0);
}

// --- Split lines: the explicit stack gives the recursion's picture ---

/// The cutting as a recursion, one call per split piece: the reference the explicit stack of
/// pending pieces must match point for point.
void ReferenceClip(LEmissionContext& c, const LFaceLaserParams& p,
                   const LTriHalfSpaceLineItor* state, int32_t node, int32_t face,
                   int32_t neighbour, const int32_t* skip, uint32_t f, uint32_t kinds, V a, V b,
                   double t0, double t1) {
    const bool walk = (f & (kEdgeSilhouette | kEdgeLocalSilhouette)) != 0 ||
                      !((kinds & kEdgeVisible) != 0 && (kinds & kEdgeHidden) != 0);
    if (walk) {
        LTriHalfSpaceLineItor it;
        const LClipTriangle* t = nullptr;
        if (state != nullptr) {
            it = *state;
            t = it.Next();
        } else {
            t = it.Start(c.extractor.geometry, 1, a, b);
        }
        uint32_t pf[LClipTriangle::ClipPieceCount];
        double ps[LClipTriangle::ClipPieceCount];
        double pe[LClipTriangle::ClipPieceCount];
        for (; t != nullptr; t = it.Next()) {
            const bool own = (f & (kEdgeSilhouette | kEdgeLocalSilhouette)) != 0 &&
                             t->owner == node && !t->backFacing;
            if (!t->hides && !own) {
                continue;
            }
            const int n = t->ClipSegment(c.extractor, node, face, neighbour, skip, f, kinds, a, b,
                                         pf, ps, pe);
            if (n <= 0) {
                return;
            }
            const auto piece = [&](int k, V& pa, V& pb, double& pt0, double& pt1) {
                pa = a + (b - a) * ps[k];
                pb = a + (b - a) * pe[k];
                pt0 = t0 + (t1 - t0) * ps[k];
                pt1 = t0 + (t1 - t0) * pe[k];
            };
            for (int k = 0; k + 1 < n; ++k) {
                V pa;
                V pb;
                double pt0 = 0;
                double pt1 = 0;
                piece(k, pa, pb, pt0, pt1);
                LTriHalfSpaceLineItor copy = it;
                copy.start = pa;
                copy.end = pb;
                ReferenceClip(c, p, &copy, node, face, neighbour, skip, pf[k], kinds, pa, pb, pt0,
                              pt1);
            }
            V la;
            V lb;
            double lt0 = 0;
            double lt1 = 0;
            piece(n - 1, la, lb, lt0, lt1);
            f = pf[n - 1];
            if (n > 1 || ps[0] > 0.0 || pe[0] < 1.0) {
                a = la;
                b = lb;
                t0 = lt0;
                t1 = lt1;
            }
            it.start = a;
            it.end = b;
        }
    }
    AppendLinePiece(c, p, node, f, kinds, a, b, t0, t1);
}

TEST_F(EmissionTest, SplitLinesMatchTheRecursionOnRandomScenes) {
    std::mt19937 rng(51);
    std::uniform_real_distribution<double> where(0.0, 1000.0);
    std::uniform_real_distribution<double> depth(0.5, 3.0);
    std::uniform_int_distribution<int> coin(0, 3);
    // Every third triangle counts as a local face of the lines, so pieces lose both
    // silhouette bits and go on as plain lines.
    std::vector<int32_t> local;
    for (int32_t face = 0; face < 150; face += 3) {
        local.push_back(face);
    }
    local.push_back(-1);
    const uint32_t flagsChoice[] = {kBoundary, kFoldEdge, kFoldEdge & ~kEdgeFold,
                                    kEdgeBase | kEdgeFrontFacing | kEdgeLocalSilhouette};
    const int32_t kindsChoice[] = {kVisibleFront | 0x3F, kBothVisibilities | 0x3F,
                                   kVisibleFront | LFaceLaserParams::kSilhouette,
                                   kBothVisibilities | LFaceLaserParams::kFold};
    for (int scene = 0; scene < 20; ++scene) {
        SCOPED_TRACE(testing::Message() << "scene " << scene);
        SetUp();
        for (int i = 0; i < 150; ++i) {
            const LTrianglePoints tri = scene_fixtures::RandomTriangle(rng, 1000.0, 120.0);
            const LTrianglePoints placed = {V(tri[0].x, tri[0].y, depth(rng)),
                                            V(tri[1].x, tri[1].y, depth(rng)),
                                            V(tri[2].x, tri[2].y, depth(rng))};
            // Node 1 (the lines' own) or 2; hiding or not; front or back.
            AddScreenTriangle(x.geometry, placed, coin(rng) == 0 ? 1 : 2, i, coin(rng) != 0,
                              coin(rng) == 0);
        }
        static_cast<void>(x.geometry.BuildTriangleTree());
        LPic expected;
        LEmissionContext reference(x, &expected, x.geometry.visits);
        static_cast<void>(picture.SetSize(0, LPic::kDefaultGrowStep));
        for (int line = 0; line < 40; ++line) {
            const V a(where(rng), where(rng), depth(rng));
            const V b(where(rng), where(rng), depth(rng));
            const uint32_t flags = flagsChoice[coin(rng)];
            p.edgeKinds = kindsChoice[coin(rng)];
            const int32_t* skip = coin(rng) != 0 ? local.data() : nullptr;
            ClipEdgeToPicture(context, p, 1, 0, 1, skip, flags, static_cast<uint32_t>(p.edgeKinds),
                              a, b, 0.0, 1.0);
            ReferenceClip(reference, p, nullptr, 1, 0, 1, skip, flags,
                          static_cast<uint32_t>(p.edgeKinds), a, b, 0.0, 1.0);
        }
        EXPECT_GT(expected.GetCount(), 0);
        EXPECT_EQ(DumpPicture(picture), DumpPicture(expected));
    }
}

TEST_F(EmissionTest, LineBehindTwentyThousandSlivers) {
    // Each sliver hides x in [2i + 1, 2i + 1.5] of a line from 0 to 40000 at depth 2: the line
    // falls into 20001 visible pieces. One call per split would nest twenty thousand deep.
    constexpr int kSlivers = 20000;
    x.frameWidth = 50000;
    // Every gap is a quarter pixel of a line 40000 long: finer than the default tolerance.
    x.cvtPars.o_max_epsilon_tri_clip_t = 1e-9;
    for (int i = 0; i < kSlivers; ++i) {
        const double left = 2.0 * i + 1.0;
        AddScreenTriangle(x.geometry, {V(left, -1, 1), V(left + 0.5, -1, 1), V(left + 0.25, 1, 1)},
                          2, i, true);
    }
    Emit(kBoundary, kVisibleFront | LFaceLaserParams::kBoundary, V(0, 0, 2), V(40000, 0, 2));
    ASSERT_EQ(picture.GetCount(), 2 * (kSlivers + 1));
    // In line order, each piece between two slivers (the sliver is 0.5 wide at y = -1 and
    // narrows to a point at y = 1, so at y = 0 it spans a quarter from each side).
    for (int i = 0; i <= kSlivers; ++i) {
        const double expectedStart = i == 0 ? 0.0 : 2.0 * (i - 1) + 1.0 + 0.375;
        const double expectedEnd = i == kSlivers ? 40000.0 : 2.0 * i + 1.0 + 0.125;
        EXPECT_NEAR(25000.0 + picture[2 * i].x * 25000.0, expectedStart, 1e-6) << i;
        EXPECT_NEAR(25000.0 + picture[2 * i + 1].x * 25000.0, expectedEnd, 1e-6) << i;
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace
