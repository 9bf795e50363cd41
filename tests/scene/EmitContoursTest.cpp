#include "scene/EmitContours.h"

#include "scene/ExtractLaserFrame.h"
#include "scene/LLineExtractor.h"
#include "tests/fuzz/ExtractionScript.h"
#include "tests/scene/ExtractionFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using extraction_fixtures::Draw;
using extraction_fixtures::MakeMesh;
using extraction_fixtures::OrthoRequest;
using extraction_fixtures::PerFaceStore;
using extraction_fixtures::SetMeshStore;
using extraction_fixtures::SetObjectParams;
using extraction_fixtures::Stroke;
using extraction_fixtures::StrokesOf;

// A front-facing quad from camera (0, 0) to (100, 100) (screen 200..300) over the diagonal
// 0-2, whose map channel 1 holds U = x / 100 x `uScale` + `uOffset`; vertex colours (channel
// 0) black along y = 0 and white along y = 100. `back` turns both faces away.
Mesh ContourQuad(float uScale = 1.0f, float uOffset = 0.0f, bool back = false) {
    Mesh mesh = back ? MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(100, 100, -1),
                                 Point3(0, 100, -1)},
                                {{0, 2, 1}, {0, 3, 2}})
                     : MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(100, 100, -1),
                                 Point3(0, 100, -1)},
                                {{0, 1, 2}, {0, 2, 3}});
    for (const int channel : {0, 1}) {
        mesh.setMapSupport(channel);
        mesh.setNumMapVerts(channel, 4);
        for (int f = 0; f < 2; ++f) {
            const Face& face = mesh.getFace(f);
            mesh.mapFaces(channel)[f].setTVerts(face.v[0], face.v[1], face.v[2]);
        }
    }
    const float u[4] = {0, 1, 1, 0};
    const float grey[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        mesh.mapVerts(1)[i] = Point3(u[i] * uScale + uOffset, 0, 0);
        mesh.mapVerts(0)[i] = Point3(grey[i], grey[i], grey[i]);
    }
    return mesh;
}

LFaceLaserParams ContourSet(double minAt, double maxAt, int32_t steps, double shift = 0.0,
                            bool infinite = false) {
    LFaceLaserParams p;
    p.edgeKinds =
        LFaceLaserParams::kFrontfacing | LFaceLaserParams::kVisible | LFaceLaserParams::kContour;
    p.contour.axis = 0;
    p.contour.channel = 1;
    p.contour.minAt = minAt;
    p.contour.maxAt = maxAt;
    p.contour.steps = steps;
    p.contour.shift = shift;
    p.contour.infinite = infinite;
    p.color.source = kColorCustom;
    return p;
}

/// The screen x of the strokes that run parallel to y (contours of U), sorted, one per stroke.
std::vector<double> VerticalXs(const std::vector<Stroke>& strokes) {
    std::vector<double> xs;
    for (const Stroke& s : strokes) {
        if (std::fabs(s.x1 - s.x0) < 1e-3) {
            xs.push_back(s.x0);
        }
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

TEST(EmitContoursTest, LevelsOfTheSeriesOnAQuad) {
    constexpr int32_t kBackOnly =
        LFaceLaserParams::kBackfacing | LFaceLaserParams::kVisible | LFaceLaserParams::kContour;
    struct Case {
        const char* name;
        LFaceLaserParams params;
        Mesh mesh;
        int strokes;
        std::vector<double> xs; // screen x of every stroke, sorted; empty: not checked
    };
    LFaceLaserParams backOnly = ContourSet(0, 1, 8);
    backOnly.edgeKinds = kBackOnly;
    LFaceLaserParams objectX = ContourSet(0, 50, 2);
    objectX.contour.axis = 3;
    LFaceLaserParams worldX = objectX;
    worldX.contour.axis = 6;
    const std::vector<double> eighths = {212.5, 212.5, 225, 225, 237.5, 237.5, 250, 250,
                                         262.5, 262.5, 275, 275, 287.5, 287.5, 300};
    const Case cases[] = {
        // Levels 1/8..7/8 cross both triangles, level 1 runs along the border x = 100 in the
        // triangle whose two highest corners lie on it, level 0 is a point in both.
        {"steps 8, shift 0", ContourSet(0, 1, 8), ContourQuad(), 15, eighths},
        // Levels at 1/16 + k/8; level 8 lies beyond the face.
        {"shift 0.5", ContourSet(0, 1, 8, 0.5), ContourQuad(), 16, {}},
        {"finite 0.25..0.75", ContourSet(0.25, 0.75, 2), ContourQuad(), 6, {}},
        // Below minAt and above maxAt: U = 0 (points) and U = 1 (the border).
        {"infinite 0.25..0.75", ContourSet(0.25, 0.75, 2, 0.0, true), ContourQuad(), 7, {}},
        // The step floor: 0.0001 in U is 0.01 pixels; levels 1..99 of each face.
        {"minAt = maxAt, capped per face", ContourSet(0, 0, 1000), ContourQuad(), 198, {}},
        {"minAt = maxAt, infinite", ContourSet(0, 0, 1, 0.0, true), ContourQuad(), 198, {}},
        // The same series counted from the other end.
        {"negative step", ContourSet(1, 0, 8), ContourQuad(), 15, eighths},
        {"front-facing set on back faces", ContourSet(0, 1, 8), ContourQuad(1, 0, true), 0, {}},
        {"backfacing only on back faces", backOnly, ContourQuad(1, 0, true), 15, {}},
        {"backfacing only on front faces", backOnly, ContourQuad(), 0, {}},
        // Far beyond the series: no level of a finite set; 100 levels (the lowest a point) of
        // an infinite one, all at x = 0.
        {"U of 1e9, finite", ContourSet(0, 0, 8), ContourQuad(1e9f, 1e9f), 0, {}},
        {"U of 1e9, infinite", ContourSet(0, 0, 8, 0.0, true), ContourQuad(1e9f, 1e9f), 99, {}},
        {"no steps", ContourSet(0, 1, 0), ContourQuad(), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene scene;
        SetObjectParams(scene.AddMesh(c.mesh), c.params);
        LPic picture;
        const std::vector<Stroke> strokes = Draw(scene, picture);
        EXPECT_EQ(static_cast<int>(strokes.size()), c.strokes);
        if (!c.xs.empty()) {
            const std::vector<double> xs = VerticalXs(strokes);
            ASSERT_EQ(xs.size(), c.xs.size());
            for (size_t i = 0; i < xs.size(); ++i) {
                EXPECT_NEAR(xs[i], c.xs[i], 1e-6) << i;
            }
        }
    }

    // Object and world axes under a transform that doubles x: object x 25 and 50 (the border)
    // land on world x 50 and 100; world x 25 and 50 cross both faces.
    const Mesh half =
        MakeMesh({Point3(0, 0, -1), Point3(50, 0, -1), Point3(50, 100, -1), Point3(0, 100, -1)},
                 {{0, 1, 2}, {0, 2, 3}});
    const Matrix3 stretch = shade_fixtures::Placement(Point3(0, 0, 0), 0.0f, Point3(2, 1, 1));
    struct Axis {
        const char* name;
        LFaceLaserParams params;
        std::vector<double> xs;
    };
    const Axis axes[] = {
        {"object x", objectX, {250, 250, 300}},
        {"world x", worldX, {225, 225, 250, 250}},
    };
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.name);
        shade_fixtures::Scene scene;
        SetObjectParams(scene.AddMesh(half, stretch), a.params);
        LPic picture;
        const std::vector<double> xs = VerticalXs(Draw(scene, picture));
        ASSERT_EQ(xs.size(), a.xs.size());
        for (size_t i = 0; i < xs.size(); ++i) {
            EXPECT_NEAR(xs[i], a.xs[i], 1e-6) << i;
        }
    }
}

TEST(EmitContoursTest, APerFaceLayerDrawsOnTheFacesThatNameTheSet) {
    // Set 0 draws no contours; face 0 names a contour set of its own.
    LFaceLaserParams plain;
    plain.edgeKinds = LFaceLaserParams::kFrontfacing | LFaceLaserParams::kVisible;
    const XRef<LFaceParamStore> store =
        PerFaceStore(2, plain, {{0, kPartFace, ContourSet(0, 1, 8)}});
    shade_fixtures::Scene scene;
    SetMeshStore(scene.AddMesh(ContourQuad()), *store);
    LPic picture;
    // Face 0 (corners (0,0), (100,0), (100,100)): levels 1/8..7/8 and the border.
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_EQ(strokes.size(), 8u);
    for (const Stroke& s : strokes) {
        // Below the diagonal: y up to x.
        EXPECT_LE(std::min(s.y0, s.y1) - 200, std::max(s.x0, s.x1) - 200 + 1e-6);
        EXPECT_NEAR(std::min(s.y0, s.y1), 200, 1e-6);
    }
}

TEST(EmitContoursTest, VertexColoursRunAlongEachSegment) {
    // Level 0.5 (level 1.5 lies beyond the face) in face 1 runs from the diagonal at (50, 50) to
    // (50, 100): grey to white. Face 0's runs from (50, 0) to (50, 50): black to grey.
    LFaceLaserParams set = ContourSet(0.5, 1.5, 1);
    set.color.useVertexColor = true;
    shade_fixtures::Scene scene;
    SetObjectParams(scene.AddMesh(ContourQuad()), set);
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_EQ(strokes.size(), 2u);
    for (const Stroke& s : strokes) {
        const auto expected = [](double y) {
            return static_cast<int>(std::lround((y - 200) * 2.55));
        };
        EXPECT_NEAR(s.start->color.r, expected(s.y0), 1);
        EXPECT_NEAR(s.end->color.r, expected(s.y1), 1);
        EXPECT_NE(s.start->color.r, s.end->color.r);
    }
}

TEST(EmitContoursTest, LevelRangeIsClampedBeforeItBecomesAnInteger) {
    struct Case {
        const char* name;
        double a, c;
        int32_t steps;
        bool infinite;
        bool any;
        double first;
        int32_t count;
    };
    const Case cases[] = {
        {"inside the series", 0.5, 3.5, 8, false, true, 1, 3},
        {"clamped to 0..steps", -3.0, 12.0, 8, false, true, 0, 9},
        {"exchanged ends", 3.5, 0.5, 8, false, true, 1, 3},
        {"far beyond a finite series", 1e13, 2e13, 8, false, false, 0, 0},
        {"far beyond 32 bits, infinite: 100 levels", 1e13 + 0.5, 2e13, 8, true, true, 1e13 + 1,
         100},
        {"far below, infinite", -2e13, -1e13, 8, true, true, -2e13, 100},
        {"not finite", INFINITY, 1.0, 8, true, false, 0, 0},
        {"not a number", NAN, 1.0, 8, true, false, 0, 0},
        {"no level between", 0.25, 0.75, 8, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double first = -7;
        int32_t count = -7;
        ASSERT_EQ(ContourLevelRange(c.a, c.c, c.steps, c.infinite, first, count), c.any);
        if (c.any) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(count, c.count);
        } else {
            EXPECT_EQ(first, -7);
            EXPECT_EQ(count, -7);
        }
    }
}

// The fuzz target's seeds carry contour step counts as the count less one, which the target
// reads back adding one: a seed written with 8 steps must drive contours of 8 steps.
TEST(EmitContoursTest, FuzzSeedsKeepTheirContourSteps) {
    // The parameter set's bytes before the step count: edge kinds (4), local silhouette,
    // switches, priority, crease repeat, crease extra, repeats (2), overlap groups, noise
    // filter, colour source, vertex colours, custom colour (3), axis, channel.
    constexpr size_t kStepsAt = 20;
    struct Case {
        int32_t steps;
        int32_t read;
    };
    const Case cases[] = {{1, 1}, {8, 8}, {255, 255}, {256, 256}, {300, 256}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps");
        LFaceLaserParams p;
        p.contour.steps = c.steps;
        fuzz::ExtractionWriter writer;
        writer.Params(p);
        ASSERT_GT(writer.bytes.size(), kStepsAt);
        EXPECT_EQ(fuzz::ContourStepsOfByte(writer.bytes[kStepsAt]), c.read);
    }
}

} // namespace
