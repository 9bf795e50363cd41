/*
 * Runs small meshes built in code through the scene collection and checks the records it leaves in
 * the extractor: node numbers, outcodes, culling, neighbours, hard edges, occluder bits, contours
 * and vertex colours. Most tests call ExtractLaserFrame for the whole frame and then look up a
 * node's records by its number and an offset into arrays shared by the scene. The last test takes
 * the same path in stages, from SetupLaserFrame through the node walk to Finish, to see what
 * exists before the workers run. Node numbers and clip triangles count from 1, so the expected
 * array counts are one higher than the number of items. Table tests that need an untouched scene
 * build a scene and an extractor for each row.
 */
#include "scene/RendINodeEnumPass1.h"

#include "faces/LFaceParamStore.h"
#include "platform/host/Mesh.h"
#include "scene/ExtractLaserFrame.h"
#include "scene/ExtractionChunks.h"
#include "scene/LLineExtractor.h"
#include "scene/LSceneWalk.h"
#include "scene/MyRendererView.h"
#include "scene/NodeEnum.h"
#include "tests/scene/ExtractionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using extraction_fixtures::MakeMesh;
using extraction_fixtures::OrthoRequest;
using extraction_fixtures::PartSet;
using extraction_fixtures::PerFaceStore;
using extraction_fixtures::SetMeshStore;
using extraction_fixtures::SetObjectParams;
using extraction_fixtures::WithKinds;
using shade_fixtures::Placement;

/// A scene of meshes built in code and one extractor for it.
class CollectionTest : public testing::Test {
protected:
    /// Collects the scene through an orthographic frame of 400 x 400 (scale 1, camera space
    /// -200..200 in x and y), or through `request` when given.
    void Collect() { ASSERT_TRUE(ExtractLaserFrame(x, OrthoRequest(&scene.root, nullptr))); }
    // A failed assertion here leaves only this helper, as gtest's ASSERT macros return from the
    // function they stand in; the calling test goes on with what the extractor then holds.
    void Collect(const LFrameRequest& request) { ASSERT_TRUE(ExtractLaserFrame(x, request)); }

    // Numbers run from 1 in the order of the walk, so the first mesh of a scene is Node(1).
    const LRenderNode& Node(int32_t number) const { return x.renderNodes[number]; }
    // The faces of all nodes lie in one array, and firstFace is where a node's run starts. With
    // two quads in the scene the second node's run starts at 3, so FaceOf(2, 1) reads entry 4.
    const LFaceData& FaceOf(int32_t number, int32_t face) const {
        return x.geometry.faceData[Node(number).firstFace + face];
    }
    // Vertex numbers kept in the records, such as those in v and hardNeighbours, are the mesh's
    // own and not positions in the shared array; firstVert has to be added to reach the data.
    const LVertData& VertOf(int32_t number, int32_t vertex) const {
        return x.geometry.vertData[Node(number).firstVert + vertex];
    }

    // gtest makes a new fixture object for each test, so nothing collected here carries over to
    // another test. Within one test, repeated calls of Collect work on the same extractor.
    shade_fixtures::Scene scene;
    LLineExtractor x;
};

// Each plane has a bit of its own, and a vertex outside several planes has them all: (-300, 300)
// is beyond x-min and y-max, so 0x1 and 0x100 give 0x101. In perspective the limits grow with
// distance: at distance 10 they are -10 and 10, so x = -20 is outside, though the orthographic
// view would hold it.
TEST_F(CollectionTest, OutcodesPerVertex) {
    struct Case {
        const char* name;
        bool perspective;
        float yon;
        Point3 p;
        int32_t outcode;
    };
    // Orthographic: x and y within -200..200. Perspective: 90 degrees, so x and y within -d..d
    // at distance d; near 1 and far 100 while the far distance is above 0.
    const Case cases[] = {
        {"ortho inside", false, 0, Point3(0, 0, -10), 0},
        {"ortho x-min", false, 0, Point3(-300, 0, -10), 0x1},
        {"ortho x-max", false, 0, Point3(300, 0, -10), 0x10},
        {"ortho y-max", false, 0, Point3(0, 300, -10), 0x100},
        {"ortho y-min", false, 0, Point3(0, -300, -10), 0x1000},
        {"ortho two planes", false, 0, Point3(-300, 300, -10), 0x101},
        {"ortho behind the eye: no depth planes", false, 0, Point3(0, 0, 50), 0},
        {"perspective inside", true, 100, Point3(0, 0, -10), 0},
        {"perspective x-min", true, 100, Point3(-20, 0, -10), 0x1},
        {"perspective y-max", true, 100, Point3(0, 20, -10), 0x100},
        {"perspective near", true, 100, Point3(0, 0, -0.5f), 0x10000},
        {"perspective far", true, 100, Point3(0, 0, -200), 0x100000},
        {"perspective without far distance: no near bit", true, 0, Point3(0, 0, -0.5f), 0},
        {"perspective without far distance: the eye is before the implicit near plane", true, 0,
         Point3(0, 0, 0), 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene one;
        // A mesh of the vertex alone: no faces.
        Mesh mesh;
        // An outcode belongs to the vertex and needs no face. The count is set first because
        // setVert writes into a slot that must already exist.
        mesh.setNumVerts(1);
        mesh.setVert(0, c.p);
        one.AddMesh(mesh);
        LLineExtractor e;
        LFrameRequest request = OrthoRequest(&one.root, nullptr);
        if (c.perspective) {
            request.viewParams.projType = PROJ_PERSPECTIVE;
            request.viewParams.fov = static_cast<float>(M_PI / 2);
            request.viewParams.hither = 1.0f;
            // The far distance also decides about the near one. The point at distance 0.5 gets the
            // near bit with yon 100, but none with yon 0, although hither is 1 in both rows.
            request.viewParams.yon = c.yon;
        }
        ASSERT_TRUE(ExtractLaserFrame(e, request));
        // A mesh without faces still gets a record and vertex data; the count is 2 because
        // numbering starts at 1.
        ASSERT_EQ(e.renderNodes.GetCount(), 2);
        EXPECT_EQ(e.geometry.vertData[e.renderNodes[1].firstVert].outcode, c.outcode);
    }
}

// The rows expect a face to be culled when its three outcodes have a bit in common, and to be
// inside when none of them has a bit. Outcodes 0x1, 0x10, 0x1 share nothing, so that face stays:
// its corners are all outside, but the edge from (-300, 0) to (300, 5) crosses the view. Culling
// on "no corner inside" would lose such faces.
TEST_F(CollectionTest, CulledAndInsideFromTheOutcodes) {
    struct Case {
        const char* name;
        Point3 a, b, c;
        bool culled;
        bool inside;
    };
    const Case cases[] = {
        {"all corners inside", Point3(0, 0, -1), Point3(10, 0, -1), Point3(0, 10, -1), false, true},
        {"two out of x-min, one out of x-max", Point3(-300, 0, -1), Point3(300, 5, -1),
         Point3(-300, 10, -1), false, false},
        {"all out of x-min", Point3(-300, 0, -1), Point3(-250, 0, -1), Point3(-300, 10, -1), true,
         false},
        {"one corner out", Point3(0, 0, -1), Point3(10, 0, -1), Point3(-300, 10, -1), false, false},
        {"out of three different planes", Point3(-300, 0, -1), Point3(300, 0, -1),
         Point3(0, 300, -1), false, false},
        {"all out of y-min", Point3(0, -300, -1), Point3(10, -300, -1), Point3(0, -250, -1), true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene one;
        one.AddMesh(MakeMesh({c.a, c.b, c.c}, {{0, 1, 2}}));
        LLineExtractor e;
        ASSERT_TRUE(ExtractLaserFrame(e, OrthoRequest(&one.root, nullptr)));
        const LFaceData& face = e.geometry.faceData[e.renderNodes[1].firstFace];
        EXPECT_EQ(face.culled, c.culled);
        EXPECT_EQ(face.inside, c.inside);
    }
}

// On a mirrored node slot k holds mesh corner 2 - k, and slot edge k runs from slot k to the next
// one. Slot edge 0 therefore joins mesh corners 2 and 1, which is mesh edge 1. Data stored by mesh
// edge or corner has to be mapped before it is used with a slot.
TEST_F(CollectionTest, MirroredNodeKeepsItsCornersInSlotOrder) {
    // A quad: faces (0, 1, 2) and (0, 2, 3), mirrored in x.
    const Mesh quad =
        MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(10, 10, -1), Point3(0, 10, -1)},
                 {{0, 1, 2}, {0, 2, 3}});
    scene.AddMesh(quad, Placement(Point3(0, 0, 0), 0.0f, Point3(-1, 1, 1)));
    Collect();
    ASSERT_TRUE(Node(1).mirrored);
    const LFaceData& f0 = FaceOf(1, 0);
    const LFaceData& f1 = FaceOf(1, 1);
    // Corners (2, 1, 0) and (3, 2, 0); slot edges 0, 1, 2 are mesh edges 1, 0, 2.
    EXPECT_EQ(std::vector<int32_t>(f0.v, f0.v + 3), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(std::vector<int32_t>(f1.v, f1.v + 3), (std::vector<int32_t>{3, 2, 0}));
    // The faces share the diagonal 0-2. In face 0, with corners (2, 1, 0), it is slot edge 2, from
    // 0 back to 2; in face 1, with corners (3, 2, 0), it is slot edge 1. So adj[2] of face 0 names
    // face 1, adj[1] of face 1 names face 0, and adjEdge gives the slot on the other side.
    EXPECT_EQ(std::vector<int32_t>(f0.adj, f0.adj + 3), (std::vector<int32_t>{-1, -1, 1}));
    EXPECT_EQ(std::vector<int32_t>(f1.adj, f1.adj + 3), (std::vector<int32_t>{-1, 0, -1}));
    EXPECT_EQ(f0.adjEdge[2], 1);
    EXPECT_EQ(f1.adjEdge[1], 2);
    // The reversed corners undo the mirror: both faces still face the camera.
    EXPECT_FALSE(f0.back);
    EXPECT_FALSE(f1.back);
}

// adjEdge[k] is the slot edge by which the neighbour across slot edge k sees the same edge, or -1
// at a border. In the quad the diagonal is slot edge 2 of face 0 and slot edge 0 of face 1, hence
// the 0 in the last place of one list and the 2 in the first place of the other.
TEST_F(CollectionTest, NeighbourSlotEdges) {
    struct Case {
        const char* name;
        std::vector<Point3> verts;
        std::vector<shade_fixtures::Tri> faces;
        std::vector<int32_t> adjEdge0;
        std::vector<int32_t> adjEdge1;
    };
    const std::vector<Point3> quad = {Point3(0, 0, -1), Point3(10, 0, -1), Point3(10, 10, -1),
                                      Point3(0, 10, -1)};
    const Case cases[] = {
        {"a quad's diagonal", quad, {{0, 1, 2}, {0, 2, 3}}, {-1, -1, 0}, {2, -1, -1}},
        // Two faces on the same three corners share every edge: the neighbour's slot edges are
        // tested from 2 down, so the first match, slot edge 2, wins for all three.
        {"two faces on one triangle", quad, {{0, 1, 2}, {1, 0, 2}}, {2, 2, 2}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene one;
        Mesh mesh;
        mesh.setNumVerts(static_cast<int>(c.verts.size()));
        for (size_t i = 0; i < c.verts.size(); ++i) {
            mesh.setVert(static_cast<int>(i), c.verts[i]);
        }
        mesh.setNumFaces(static_cast<int>(c.faces.size()));
        for (size_t i = 0; i < c.faces.size(); ++i) {
            mesh.getFace(static_cast<int>(i)).setVerts(c.faces[i].a, c.faces[i].b, c.faces[i].c);
        }
        one.AddMesh(mesh);
        LLineExtractor e;
        ASSERT_TRUE(ExtractLaserFrame(e, OrthoRequest(&one.root, nullptr)));
        const LFaceData* faces = &e.geometry.faceData[e.renderNodes[1].firstFace];
        EXPECT_EQ(std::vector<int32_t>(faces[0].adjEdge, faces[0].adjEdge + 3), c.adjEdge0);
        EXPECT_EQ(std::vector<int32_t>(faces[1].adjEdge, faces[1].adjEdge + 3), c.adjEdge1);
    }
}

// A spoke lies between two faces, yet adds one entry to each of its ends. Rim edges have a face on
// one side only and add nothing, so a rim vertex counts just its spoke.
TEST_F(CollectionTest, HardEdgesAreRecordedOnceAndAtMostThree) {
    // A fan of five faces around vertex 0, each with a smoothing group of its own: five hard
    // spokes meet at the centre; each rim vertex has one.
    std::vector<Point3> verts = {Point3(0, 0, -1)};
    for (int i = 0; i < 5; ++i) {
        const double angle = 2 * M_PI * i / 5;
        verts.emplace_back(static_cast<float>(50 * std::cos(angle)),
                           static_cast<float>(50 * std::sin(angle)), -1.0f);
    }
    Mesh fan;
    fan.setNumVerts(6);
    for (int i = 0; i < 6; ++i) {
        fan.setVert(i, verts[static_cast<size_t>(i)]);
    }
    fan.setNumFaces(5);
    for (int i = 0; i < 5; ++i) {
        Face& face = fan.getFace(i);
        // The remainder closes the fan: face 4 gets corners 0, 5 and 1, so that the spoke to
        // vertex 1 has a face on both sides like the others.
        face.setVerts(0, static_cast<DWORD>(1 + i), static_cast<DWORD>(1 + (i + 1) % 5));
        // Smoothing groups are bit sets; the values 1, 2, 4, 8 and 16 have no bit in common, which
        // makes the edge between any two neighbouring faces hard.
        face.setSmGroup(1u << i);
    }
    scene.AddMesh(fan);
    Collect();
    EXPECT_EQ(VertOf(1, 0).hardCount, 3);
    for (int v = 1; v <= 5; ++v) {
        SCOPED_TRACE(testing::Message() << "rim vertex " << v);
        EXPECT_EQ(VertOf(1, v).hardCount, 1);
        EXPECT_EQ(VertOf(1, v).hardNeighbours[0], 0);
    }
    // Vertex 0 lists three different rim vertices.
    const LVertData& centre = VertOf(1, 0);
    // The check is only that the three entries differ, not which of the five spokes were kept.
    EXPECT_NE(centre.hardNeighbours[0], centre.hardNeighbours[1]);
    EXPECT_NE(centre.hardNeighbours[1], centre.hardNeighbours[2]);
    EXPECT_NE(centre.hardNeighbours[0], centre.hardNeighbours[2]);

    // Traced directly: the second 4 is a duplicate and is ignored, 5 and 6 fill the list, and 7
    // finds it full and is dropped, leaving the count at 3 and the earlier entries untouched.
    LVertData direct{};
    for (int32_t other : {4, 4, 5, 6, 7}) {
        RecordHardEdge(direct, other);
    }
    EXPECT_EQ(direct.hardCount, 3);
    EXPECT_EQ(std::vector<int32_t>(direct.hardNeighbours, direct.hardNeighbours + 3),
              (std::vector<int32_t>{4, 5, 6}));
}

// In these rows bits 0x4 and 0x8 occur only where faces hide something; 0x1 and 0x2 can remain
// without hiding, and such a face is still a clip triangle, with hides off. Bit 0x1 does not
// depend on the face's own set alone: the plain set on a whole node gives 0, but face 1 naming it
// beside a set 0 that tests silhouettes gets 0x1, because those tests need the node's front faces.
TEST_F(CollectionTest, OccluderBitsAndIntersectionSets) {
    // Boundaries only: no silhouette test needs the node's own faces.
    LFaceLaserParams plain = WithKinds(0x5008);
    plain.hideFront = false;
    plain.isectGenerate = false;
    plain.isectReceive = false;
    LFaceLaserParams priority5;
    priority5.isectPriority = 5;
    LFaceLaserParams hideBack;
    hideBack.hideBack = true;
    LFaceLaserParams backIntersections =
        WithKinds(LFaceLaserParams::kDefaultEdgeKinds | LFaceLaserParams::kBackfacing);
    backIntersections.hideFront = false;
    struct Case {
        const char* name;
        int carrier; // 0 none, 1 object, 2 mesh store
        LFaceLaserParams object;
        int32_t storeFaces;
        std::vector<PartSet> parts;
        int32_t occluder0;
        int32_t occluder1;
        int32_t priority1; // -1: no intersection set
        int32_t clipTriangles;
        int32_t hidingTriangles;
        int32_t keepSets = 0; // a per-face layer cut back to this many sets (0: all)
    };
    const Case cases[] = {
        {"the default store", 0, LFaceLaserParams(), 0, {}, 0x5, 0x5, 0, 2, 2},
        {"hiding back faces as well", 1, hideBack, 0, {}, 0xF, 0xF, 0, 2, 2},
        {"a set that neither hides nor intersects nor tests silhouettes",
         1,
         plain,
         0,
         {},
         0,
         0,
         -1,
         0,
         0},
        {"only the silhouette tests need the own front faces",
         1,
         [] {
             // Unlike the plain set, this one keeps the default edge kinds, so silhouette tests
             // are the one reason left for clip triangles.
             LFaceLaserParams p;
             p.hideFront = false;
             p.isectGenerate = false;
             p.isectReceive = false;
             return p;
         }(),
         0,
         {},
         0x1,
         0x1,
         -1,
         2,
         0},
        {"backfacing intersections", 1, backIntersections, 0, {}, 0x3, 0x3, 0, 2, 0},
        {"a per-face layer naming a plain set on face 1",
         2,
         LFaceLaserParams(),
         2,
         {{1, kPartFace, plain}},
         0x5,
         0x1,
         -1,
         2,
         1},
        {"a higher priority on face 1",
         2,
         LFaceLaserParams(),
         2,
         {{1, kPartFace, priority5}},
         0x5,
         0x5,
         5,
         2,
         2},
        {"a per-face layer of the wrong length applies whole",
         2,
         LFaceLaserParams(),
         3,
         {{1, kPartFace, plain}},
         0x5,
         0x5,
         0,
         2,
         2},
        {"a face byte beyond the sets reads as set 0",
         2,
         LFaceLaserParams(),
         2,
         {{1, kPartFace, plain}},
         0x5,
         0x5,
         0,
         2,
         2,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shade_fixtures::Scene one;
        INode* node = one.AddMesh(
            MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(10, 10, -1), Point3(0, 10, -1)},
                     {{0, 1, 2}, {0, 2, 3}}));
        if (c.carrier == 1) {
            SetObjectParams(node, c.object);
        } else if (c.carrier == 2) {
            // A layer made for 3 faces does not fit this mesh of 2, so its per-face bytes are not
            // used: face 1 takes set 0 and keeps 0x5 and priority 0 instead of the values of the
            // plain set.
            const XRef<LFaceParamStore> store = PerFaceStore(c.storeFaces, c.object, c.parts);
            if (c.keepSets > 0) {
                // The sets are cut back after the face bytes were written, so face 1 still names
                // set 1 when only set 0 is left. Cutting first would not produce a byte beyond the
                // sets.
                ASSERT_TRUE(store->GetLayer(0)->SetSetCount(c.keepSets));
            }
            SetMeshStore(node, *store);
        }
        LLineExtractor e;
        ASSERT_TRUE(ExtractLaserFrame(e, OrthoRequest(&one.root, nullptr)));
        const LFaceData* faces = &e.geometry.faceData[e.renderNodes[1].firstFace];
        EXPECT_EQ(faces[0].occluder, c.occluder0);
        EXPECT_EQ(faces[1].occluder, c.occluder1);
        // A face that takes no part in intersections has a null isectParams, so code reading the
        // priority must test the pointer first. The table marks this with -1 because 0 is a real
        // priority.
        if (c.priority1 < 0) {
            EXPECT_EQ(faces[1].isectParams, nullptr);
        } else {
            ASSERT_NE(faces[1].isectParams, nullptr);
            EXPECT_EQ(faces[1].isectParams->isectPriority, c.priority1);
        }
        EXPECT_EQ(e.geometry.clipTriangles.GetCount() - 1, c.clipTriangles);
        int32_t hiding = 0;
        for (int32_t i = 1; i < e.geometry.clipTriangles.GetCount(); ++i) {
            hiding += e.geometry.clipTriangles[i].hides ? 1 : 0;
        }
        EXPECT_EQ(hiding, c.hidingTriangles);
    }
}

TEST_F(CollectionTest, NodeNumbersVisibilityHiddenNodesAndLights) {
    const Mesh triangle =
        MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(0, 10, -1)}, {{0, 1, 2}});
    INode* a = scene.AddMesh(triangle);
    INode* faint = scene.AddMesh(triangle, Placement(Point3(20, 0, 0)));
    // At this visibility the node gets no records but still uses up number 2, with a null node
    // pointer in its entry. The node d is therefore number 3, or 4 when the hidden node is
    // rendered, and the numbers of drawn nodes can have gaps.
    faint->SetVisibilityKey(0, 0.05f);
    scene.AddLight(Point3(0, 0, 10));
    INode* hidden = scene.AddMesh(triangle, Placement(Point3(40, 0, 0)));
    hidden->Hide(TRUE);
    INode* d = scene.AddMesh(triangle, Placement(Point3(60, 0, 0)));

    struct Case {
        const char* name;
        bool renderHidden;
        std::vector<INode*> nodes; // by number, from 1
        std::vector<int32_t> groups;
    };
    const Case cases[] = {
        {"hidden nodes left out", false, {a, nullptr, d}, {1, 3}},
        {"hidden nodes rendered", true, {a, nullptr, hidden, d}, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic picture;
        LFrameRequest request = OrthoRequest(&scene.root, &picture);
        request.rendParams.rendHidden = c.renderHidden ? TRUE : FALSE;
        // Both rows collect into the same extractor, so the counts also show that a frame starts
        // afresh: lightCount is 1 after the second collection, not 2.
        Collect(request);
        ASSERT_EQ(x.renderNodes.GetCount(), static_cast<int32_t>(c.nodes.size()) + 1);
        for (size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(Node(static_cast<int32_t>(i) + 1).node, c.nodes[i]) << "number " << i + 1;
        }
        // The faint node takes a number but no record data; the light takes none.
        EXPECT_EQ(Node(2).firstFace, 0);
        EXPECT_EQ(x.lightCount, 1);
        EXPECT_EQ(x.meshCount, static_cast<int32_t>(c.groups.size()));
        // The edge pass draws the nodes with records, under their numbers.
        std::vector<int32_t> groups;
        // Only adjacent points of one group are merged. If a node's points were split by those of
        // another, its number would appear twice and the comparison would fail.
        for (int32_t i = 0; i < picture.GetCount(); ++i) {
            if (groups.empty() || groups.back() != picture[i].group) {
                groups.push_back(picture[i].group);
            }
        }
        EXPECT_EQ(groups, c.groups);
    }
}

TEST_F(CollectionTest, NullAndDeadFaces) {
    // Face 0 is a triangle; face 1 shares its edge 0-1 with a third corner on that edge (no
    // area), in a smoothing group of its own; face 2 names a vertex the mesh does not have.
    Mesh mesh = MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(0, 10, -1), Point3(5, 0, -1)},
                         {{0, 1, 2, 1}, {1, 0, 3, 2}, {0, 2, 99, 1}});
    INode* node = scene.AddMesh(mesh);
    LFaceLaserParams hidesBack;
    // The default set hides by front faces only. The null face counts as back-facing, so hiding
    // back faces is what gives it a reason to enter the clip list checked below.
    hidesBack.hideBack = true;
    SetObjectParams(node, hidesBack);
    Collect();
    const LFaceData& null = FaceOf(1, 1);
    EXPECT_TRUE(null.nullFace);
    EXPECT_FALSE(null.culled);
    // The hard edge between faces 0 and 1 would be recorded from face 1: a null face records
    // none.
    EXPECT_EQ(VertOf(1, 0).hardCount, 0);
    EXPECT_EQ(VertOf(1, 1).hardCount, 0);
    // One corner outside the mesh's four vertices takes the whole face out. It shares edge 0-2
    // with face 0, yet it gets no neighbours, so a search across its adj entries ends at once.
    const LFaceData& dead = FaceOf(1, 2);
    EXPECT_TRUE(dead.culled);
    EXPECT_TRUE(dead.nullFace);
    EXPECT_EQ(std::vector<int32_t>(dead.adj, dead.adj + 3), (std::vector<int32_t>{-1, -1, -1}));
    // Faces 0 and 1 are clip triangles (the null face counts as back-facing), the dead one not.
    ASSERT_EQ(x.geometry.clipTriangles.GetCount(), 3);
    EXPECT_EQ(x.geometry.clipTriangles[2].face, 1);
    EXPECT_TRUE(x.geometry.clipTriangles[2].nullFace);
}

// A face is null when its area is negligible against the square of its longest edge, at any
// scale: a face of a thousandth of a unit is as whole as one of a unit, a needle of either
// size is null.
TEST_F(CollectionTest, NullFacesAreJudgedAgainstTheirOwnSize) {
    struct Row {
        const char* what;
        float size;   ///< the longest edge
        float height; ///< the third corner's distance from it
        bool null;
    };
    // No limit on the area alone could satisfy these rows: the face of a millionth has an area of
    // 5e-13 and must stay whole, while the needle of a unit has 5e-9 and must be null. Height
    // against base tells them apart: 1 for the whole faces, 1e-8 for both needles.
    const Row rows[] = {
        {"a face of a unit", 1.0f, 1.0f, false},
        {"a face of a thousandth", 1e-3f, 1e-3f, false},
        {"a face of a millionth", 1e-6f, 1e-6f, false},
        {"a needle of a unit", 1.0f, 1e-8f, true},
        {"a needle of a thousandth", 1e-3f, 1e-11f, true},
    };
    for (const Row& row : rows) {
        scene.AddMesh(MakeMesh(
            {Point3(0, 0, -1), Point3(row.size, 0, -1), Point3(row.size / 2, row.height, -1)},
            {{0, 1, 2, 1}}));
    }
    // All rows share one scene, and each mesh is a node of its own, so row i is read back as node
    // i + 1.
    Collect();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(FaceOf(static_cast<int32_t>(i) + 1, 0).nullFace, rows[i].null);
    }
}

// The mesh carries no parameters, so its record points to a default store, and the frame's editor
// flag decides which one. The colour source of set 0 is what tells the two defaults apart.
TEST_F(CollectionTest, MaterialEditorPreviewTakesDefaultStoreOne) {
    scene.AddMesh(MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(0, 10, -1)}, {{0, 1, 2}}));
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "material editor" : "render");
        LFrameRequest request = OrthoRequest(&scene.root, nullptr);
        request.materialEditorRender = editor;
        Collect(request);
        const LFaceParamStore* store = Node(1).store.Get();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetLayerAt(0).GetSet(0).color.source,
                  editor ? kColorIlluminated : kColorMaterialDiffuse);
    }
}

// A texture contour needs its map channel and vertex colours need channel 0. When the channel is
// absent or a face names a map vertex outside it, the node gets no contour or no vertex colours at
// all, rather than data for some of its corners.
TEST_F(CollectionTest, ContourSourcesAndVertexColours) {
    LFaceLaserParams objectX =
        WithKinds(LFaceLaserParams::kDefaultEdgeKinds | LFaceLaserParams::kContour);
    objectX.contour.axis = 3;
    LFaceLaserParams textureU = objectX;
    textureU.contour.axis = 0;
    textureU.contour.channel = 1;
    LFaceLaserParams vertexColours;
    vertexColours.color.useVertexColor = true;
    struct Case {
        const char* name;
        LFaceLaserParams params;
        bool channel1;
        bool channel0;
        bool badMapIndex;
        int32_t contours;
        bool perVertexColor;
    };
    const Case cases[] = {
        {"object x", objectX, false, false, false, 1, false},
        {"texture u", textureU, true, false, false, 1, false},
        {"texture u without the channel", textureU, false, false, false, 0, false},
        {"texture u with a map index outside", textureU, true, false, true, 0, false},
        {"vertex colours", vertexColours, false, true, false, 0, true},
        {"vertex colours without channel 0", vertexColours, false, false, false, 0, false},
        {"vertex colours with a map index outside", vertexColours, false, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(0, 10, -1)}, {{0, 1, 2}});
        for (const int channel : {0, 1}) {
            if (channel == 0 ? !c.channel0 : !c.channel1) {
                continue;
            }
            // The order matters: the channel is switched on before its vertices are counted, and
            // both come before values and map faces are written into it.
            mesh.setMapSupport(channel);
            mesh.setNumMapVerts(channel, 3);
            for (int i = 0; i < 3; ++i) {
                // The same values serve as texture coordinates and as colours: map vertex 1 is u =
                // 0.25 or the colour (0.25, 0.5, 1). Quarters and halves are exact in floating
                // point, so the checks below can compare for equality without a tolerance.
                mesh.mapVerts(channel)[i] = Point3(0.25f * static_cast<float>(i), 0.5f, 1.0f);
            }
            // Index 7 is beyond the three map vertices, while the other two corners stay valid: a
            // single bad corner is enough to drop the data.
            mesh.mapFaces(channel)[0].setTVerts(0, 1, c.badMapIndex ? 7 : 2);
        }
        shade_fixtures::Scene one;
        SetObjectParams(one.AddMesh(mesh), c.params);
        LLineExtractor e;
        ASSERT_TRUE(ExtractLaserFrame(e, OrthoRequest(&one.root, nullptr)));
        const LRenderNode& record = e.renderNodes[1];
        EXPECT_EQ(record.contourCount, c.contours);
        EXPECT_EQ(record.perVertexColor, c.perVertexColor);
        if (c.contours == 1) {
            const LContourData& contour = e.geometry.contours[record.firstContour];
            EXPECT_EQ(contour.setIndex, 0);
            EXPECT_EQ(contour.refs, nullptr);
            // Object x of the corners, or u of the map vertices.
            const double expected[3] = {0.0, c.params.contour.axis == 3 ? 10.0 : 0.25,
                                        c.params.contour.axis == 3 ? 0.0 : 0.5};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(e.geometry.values[contour.firstValue + i], expected[i]) << i;
            }
        }
        if (c.perVertexColor) {
            // Entry firstVertexColor + 1 belongs to mesh vertex 1. The expected colour goes
            // through SetRGBFloat, so the comparison does not depend on how fractions are rounded.
            const LZdvXColor& second = e.geometry.colors[record.firstVertexColor + 1];
            LZdvXColor expected;
            expected.SetRGBFloat(0.25f, 0.5f, 1.0f);
            EXPECT_EQ(second.r, expected.r);
            EXPECT_EQ(second.g, expected.g);
            EXPECT_EQ(second.b, expected.b);
        }
    }
}

TEST_F(CollectionTest, WorkersFillTheRunsAfterTheWalkAndStopAtTheAbortByte) {
    const Mesh quad =
        MakeMesh({Point3(0, 0, -1), Point3(10, 0, -1), Point3(10, 10, -1), Point3(0, 10, -1)},
                 {{0, 1, 2}, {0, 2, 3}});
    scene.AddMesh(quad);
    scene.AddMesh(quad, Placement(Point3(20, 0, 0), 0.0f, Point3(1, 1, 1)));
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted before the workers" : "finished");
        LLineExtractor e;
        MyRendererView view;
        // The frame is set up and walked by hand here, because ExtractLaserFrame would return only
        // after the workers are done and the state between the stages could not be seen.
        const LSceneWalk walk = SetupLaserFrame(e, OrthoRequest(&scene.root, nullptr), view);
        LExtractionWorkers pool;
        RendINodeEnumPass1 pass(e, walk, &pool, 3);
        EnumNodeTree(&scene.root, pass);
        // The walk made the host calls and allocated both nodes' runs in node order; the
        // geometry is left to the workers.
        ASSERT_EQ(e.renderNodes.GetCount(), 3);
        // Node 1 has two faces in entries 1 and 2, so node 2 starts at 3. With the runs fixed
        // during the walk, each node's faces have their place before the workers fill them in.
        EXPECT_EQ(e.renderNodes[2].firstFace, 3);
        EXPECT_EQ(e.geometry.clipTriangles.GetCount(), 1);
        EXPECT_EQ(e.renderNodes[2].size, 0.0);

        // The byte is set after the walk and before Finish, so the nodes and their runs exist in
        // both rounds and only the workers' part is left out.
        e.timeSliceExpired.store(abort ? 1 : 0);
        // Finish returns true in the aborted round as well, so its result does not tell a complete
        // collection from one that was stopped.
        EXPECT_TRUE(pass.Finish());
        EXPECT_EQ(e.geometry.clipTriangles.GetCount(), abort ? 1 : 5);
        EXPECT_EQ(e.renderNodes[2].size, abort ? 0.0 : 10.0);
        if (!abort) {
            // Entries 1 and 2 belong to node 1, and 3 and 4 to node 2: the clip list is in node
            // order, although workers do the filling.
            EXPECT_EQ(e.geometry.clipTriangles[3].owner, 2);
            // Neighbours are numbered within the node: face 1 names face 0 across the diagonal,
            // not entry 3 of the shared array.
            EXPECT_EQ(e.geometry.faceData[e.renderNodes[2].firstFace + 1].adj[0], 0);
        }
    }
}

} // namespace
