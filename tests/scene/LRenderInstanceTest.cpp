/*
 * Checks how scene nodes become render instances, each holding a world-space copy of its node's
 * mesh. The tests fill a scene, pass its request and table to CollectRenderInstances or
 * AddRenderInstance, and read the result back with FindRenderInstance. They cover which nodes are
 * kept, the geometry of the copies, objects that give no mesh, and when the table lets its
 * instances go. The last test covers the table's reusable per-vertex work arrays.
 */
#include "scene/LRenderInstance.h"

#include "platform/host/Shape.h"
#include "tests/scene/ShadeScene.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using shade_fixtures::MakeBox;
using shade_fixtures::MakeMesh;
using shade_fixtures::MakeQuad;
using shade_fixtures::Placement;
using shade_fixtures::Scene;

/// A mesh object that never renders (its clones neither).
class UnrenderableObject final : public TriObject {
public:
    BOOL IsRenderable() override { return FALSE; }
    // Makes a clone of this same type, so the clone refuses to render as well. The mesh is copied
    // here, and null is returned when the allocation fails.
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* clone = new (std::nothrow) UnrenderableObject();
        if (clone != nullptr) {
            clone->GetMesh() = GetMesh();
            BaseClone(this, clone, remap);
        }
        return clone;
    }
};

/// A geometric object without a render mesh.
class NoMeshObject final : public GeomObject {
public:
    // There is no mesh to copy, so BaseClone does all the work; a failed allocation returns null.
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* clone = new (std::nothrow) NoMeshObject();
        if (clone != nullptr) {
            BaseClone(this, clone, remap);
        }
        return clone;
    }
};

// The filters of AddRenderInstance, each alone, and a caller's mesh that passes every one.
TEST(LRenderInstanceTest, FiltersInOrderAndACallersMesh) {
    struct Case {
        const char* name;
        bool hidden;
        bool renderHidden;
        bool renderable;
        bool objectRenderable;
        bool selectedOnly;
        bool selected;
        // When set, the quad is handed in directly. The last row would be turned away by each of
        // the filters, so only the caller's mesh can explain why it is kept.
        bool callersMesh;
        bool expected;
    };
    // clang-format off
    const Case cases[] = {
        // name                          hidden renderHidden renderable object selOnly sel  mesh  kept
        {"plain node",                   false, false,       true,      true,  false, false, false, true},
        {"hidden node",                  true,  false,       true,      true,  false, false, false, false},
        {"hidden node, render hidden",   true,  true,        true,      true,  false, false, false, true},
        {"node not renderable",          false, false,       false,     true,  false, false, false, false},
        {"object not renderable",        false, false,       true,      false, false, false, false, false},
        {"not selected, selected only",  false, false,       true,      true,  true,  false, false, false},
        {"selected, selected only",      false, false,       true,      true,  true,  true,  false, true},
        {"hidden node, caller's mesh",   true,  false,       false,     false, true,  false, true,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each row, so no instance or request flag carries over from the row
        // before.
        Scene scene;
        const Mesh quad = MakeQuad(1.0f, 0.0f);
        INode* node = nullptr;
        if (c.objectRenderable) {
            node = scene.AddMesh(quad);
        } else {
            // AddMesh takes only a mesh, so a node with a special object type is put together by
            // hand and attached to the root.
            auto* object = new UnrenderableObject();
            object->GetMesh() = quad;
            node = new INode();
            node->SetObjectRef(object);
            scene.root.AttachChild(node);
        }
        node->Hide(c.hidden ? TRUE : FALSE);
        node->SetRenderable(c.renderable ? TRUE : FALSE);
        node->SetSelected(c.selected ? TRUE : FALSE);
        scene.request.renderHidden = c.renderHidden;
        scene.request.selectedOnly = c.selectedOnly;
        // Both the node's own mesh and the caller's are the same quad, so the face count below
        // holds for every kept row.
        CollectRenderInstances(scene.request, node, nullptr, c.callersMesh ? &quad : nullptr, false,
                               scene.table);
        LRenderInstance* instance = FindRenderInstance(node, scene.table);
        EXPECT_EQ(instance != nullptr, c.expected);
        if (instance != nullptr) {
            // Fatal, because the next line dereferences the mesh.
            ASSERT_NE(instance->mesh, nullptr);
            EXPECT_EQ(instance->mesh->getNumFaces(), 2);
        }
    }
}

// Geometry of an instance: world-space vertices, handedness, the box and sphere, and face
// normals that stay perpendicular to their faces under a scale that differs per axis.
TEST(LRenderInstanceTest, WorldSpaceCopyWithNormalsBoxAndSphere) {
    struct Case {
        const char* name;
        Mesh mesh;
        Matrix3 tm;
        // 1 when an odd number of axes is negated: scale (-1, 1, 1) mirrors, while (-1, -1, 1) is
        // only a half turn and gives 0.
        int mirrored;
        // The squared distance from the centre to the farthest vertex. For a unit box that is 3 *
        // 0.5 * 0.5 = 0.75, and for a single vertex 0. A negative value means no fixed number is
        // given, and the radius measured from the vertices is used instead.
        float radiusSq;
    };
    const Mesh box = MakeBox(Point3(0, 0, 0), Point3(1, 1, 1));
    // clang-format off
    const Case cases[] = {
        {"unit box moved", box, Placement(Point3(5, 0, 0)), 0, 0.75f},
        {"mirrored in x", box, Placement(Point3(), 0.0f, Point3(-1, 1, 1)), 1, 0.75f},
        {"mirrored twice", box, Placement(Point3(), 0.0f, Point3(-1, -1, 1)), 0, 0.75f},
        {"scaled 1, 2, 3 and turned", box, Placement(Point3(1, 2, 3), 0.5f, Point3(1, 2, 3)), 0,
         -1.0f},
        {"one vertex", MakeMesh({Point3(2, 3, 4)}, {}), Placement(Point3(1, 1, 1)), 0, 0.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        INode* node = scene.AddMesh(c.mesh, c.tm);
        AddRenderInstance(scene.request, node, scene.table);
        LRenderInstance* instance = FindRenderInstance(node, scene.table);
        ASSERT_NE(instance, nullptr);
        ASSERT_NE(instance->mesh, nullptr);
        const Mesh& m = *instance->mesh;
        EXPECT_EQ(instance->mirrored, c.mirrored);
        float radiusSq = 0.0f;
        for (int i = 0; i < m.getNumVerts(); ++i) {
            // Vertex i of the copy must be vertex i of the source moved to world space, so the
            // copy may not reorder vertices.
            const Point3 expected = c.mesh.getVert(i) * c.tm;
            EXPECT_NEAR(Length(m.getVert(i) - expected), 0.0f, 1e-5f);
            // The bounds are inclusive: with one vertex, both corners of the box may lie on it.
            EXPECT_LE(instance->bound.pmin.x, m.getVert(i).x);
            EXPECT_GE(instance->bound.pmax.z, m.getVert(i).z);
            // Measured from the instance's own centre, so centre and radius are checked as a pair.
            const Point3 e = m.getVert(i) - instance->centre;
            radiusSq = std::max(radiusSq, DotProd(e, e));
        }
        EXPECT_FLOAT_EQ(instance->radiusSq, c.radiusSq >= 0.0f ? c.radiusSq : radiusSq);
        for (int f = 0; f < m.getNumFaces(); ++f) {
            const Face& face = m.getFace(f);
            const Point3 n = m.getFaceNormal(f);
            const Point3 e1 =
                m.getVert(static_cast<int>(face.v[1])) - m.getVert(static_cast<int>(face.v[0]));
            const Point3 e2 =
                m.getVert(static_cast<int>(face.v[2])) - m.getVert(static_cast<int>(face.v[0]));
            // Dividing by the edge length holds short and long edges to the same tolerance, which
            // matters when the axes are scaled by 1, 2 and 3.
            EXPECT_NEAR(DotProd(n, e1) / Length(e1), 0.0f, 1e-5f);
            EXPECT_NEAR(DotProd(n, e2) / Length(e2), 0.0f, 1e-5f);
            // Outward stays outward, whichever way the faces now wind.
            const Point3 winding = CrossProd(e1, e2) * (instance->mirrored ? -1.0f : 1.0f);
            // Mirroring reverses the winding but not the outward side. For edges (1, 0, 0) and (0,
            // 1, 0) the cross product points to +z; mirrored in x, the first edge is (-1, 0, 0)
            // and the product points to -z, so it is negated before the comparison.
            EXPECT_GT(DotProd(n, winding), 0.0f);
        }
    }
}

// A node whose object gives no render mesh still gets an instance, without a mesh; a shape's
// ribbon mesh, made for the caller, is copied and deleted (the leak check would see it).
TEST(LRenderInstanceTest, ObjectsWithoutAndWithTemporaryRenderMeshes) {
    Scene scene;
    auto* empty = new INode();
    empty->SetObjectRef(new NoMeshObject());
    scene.root.AttachChild(empty);
    auto* ribbon = new PolylineShape();
    // Three points of an open line make two segments, and the ribbon has two triangles for each,
    // hence the four faces expected below.
    const Point3 line[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
    ASSERT_TRUE(ribbon->AddLine(line, 3, false));
    auto* shape = new INode();
    shape->SetObjectRef(ribbon);
    scene.root.AttachChild(shape);

    CollectRenderInstances(scene.request, &scene.root, nullptr, nullptr, true, scene.table);
    // The root itself adds no instance; only its two children count.
    ASSERT_EQ(scene.table.instances.Count(), 2);
    LRenderInstance* none = FindRenderInstance(empty, scene.table);
    ASSERT_NE(none, nullptr);
    // Finding an instance does not promise a mesh, so code that uses the result has to test both
    // pointers.
    EXPECT_EQ(none->mesh, nullptr);
    LRenderInstance* strip = FindRenderInstance(shape, scene.table);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->mesh, nullptr);
    EXPECT_EQ(strip->mesh->getNumFaces(), 4);
}

// The table's life: a collection of the whole scene survives FreeUnlessCollected, a single
// instance does not, Clear always empties; the node map and the linear search agree.
TEST(LRenderInstanceTest, TableLifeAndLookups) {
    Scene scene;
    INode* a = scene.AddMesh(MakeQuad(1.0f, 0.0f));
    INode* b = scene.AddMesh(MakeQuad(1.0f, 1.0f));
    const Mesh other = MakeQuad(2.0f, 0.0f);

    CollectRenderInstances(scene.request, &scene.root, nullptr, nullptr, true, scene.table);
    // Adds a second instance for the same node instead of replacing the first, so the table now
    // holds a, b and a again.
    CollectRenderInstances(scene.request, a, nullptr, &other, false, scene.table);
    ASSERT_EQ(scene.table.instances.Count(), 3);
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "linear search" : "node map");
        scene.table.referenceLoops = reference;
        // With two instances of one node, both kinds of lookup must return the earlier one.
        EXPECT_EQ(FindRenderInstance(a, scene.table), scene.table.instances[0]);
        EXPECT_EQ(FindRenderInstance(b, scene.table), scene.table.instances[1]);
        EXPECT_EQ(FindRenderInstance(&scene.root, scene.table), nullptr);
    }
    // Back to the node map, so the lookup after Clear shows that the map has been emptied along
    // with the list.
    scene.table.referenceLoops = false;

    // Set by hand here; this flag alone makes FreeUnlessCollected keep the instances.
    scene.table.collected = true;
    scene.table.FreeUnlessCollected();
    EXPECT_EQ(scene.table.instances.Count(), 3);
    scene.table.Clear();
    EXPECT_EQ(scene.table.instances.Count(), 0);
    // Clear must reset the flag too, or the single instance added below would survive
    // FreeUnlessCollected.
    EXPECT_FALSE(scene.table.collected);
    EXPECT_EQ(FindRenderInstance(a, scene.table), nullptr);

    AddRenderInstance(scene.request, a, scene.table);
    scene.table.FreeUnlessCollected();
    EXPECT_EQ(scene.table.instances.Count(), 0);
}

// A pointer from an earlier request stays valid as long as later requests are no larger, and the
// contents are kept. The three arrays are separate, so asking for one does not move another.
TEST(LRenderInstanceTest, WorkArraysGrowOnceAndKeepTheirStorage) {
    LRenderInstanceTable table;
    int32_t* counts = table.VertexCounts(5000);
    Point3* normals = table.VertexNormals(5000);
    Point3* colours = table.VertexColours(5000);
    ASSERT_NE(counts, nullptr);
    ASSERT_NE(normals, nullptr);
    ASSERT_NE(colours, nullptr);
    // Index 5000 is written after asking for 5000, so the block must hold at least 5001 entries.
    counts[5000] = 7;
    EXPECT_EQ(table.VertexCounts(5000), counts);
    // A smaller request returns the same block; it never shrinks.
    EXPECT_EQ(table.VertexCounts(10), counts);
    EXPECT_EQ(table.VertexNormals(5000), normals);
    EXPECT_EQ(table.VertexColours(4999), colours);
    EXPECT_EQ(counts[5000], 7);
    // A negative count gives null, even though a block already exists.
    EXPECT_EQ(table.VertexCounts(-1), nullptr);
}

} // namespace
