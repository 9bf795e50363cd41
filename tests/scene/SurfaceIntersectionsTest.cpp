#include "scene/SurfaceIntersections.h"

#include "scene/ExtractLaserFrame.h"
#include "scene/LLineExtractor.h"
#include "tests/scene/ExtractionFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using extraction_fixtures::Draw;
using extraction_fixtures::MakeMesh;
using extraction_fixtures::OrthoRequest;
using extraction_fixtures::SetObjectParams;
using extraction_fixtures::Stroke;
using extraction_fixtures::StrokesOf;

constexpr int32_t kFront = LFaceLaserParams::kFrontfacing;
constexpr int32_t kBack = LFaceLaserParams::kBackfacing;

// Two quads that pass through each other along camera x = 50 (screen 250), seen along -z by the
// orthographic 400 x 400 view. The flat one spans x and y 0..100 at z = -50 (size 100); the
// tilted one lies in the plane x + z = 0, from x 20 to 80 and y 10 to 90 (size 80). Their
// diagonals meet the crossing line at y = 50, so face 0 of each meets face 0 of the other from
// y 10 to 50 and face 1 face 1 from 50 to 90; the other two pairs only touch.
const Point3 kFlat[4] = {Point3(0, 0, -50), Point3(100, 0, -50), Point3(100, 100, -50),
                         Point3(0, 100, -50)};
const Point3 kTilted[4] = {Point3(20, 10, -20), Point3(80, 10, -80), Point3(80, 90, -80),
                           Point3(20, 90, -20)};

Mesh QuadOf(const Point3 (&c)[4], bool back = false) {
    if (back) {
        return MakeMesh({c[0], c[1], c[2], c[3]}, {{0, 2, 1}, {0, 3, 2}});
    }
    return MakeMesh({c[0], c[1], c[2], c[3]}, {{0, 1, 2}, {0, 2, 3}});
}

/// Intersection lines only, in a custom colour of red `red`.
LFaceLaserParams IsectSet(float red, int32_t facing = kFront) {
    LFaceLaserParams p;
    p.edgeKinds = facing | LFaceLaserParams::kVisible | LFaceLaserParams::kIntersection;
    p.color.source = kColorCustom;
    p.color.customColor[0] = red;
    p.color.customColor[1] = 0.0f;
    p.color.customColor[2] = 0.0f;
    return p;
}

// Draw with the extraction's shortest kept line set to `minLength` (below 0: the record's).
std::vector<Stroke> DrawWithMinLength(shade_fixtures::Scene& scene, LPic& picture,
                                      double minLength) {
    LLineExtractor x;
    if (minLength >= 0.0) {
        x.cvtPars.o_max_epsilon_minlen = minLength;
    }
    return Draw(scene, picture, &x);
}

TEST(SurfaceIntersectionsTest, CrossingQuadsGiveTheHandWorkedSegments) {
    shade_fixtures::Scene scene;
    SetObjectParams(scene.AddMesh(QuadOf(kFlat)), IsectSet(1.0f));
    SetObjectParams(scene.AddMesh(QuadOf(kTilted)), IsectSet(0.5f));
    LPic picture;
    std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_EQ(strokes.size(), 2u);
    // Lower end first, so the two read in y order.
    for (Stroke& s : strokes) {
        if (s.y0 > s.y1) {
            std::swap(s.x0, s.x1);
            std::swap(s.y0, s.y1);
        }
    }
    std::sort(strokes.begin(), strokes.end(),
              [](const Stroke& a, const Stroke& b) { return a.y0 < b.y0; });
    const double expected[2][4] = {{250, 210, 250, 250}, {250, 250, 250, 290}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(strokes[i].x0, expected[i][0], 1e-3);
        EXPECT_NEAR(strokes[i].y0, expected[i][1], 1e-3);
        EXPECT_NEAR(strokes[i].x1, expected[i][2], 1e-3);
        EXPECT_NEAR(strokes[i].y1, expected[i][3], 1e-3);
        // The tilted quad is the smaller node: its colour and its node number.
        EXPECT_EQ(strokes[i].start->color.r, 128);
        EXPECT_EQ(strokes[i].start->group, 2);
        EXPECT_EQ(strokes[i].start->attributes & LPicPoint::kAttrEdgeClassMask,
                  LPicPoint::kAttrEdgeOther);
    }
}

TEST(SurfaceIntersectionsTest, SidesPairingAndFilters) {
    struct Case {
        const char* name;
        LFaceLaserParams flat;
        LFaceLaserParams tilted;
        bool flatBack;
        double minLength; // below 0: the record's
        int strokes;
        int red; // of every stroke
    };
    LFaceLaserParams priority5 = IsectSet(1.0f);
    priority5.isectPriority = 5;
    LFaceLaserParams generateOnly = IsectSet(1.0f);
    generateOnly.isectReceive = false;
    LFaceLaserParams receiveOnly = IsectSet(0.5f);
    receiveOnly.isectGenerate = false;
    LFaceLaserParams receiveOnlyFlat = IsectSet(1.0f);
    receiveOnlyFlat.isectGenerate = false;
    LFaceLaserParams generateOnlyTilted = IsectSet(0.5f);
    generateOnlyTilted.isectReceive = false;
    const Case cases[] = {
        {"equal priorities: the smaller node", IsectSet(1.0f), IsectSet(0.5f), false, -1, 2, 128},
        {"priority 5 on the larger node", priority5, IsectSet(0.5f), false, -1, 2, 255},
        {"generating flat, receiving tilted", generateOnly, receiveOnly, false, -1, 2, 128},
        {"receiving flat, generating tilted", receiveOnlyFlat, generateOnlyTilted, false, -1, 2,
         128},
        {"both only receive", receiveOnlyFlat, receiveOnly, false, -1, 0, 0},
        {"both only generate", generateOnly, generateOnlyTilted, false, -1, 0, 0},
        {"shorter than the minimum length", IsectSet(1.0f), IsectSet(0.5f), false, 45.0, 0, 0},
        {"long enough", IsectSet(1.0f), IsectSet(0.5f), false, 35.0, 2, 128},
        {"a back face, front-facing sets", IsectSet(1.0f), IsectSet(0.5f), true, -1, 0, 0},
        {"a back face, sets for both facings", IsectSet(1.0f, kFront | kBack),
         IsectSet(0.5f, kFront | kBack), true, -1, 2, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene scene;
        SetObjectParams(scene.AddMesh(QuadOf(kFlat, c.flatBack)), c.flat);
        SetObjectParams(scene.AddMesh(QuadOf(kTilted)), c.tilted);
        LPic picture;
        const std::vector<Stroke> strokes = DrawWithMinLength(scene, picture, c.minLength);
        ASSERT_EQ(static_cast<int>(strokes.size()), c.strokes);
        for (const Stroke& s : strokes) {
            EXPECT_EQ(s.start->color.r, c.red);
        }
    }
}

TEST(SurfaceIntersectionsTest, FacesOfOneNode) {
    // Both quads in one mesh cross as two nodes do; faces that share an edge never intersect.
    shade_fixtures::Scene both;
    SetObjectParams(both.AddMesh(MakeMesh({kFlat[0], kFlat[1], kFlat[2], kFlat[3], kTilted[0],
                                           kTilted[1], kTilted[2], kTilted[3]},
                                          {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}})),
                    IsectSet(1.0f));
    LPic picture;
    EXPECT_EQ(Draw(both, picture).size(), 2u);

    // A fold: two faces across their shared edge, the second bent through the first's plane.
    shade_fixtures::Scene fold;
    SetObjectParams(fold.AddMesh(MakeMesh({Point3(0, 0, -50), Point3(100, 0, -50),
                                           Point3(0, 100, -50), Point3(100, 100, -10)},
                                          {{0, 1, 2}, {1, 3, 2}})),
                    IsectSet(1.0f));
    LPic folded;
    EXPECT_EQ(Draw(fold, folded).size(), 0u);
}

// The colours of an intersection line come from the chosen face's own corners, also when the
// view planes cut that face into several clip triangles whose corners are not the face's.
TEST(SurfaceIntersectionsTest, VertexColoursOfAFaceCutByTheView) {
    // The tilted quad runs up to camera y 300, beyond the view's top at 200, so both its faces
    // are cut. Its vertex colours go from black at y = 10 to white at y = 300, linear in y
    // over each face, so the colour at a point of the crossing line is 255 (y - 10) / 290.
    const Point3 tall[4] = {Point3(20, 10, -20), Point3(80, 10, -80), Point3(80, 300, -80),
                            Point3(20, 300, -20)};
    Mesh mesh = QuadOf(tall);
    mesh.setMapSupport(0);
    mesh.setNumMapVerts(0, 4);
    for (int i = 0; i < 4; ++i) {
        const float grey = (tall[i].y - 10.0f) / 290.0f;
        mesh.mapVerts(0)[i] = Point3(grey, grey, grey);
    }
    for (int f = 0; f < 2; ++f) {
        const Face& face = mesh.getFace(f);
        mesh.mapFaces(0)[f].setTVerts(face.v[0], face.v[1], face.v[2]);
    }
    LFaceLaserParams coloured = IsectSet(0.5f);
    coloured.isectPriority = 5; // the tilted quad's colours, though it is the larger node
    coloured.color.useVertexColor = true;

    shade_fixtures::Scene scene;
    SetObjectParams(scene.AddMesh(QuadOf(kFlat)), IsectSet(1.0f));
    SetObjectParams(scene.AddMesh(mesh), coloured);
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_FALSE(strokes.empty());
    const auto expected = [](double screenY) { return 255.0 * (screenY - 200.0 - 10.0) / 290.0; };
    for (const Stroke& s : strokes) {
        SCOPED_TRACE(testing::Message() << "stroke y " << s.y0 << " to " << s.y1);
        EXPECT_NEAR(s.x0, 250.0, 1e-3);
        EXPECT_NEAR(s.start->color.r, expected(s.y0), 1.5);
        EXPECT_NEAR(s.end->color.r, expected(s.y1), 1.5);
    }
}

// A chosen triangle seen nearly edge-on has almost no area on screen, so its screen weights
// come from a sliver: the line still gets finite colours, those of its face's corners
// interpolated along it.
TEST(SurfaceIntersectionsTest, AnEdgeOnChosenTriangleGivesFiniteColours) {
    // Nearly the plane x = 50 (a fifth of a pixel wide on screen), white at y = 90 and black at
    // y = 10, so the colour at height y of the crossing line is 255 (y - 10) / 80.
    const Point3 edgeOn[4] = {Point3(50.1f, 10, -20), Point3(49.9f, 10, -80),
                              Point3(49.9f, 90, -80), Point3(50.1f, 90, -20)};
    Mesh mesh = QuadOf(edgeOn);
    mesh.setMapSupport(0);
    mesh.setNumMapVerts(0, 4);
    for (int i = 0; i < 4; ++i) {
        const float grey = (edgeOn[i].y - 10.0f) / 80.0f;
        mesh.mapVerts(0)[i] = Point3(grey, grey, grey);
    }
    for (int f = 0; f < 2; ++f) {
        const Face& face = mesh.getFace(f);
        mesh.mapFaces(0)[f].setTVerts(face.v[0], face.v[1], face.v[2]);
    }
    LFaceLaserParams coloured = IsectSet(0.5f, kFront | kBack);
    coloured.isectPriority = 5;
    coloured.color.useVertexColor = true;

    shade_fixtures::Scene scene;
    SetObjectParams(scene.AddMesh(QuadOf(kFlat)), IsectSet(1.0f, kFront | kBack));
    SetObjectParams(scene.AddMesh(mesh), coloured);
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_FALSE(strokes.empty());
    const auto expected = [](double screenY) { return 255.0 * (screenY - 200.0 - 10.0) / 80.0; };
    for (const Stroke& s : strokes) {
        SCOPED_TRACE(testing::Message() << "stroke y " << s.y0 << " to " << s.y1);
        EXPECT_NEAR(s.start->color.r, expected(s.y0), 3.0);
        EXPECT_NEAR(s.end->color.r, expected(s.y1), 3.0);
    }
}

TEST(SurfaceIntersectionsTest, TwoBoxesPushedIntoEachOther) {
    // Turned about z, then tilted about x, so that the top and the +x and +y sides of each box
    // face the camera; moved away from it.
    shade_fixtures::Scene scene;
    const float c = std::cos(0.6f);
    const float s = std::sin(0.6f);
    const float cb = std::cos(0.4f);
    const float sb = std::sin(0.4f);
    const Matrix3 turn(Point3(cb, sb * c, sb * s), Point3(-sb, cb * c, cb * s), Point3(0, -s, c),
                       Point3(0, 0, -300));
    INode* big =
        scene.AddMesh(shade_fixtures::MakeBox(Point3(-60, -60, -60), Point3(60, 60, 60)), turn);
    INode* small =
        scene.AddMesh(shade_fixtures::MakeBox(Point3(0, 0, 0), Point3(90, 90, 40)), turn);
    SetObjectParams(big, IsectSet(1.0f));
    SetObjectParams(small, IsectSet(0.5f));
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    // The small box's top (z = 40) crosses the big one's +x and +y sides (x = 60, y = 60), all
    // three facing the camera; its other front sides lie outside the big box. Every piece is
    // drawn in the smaller box's colour, as its node.
    ASSERT_FALSE(strokes.empty());
    for (const Stroke& s : strokes) {
        EXPECT_EQ(s.start->color.r, 128);
        EXPECT_EQ(s.start->group, 2);
    }
}

} // namespace
