#include "scene/RendINodeEnumFrame.h"

#include "scene/ExtractLaserFrame.h"
#include "scene/LLineExtractor.h"
#include "tests/scene/ExtractionFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

using extraction_fixtures::Draw;
using extraction_fixtures::MakeMesh;
using extraction_fixtures::OrthoRequest;
using extraction_fixtures::PartSet;
using extraction_fixtures::PerFaceStore;
using extraction_fixtures::SetMeshStore;
using extraction_fixtures::SetObjectParams;
using extraction_fixtures::Stroke;
using extraction_fixtures::StrokesOf;
using extraction_fixtures::WithKinds;
using shade_fixtures::Tri;

constexpr int32_t kFrontVisible = LFaceLaserParams::kFrontfacing | LFaceLaserParams::kVisible;

// A quad (two front faces over the diagonal 0-2, which the mesh hides), a single triangle, and
// a fold: face A facing the camera, face B turned away behind it across their shared edge.
Mesh Quad(DWORD group0, DWORD group1, MtlID material1) {
    Mesh mesh =
        MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(100, 100, -1), Point3(0, 100, -1)},
                 {{0, 1, 2, group0}, {0, 2, 3, group1}});
    mesh.getFace(0).setEdgeVisFlags(1, 1, 0);
    mesh.getFace(1).setEdgeVisFlags(0, 1, 1);
    mesh.getFace(1).setMatID(material1);
    return mesh;
}

Mesh Fold() {
    return MakeMesh(
        {Point3(0, 0, -1), Point3(100, 0, -1), Point3(0, 100, -1), Point3(50, 50, -100)},
        {{0, 1, 2}, {1, 0, 3}});
}

TEST(RendINodeEnumFrameTest, EdgeKindsFlagsAndTheFoldReduction) {
    constexpr int32_t kFold = LFaceLaserParams::kFold;
    constexpr int32_t kSil = LFaceLaserParams::kSilhouette;
    constexpr int32_t kLocal = LFaceLaserParams::kLocalSilhouette;
    struct Case {
        const char* name;
        Mesh mesh;
        int32_t kinds;
        int strokes;
        uint32_t edgeClass; // of the first stroke
    };
    const Mesh triangle =
        MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(0, 100, -1)}, {{0, 1, 2}});
    const Mesh backTriangle =
        MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(0, 100, -1)}, {{0, 2, 1}});
    const Case cases[] = {
        {"boundary", triangle, kFrontVisible | LFaceLaserParams::kBoundary, 3,
         LPicPoint::kAttrEdgeOther},
        {"all edges of a triangle", triangle, kFrontVisible | LFaceLaserParams::kAll, 3,
         LPicPoint::kAttrEdgeOther},
        {"a back face, front-facing lines wanted", backTriangle,
         kFrontVisible | LFaceLaserParams::kAll, 0, 0},
        {"a back face, back-facing lines wanted", backTriangle,
         LFaceLaserParams::kBackfacing | LFaceLaserParams::kVisible | LFaceLaserParams::kAll, 3,
         LPicPoint::kAttrEdgeOther},
        {"edges the mesh shows: not the diagonal", Quad(1, 1, 0),
         kFrontVisible | LFaceLaserParams::kMaxDefined, 4, LPicPoint::kAttrEdgeOther},
        {"all edges of a quad: the diagonal once", Quad(1, 1, 0),
         kFrontVisible | LFaceLaserParams::kAll, 5, LPicPoint::kAttrEdgeOther},
        {"a crease, drawn once", Quad(1, 2, 0), kFrontVisible | LFaceLaserParams::kCrease, 1,
         LPicPoint::kAttrEdgeOther},
        {"no crease within a smoothing group", Quad(1, 1, 0),
         kFrontVisible | LFaceLaserParams::kCrease, 0, 0},
        {"a material change, drawn once", Quad(1, 1, 3),
         kFrontVisible | LFaceLaserParams::kMaterialChange, 1, LPicPoint::kAttrEdgeOther},
        {"fold alone: the silhouette test decides, and a true silhouette is no fold", Fold(),
         kFrontVisible | kFold, 0, 0},
        {"fold and both silhouettes: reduced to the fold", Fold(),
         kFrontVisible | kFold | kSil | kLocal, 1, LPicPoint::kAttrEdgeFoldOrSilhouette},
        {"silhouette alone: tested, and a true one", Fold(), kFrontVisible | kSil, 1,
         LPicPoint::kAttrEdgeFoldOrSilhouette},
        {"a fold is no boundary", Fold(), kFrontVisible | LFaceLaserParams::kBoundary, 2,
         LPicPoint::kAttrEdgeOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene scene;
        SetObjectParams(scene.AddMesh(c.mesh), WithKinds(c.kinds));
        LPic picture;
        const std::vector<Stroke> strokes = Draw(scene, picture);
        ASSERT_EQ(static_cast<int>(strokes.size()), c.strokes);
        if (c.strokes > 0) {
            EXPECT_EQ(strokes[0].start->attributes & LPicPoint::kAttrEdgeClassMask, c.edgeClass);
        }
    }
}

TEST(RendINodeEnumFrameTest, CornersWithThreeHardEdgesRepeat) {
    // A box seen from above: its top side faces the camera, the four sides are edge-on. Every
    // corner joins three sides of their own smoothing groups.
    shade_fixtures::Scene scene;
    LFaceLaserParams corners;
    corners.creaseRepeatOn = true;
    corners.creaseRepeat = 5;
    corners.creaseExtraOn = false;
    SetObjectParams(
        scene.AddMesh(shade_fixtures::MakeBox(Point3(-50, -50, -150), Point3(50, 50, -50))),
        corners);
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_EQ(strokes.size(), 4u);
    for (const Stroke& s : strokes) {
        EXPECT_EQ(s.start->repeat, 5);
        EXPECT_EQ(s.end->repeat, 5);
    }
}

TEST(RendINodeEnumFrameTest, CreaseExtraMakesCornersWhereOneHardEdgeEnds) {
    // Two quads in two smoothing groups share the hard edge x = 100; their border is drawn.
    Mesh mesh = MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(200, 0, -1),
                          Point3(0, 100, -1), Point3(100, 100, -1), Point3(200, 100, -1)},
                         {{0, 1, 4, 1}, {0, 4, 3, 1}, {1, 2, 5, 2}, {1, 5, 4, 2}});
    shade_fixtures::Scene scene;
    LFaceLaserParams extra = WithKinds(kFrontVisible | LFaceLaserParams::kBoundary);
    extra.creaseRepeatOn = true;
    extra.creaseRepeat = 4;
    extra.creaseExtraOn = true;
    extra.creaseExtra = 1;
    SetObjectParams(scene.AddMesh(mesh), extra);
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_EQ(strokes.size(), 6u);
    for (const Stroke& s : strokes) {
        // Corners are the hard edge's ends (300, 200) and (300, 300) in pixels.
        const auto corner = [](double x) { return std::fabs(x - 300.0) < 1e-6; };
        SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1);
        EXPECT_EQ(s.start->repeat, corner(s.x0) ? 4 : 0);
        EXPECT_EQ(s.end->repeat, corner(s.x1) ? 4 : 0);
    }
}

TEST(RendINodeEnumFrameTest, EdgesShorterThanTheMinimumAreLeftOut) {
    // Edge 1-2 spans 2 x 3 pixels.
    shade_fixtures::Scene scene;
    SetObjectParams(scene.AddMesh(MakeMesh(
                        {Point3(0, 0, -1), Point3(100, 0, -1), Point3(102, 3, -1)}, {{0, 1, 2}})),
                    WithKinds(kFrontVisible | LFaceLaserParams::kBoundary));
    for (const double minimum : {1.0, 5.0}) {
        SCOPED_TRACE(minimum);
        LLineExtractor x;
        x.cvtPars.o_max_epsilon_minlen = minimum;
        LPic picture;
        EXPECT_EQ(Draw(scene, picture, &x).size(), minimum < 2.0 ? 3u : 2u);
    }
}

TEST(RendINodeEnumFrameTest, ACornerAtTheEyeIsClippedNotProjected) {
    // A perspective view without near and far planes; one corner of the triangle is the eye,
    // so its plane passes through the eye and it counts as back-facing: both facings are drawn.
    shade_fixtures::Scene scene;
    SetObjectParams(
        scene.AddMesh(
            MakeMesh({Point3(0, 0, 0), Point3(1, 0, -10), Point3(0, 1, -10)}, {{0, 1, 2}})),
        WithKinds(kFrontVisible | LFaceLaserParams::kBackfacing | LFaceLaserParams::kBoundary));
    LLineExtractor x;
    LPic picture;
    LFrameRequest request = OrthoRequest(&scene.root, &picture);
    request.viewParams.projType = PROJ_PERSPECTIVE;
    request.viewParams.yon = 0.0f;
    ASSERT_TRUE(ExtractLaserFrame(x, request));
    EXPECT_FALSE(x.geometry.faceData[x.renderNodes[1].firstFace].inside);
    ASSERT_GT(picture.GetCount(), 0);
    for (const LPicPoint& p : picture) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << ", " << p.y;
        EXPECT_TRUE(std::isfinite(p.cameraPoint.x) && std::isfinite(p.cameraPoint.z));
    }
}

TEST(RendINodeEnumFrameTest, MirroredNodeReadsItsBytesThroughTheMaps) {
    // A triangle mirrored in x. Mesh edge 0 (corners 0-1) names a set of its own colour; mesh
    // corner 0 a set with minimum repeat 7.
    const Mesh triangle =
        MakeMesh({Point3(0, 0, -1), Point3(100, 0, -1), Point3(0, 100, -1)}, {{0, 1, 2}});
    LFaceLaserParams base = WithKinds(kFrontVisible | LFaceLaserParams::kBoundary);
    LFaceLaserParams red = base;
    red.color.Set(kColorCustom, 1.0f, 0.0f, 0.0f, 0, 0, false);
    LFaceLaserParams corner = base;
    corner.minRepeat = 7;
    const XRef<LFaceParamStore> store =
        PerFaceStore(1, base, {{0, kPartEdge0, red}, {0, kPartVertex0, corner}});
    shade_fixtures::Scene scene;
    INode* node =
        scene.AddMesh(triangle, shade_fixtures::Placement(Point3(0, 0, 0), 0.0f, Point3(-1, 1, 1)));
    SetMeshStore(node, *store);
    LPic picture;
    const std::vector<Stroke> strokes = Draw(scene, picture);
    ASSERT_EQ(strokes.size(), 3u);
    int redStrokes = 0;
    for (const Stroke& s : strokes) {
        // Mesh corner 0 lies at pixel (200, 200), corner 1 at (100, 200) after the mirror.
        const bool alongEdge0 = std::fabs(s.y0 - 200) < 1e-6 && std::fabs(s.y1 - 200) < 1e-6;
        SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1);
        // The other edges take the node's wire colour (it has no material).
        if (alongEdge0) {
            ++redStrokes;
            EXPECT_EQ(s.start->color.r, 255);
            EXPECT_EQ(s.start->color.g, 0);
        } else {
            EXPECT_NE(s.start->color.g, 0);
        }
        const auto atCorner0 = [](double px, double py) {
            return std::fabs(px - 200) < 1e-6 && std::fabs(py - 200) < 1e-6;
        };
        EXPECT_EQ(s.start->MinRepeat(), atCorner0(s.x0, s.y0) ? 7 : 0);
        EXPECT_EQ(s.end->MinRepeat(), atCorner0(s.x1, s.y1) ? 7 : 0);
    }
    EXPECT_EQ(redStrokes, 1);
}

TEST(RendINodeEnumFrameTest, RecordBytesBeyondTheSetsReadAsSetZero) {
    // Face 0's edge 0 names set 1 (silhouettes only: it draws no boundary); the layer then
    // keeps set 0 alone, so the byte names a set that is gone: it reads as set 0.
    LFaceLaserParams base = WithKinds(kFrontVisible | LFaceLaserParams::kBoundary);
    const XRef<LFaceParamStore> store =
        PerFaceStore(1, base, {{0, kPartEdge0, WithKinds(kFrontVisible | 0x2)}});
    LFaceParamLayer* layer = store->GetLayer(0);
    ASSERT_EQ(layer->GetSetCount(), 2);
    ASSERT_EQ(layer->GetRecords()[0].part[kPartEdge0], 1);
    for (const bool shrink : {false, true}) {
        SCOPED_TRACE(shrink ? "byte beyond the sets" : "byte naming set 1");
        if (shrink) {
            ASSERT_TRUE(layer->SetSetCount(1));
        }
        shade_fixtures::Scene scene;
        SetMeshStore(scene.AddMesh(MakeMesh(
                         {Point3(0, 0, -1), Point3(100, 0, -1), Point3(0, 100, -1)}, {{0, 1, 2}})),
                     *store);
        LPic picture;
        EXPECT_EQ(Draw(scene, picture).size(), shrink ? 3u : 2u);
    }
}

// --- The local-silhouette neighbourhood ---

/// A strip of `quads` quads along x: quad i has faces 2i = (b_i, b_i+1, t_i+1) and 2i + 1 =
/// (b_i, t_i+1, t_i), vertices b_i = 2i and t_i = 2i + 1. The diagonals are hidden, the borders
/// between quads shown; one smoothing group and material. Face 0 is back-facing.
std::vector<LFaceData> Strip(int32_t quads, bool allBack = false, bool allHidden = false) {
    std::vector<LFaceData> faces(static_cast<size_t>(2 * quads));
    const auto b = [](int32_t i) { return 2 * i; };
    const auto t = [](int32_t i) { return 2 * i + 1; };
    const int32_t last = 2 * quads - 1;
    for (int32_t i = 0; i < quads; ++i) {
        LFaceData& lower = faces[static_cast<size_t>(2 * i)];
        LFaceData& upper = faces[static_cast<size_t>(2 * i + 1)];
        lower = LFaceData{};
        upper = LFaceData{};
        lower.face = 2 * i;
        upper.face = 2 * i + 1;
        const int32_t lv[3] = {b(i), b(i + 1), t(i + 1)};
        const int32_t uv[3] = {b(i), t(i + 1), t(i)};
        for (int k = 0; k < 3; ++k) {
            lower.v[k] = lv[k];
            upper.v[k] = uv[k];
        }
        // lower: edge 0 the bottom border, edge 1 the border to quad i + 1, edge 2 the diagonal.
        const int32_t lowerAdj[3] = {-1, 2 * i + 3 <= last ? 2 * i + 3 : -1, 2 * i + 1};
        const int32_t upperAdj[3] = {2 * i, -1, i > 0 ? 2 * i - 2 : -1};
        const bool lowerVisible[3] = {true, true, false};
        const bool upperVisible[3] = {false, true, true};
        for (int k = 0; k < 3; ++k) {
            lower.adj[k] = lowerAdj[k];
            upper.adj[k] = upperAdj[k];
            lower.edgeVisible[k] = lowerVisible[k] && !allHidden;
            upper.edgeVisible[k] = upperVisible[k] && !allHidden;
            lower.adjEdge[k] = upper.adjEdge[k] = -1;
        }
        lower.smGroup = upper.smGroup = 1;
        lower.back = upper.back = allBack;
    }
    faces[0].back = true;
    return faces;
}

TEST(RendINodeEnumFrameTest, NeighbourhoodByBudget) {
    // The silhouette edge is the border b_1-t_1 between face 3 (front) and face 0 (back).
    const std::vector<LFaceData> faces = Strip(5);
    struct Case {
        int32_t budget;
        std::vector<int32_t> list;
    };
    const Case cases[] = {
        // Budget 0: across the hidden diagonal only (face 3 touches both ends of the edge).
        {0, {1}},
        {1, {3, 2, 1}},
        {3, {3, 2, 5, 4, 7, 6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget);
        LTriVisitQuery visits(64);
        std::vector<LEmissionContext::NeighbourStep> steps;
        int32_t list[LEmissionContext::kNeighbourLimit + 1];
        int32_t count = 0;
        EXPECT_TRUE(CollectNeighbourFaces(visits, steps, c.budget, true, 0, 2, 3, faces.data(),
                                          static_cast<int32_t>(faces.size()), list, count,
                                          LEmissionContext::kNeighbourLimit));
        EXPECT_EQ(std::vector<int32_t>(list, list + count), c.list);
        EXPECT_TRUE(steps.empty());
    }
}

TEST(RendINodeEnumFrameTest, QueryIdWraps) {
    LTriVisitQuery visits(16);
    ASSERT_NE(visits.marks.Alloc(3), 0);
    for (int32_t i = 0; i < visits.marks.GetCount(); ++i) {
        visits.marks[i] = LTriVisitedId{-1, 4};
    }
    visits.queryId = INT32_MAX;
    NextVisitQuery(visits);
    EXPECT_EQ(visits.queryId, INT32_MIN) << "the id runs on through the negative numbers";
    EXPECT_EQ(visits.marks[1].query, -1);
    visits.queryId = -1;
    NextVisitQuery(visits);
    EXPECT_EQ(visits.queryId, 1);
    for (int32_t i = 0; i < visits.marks.GetCount(); ++i) {
        EXPECT_EQ(visits.marks[i].query, 0) << i;
    }
}

TEST(RendINodeEnumFrameTest, SmoothSurfaceWithHiddenEdgesStopsAtTheEntryLimit) {
    // 100,000 faces, every edge hidden, all back-facing: no step spends the budget and no face
    // counts against the list's limit, so the search would enter the whole surface, one level
    // deeper per face. It stops after kNeighbourEntryLimit faces.
    const std::vector<LFaceData> faces = Strip(50000, true, true);
    LTriVisitQuery visits(4096);
    std::vector<LEmissionContext::NeighbourStep> steps;
    int32_t list[LEmissionContext::kNeighbourLimit + 1];
    int32_t count = 0;
    EXPECT_FALSE(CollectNeighbourFaces(visits, steps, 3, true, 0, 2, 3, faces.data(),
                                       static_cast<int32_t>(faces.size()), list, count,
                                       LEmissionContext::kNeighbourLimit));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(steps.empty());
    int32_t marked = 0;
    for (int32_t i = 0; i < visits.marks.GetCount(); ++i) {
        marked += visits.marks[i].query == visits.queryId ? 1 : 0;
    }
    EXPECT_EQ(marked, kNeighbourEntryLimit);
}

} // namespace
