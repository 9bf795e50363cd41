#include "platform/host/Mesh.h"

#include "platform/host/Adjacency.h"
#include "tests/platform/host/HostFixtures.h"
#include "tests/platform/host/NearValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using host_fixtures::MakeCube;
using host_fixtures::MakeMesh;
using host_fixtures::MakeTetrahedron;

TEST(MeshTest, FacesCarryVisibilityGroupsAndMaterial) {
    Face face;
    face.setEdgeVisFlags(1, 0, 1);
    face.setMatID(0xBEEF);
    EXPECT_EQ(face.getEdgeVis(0), 1);
    EXPECT_EQ(face.getEdgeVis(1), 0);
    EXPECT_EQ(face.getEdgeVis(2), 1);
    EXPECT_EQ(face.getMatID(), 0xBEEF);
    face.setEdgeVisFlags(0, 1, 0);
    EXPECT_EQ(face.getMatID(), 0xBEEF);
    EXPECT_EQ(face.flags & EDGE_ALL, EDGE_B);
}

// Map channels exist only when made; their map faces follow the face count.
TEST(MeshTest, MapChannels) {
    Mesh mesh = MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
    for (int mp : {-1, 0, 1, 99, 100}) {
        SCOPED_TRACE(mp);
        EXPECT_FALSE(mesh.mapSupport(mp));
        EXPECT_EQ(mesh.getNumMapVerts(mp), 0);
        EXPECT_EQ(mesh.mapVerts(mp), nullptr);
        EXPECT_EQ(mesh.mapFaces(mp), nullptr);
    }
    EXPECT_FALSE(mesh.setMapSupport(100));
    EXPECT_FALSE(mesh.setNumMapVerts(-1, 3));

    ASSERT_TRUE(mesh.setNumMapVerts(99, 3));
    EXPECT_TRUE(mesh.mapSupport(99));
    mesh.mapVerts(99)[2] = UVVert(0.5f, 0.25f, 1);
    mesh.mapFaces(99)[0].setTVerts(0, 1, 2);
    ASSERT_TRUE(mesh.setNumFaces(3, TRUE));
    EXPECT_EQ(mesh.mapFaces(99)[0].getTVert(2), 2u);
    EXPECT_EQ(mesh.mapFaces(99)[2].getTVert(0), 0u);
    ASSERT_TRUE(mesh.setNumMapVerts(99, 4, TRUE));
    EXPECT_EQ(mesh.mapVerts(99)[2], UVVert(0.5f, 0.25f, 1));

    ASSERT_TRUE(mesh.setMapSupport(0));
    EXPECT_EQ(mesh.getNumMapVerts(0), 0);
    EXPECT_NE(mesh.mapFaces(0), nullptr);
    ASSERT_TRUE(mesh.setMapSupport(0, FALSE));
    EXPECT_FALSE(mesh.mapSupport(0));
}

// A copy holds everything, and changes to it never reach the original.
TEST(MeshTest, CopiesKeepEveryChannel) {
    Mesh mesh = MakeTetrahedron();
    mesh.getFace(2).setMatID(7);
    mesh.setNumMapVerts(3, 2);
    mesh.mapVerts(3)[1] = UVVert(1, 2, 3);
    mesh.mapFaces(3)[1].setTVerts(1, 0, 1);
    mesh.selLevel = MESH_FACE;
    mesh.faceSel.Set(3);
    mesh.vertSel.Set(1);
    mesh.edgeSel.Set(11);
    mesh.setSpecifiedNormal(0, Point3(0, 0, -2));
    mesh.buildNormals();

    Mesh copy(mesh);
    Mesh assigned;
    assigned = mesh;
    for (Mesh* m : {&copy, &assigned}) {
        ASSERT_EQ(m->getNumVerts(), 4);
        ASSERT_EQ(m->getNumFaces(), 4);
        EXPECT_EQ(m->getVert(3), Point3(0, 0, 1));
        EXPECT_EQ(m->getFace(2).getMatID(), 7);
        EXPECT_EQ(m->getNumMapVerts(3), 2);
        EXPECT_EQ(m->mapVerts(3)[1], UVVert(1, 2, 3));
        EXPECT_EQ(m->mapFaces(3)[1].getTVert(0), 1u);
        EXPECT_EQ(m->selLevel, MESH_FACE);
        EXPECT_EQ(m->faceSel, mesh.faceSel);
        EXPECT_EQ(m->vertSel, mesh.vertSel);
        EXPECT_EQ(m->edgeSel, mesh.edgeSel);
        EXPECT_EQ(m->getFaceNormal(1), mesh.getFaceNormal(1));
        EXPECT_EQ(m->getRVert(0).rFlags, SPECIFIED_NORMAL | 1);
        EXPECT_EQ(m->getRVert(0).rn.getNormal(), Point3(0, 0, -1));
    }
    copy.mapVerts(3)[1] = UVVert();
    copy.setVert(3, Point3(9, 9, 9));
    copy.setNumFaces(1, TRUE);
    EXPECT_EQ(mesh.mapVerts(3)[1], UVVert(1, 2, 3));
    EXPECT_EQ(mesh.getVert(3), Point3(0, 0, 1));
    EXPECT_EQ(mesh.getNumFaces(), 4);

    // A rebuild takes the specified normal again, after any vertex edit.
    copy.setVert(0, Point3(5, 5, 5));
    copy.buildNormals();
    EXPECT_EQ(copy.getRVert(0).rn.getNormal(), Point3(0, 0, -1));
}

TEST(MeshTest, BoundingBox) {
    Mesh mesh = MakeTetrahedron();
    Box3 box = mesh.getBoundingBox();
    EXPECT_EQ(box.pmin, Point3(0, 0, 0));
    EXPECT_EQ(box.pmax, Point3(1, 1, 1));
    Matrix3 tm;
    tm.SetTrans(Point3(10, 0, 0));
    box = mesh.getBoundingBox(&tm);
    EXPECT_EQ(box.pmin, Point3(10, 0, 0));
    EXPECT_TRUE(Mesh().getBoundingBox().IsEmpty());
}

// Deleting and cloning faces carries their map faces, normals and selection bits along.
TEST(MeshTest, DeleteAndCloneFaces) {
    Mesh mesh = MakeCube([](int) { return DWORD{1}; });
    mesh.setNumMapVerts(1, 12);
    for (int f = 0; f < 12; ++f) {
        mesh.getFace(f).setMatID(static_cast<MtlID>(f));
        mesh.mapFaces(1)[f].setTVerts(f, f, f);
        mesh.faceSel.Set(f, f % 2);
        mesh.edgeSel.Set(3 * f + 2, f % 3 == 0);
    }
    BitArray gone(20); // longer than the face count: the rest is ignored
    for (int f : {0, 3, 4, 11, 15}) {
        gone.Set(f);
    }
    ASSERT_TRUE(mesh.DeleteFaceSet(gone));
    const std::vector<int> kept = {1, 2, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(mesh.getNumFaces(), static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]);
        const int f = static_cast<int>(i);
        EXPECT_EQ(mesh.getFace(f).getMatID(), kept[i]);
        EXPECT_EQ(mesh.mapFaces(1)[f].getTVert(1), static_cast<DWORD>(kept[i]));
        EXPECT_EQ(mesh.faceSel[f], kept[i] % 2);
        EXPECT_EQ(mesh.edgeSel[3 * f + 2], kept[i] % 3 == 0 ? 1 : 0);
    }
    EXPECT_EQ(mesh.faceSel.GetSize(), 8);
    EXPECT_EQ(mesh.edgeSel.GetSize(), 24);

    BitArray twice(3); // shorter than the face count: the rest is unflagged
    twice.Set(0);
    twice.Set(2);
    ASSERT_TRUE(mesh.CloneFaces(twice));
    ASSERT_EQ(mesh.getNumFaces(), 10);
    EXPECT_EQ(mesh.getFace(8).getMatID(), 1);
    EXPECT_EQ(mesh.getFace(9).getMatID(), 5);
    EXPECT_EQ(mesh.mapFaces(1)[9].getTVert(0), 5u);
    EXPECT_EQ(mesh.faceSel[9], 1);
}

// Attaching moves the other mesh's indices behind this one's; a map channel only one side has
// gets a zero map vertex for the other side's faces.
TEST(MeshTest, AttachMesh) {
    Mesh mesh = MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
    mesh.setNumMapVerts(1, 3);
    mesh.mapFaces(1)[0].setTVerts(0, 1, 2);
    Mesh other = MakeMesh({Point3(5, 0, 0), Point3(6, 0, 0), Point3(5, 1, 0), Point3(6, 1, 0)},
                          {{0, 1, 2}, {1, 3, 2}});
    other.setNumMapVerts(2, 1);
    other.mapVerts(2)[0] = UVVert(7, 7, 7);
    other.faceSel.Set(1);
    ASSERT_TRUE(mesh.AttachMesh(other));

    ASSERT_EQ(mesh.getNumVerts(), 7);
    ASSERT_EQ(mesh.getNumFaces(), 3);
    EXPECT_EQ(mesh.getFace(2).v[1], 6u);
    EXPECT_EQ(mesh.getVert(6), Point3(6, 1, 0));
    // Channel 1 was ours only: one zero map vertex behind ours, used by their faces.
    ASSERT_EQ(mesh.getNumMapVerts(1), 4);
    EXPECT_EQ(mesh.mapFaces(1)[0].getTVert(2), 2u);
    EXPECT_EQ(mesh.mapFaces(1)[2].getTVert(0), 3u);
    // Channel 2 was theirs only: vertex 0 is zero for our face, theirs follow it.
    ASSERT_EQ(mesh.getNumMapVerts(2), 2);
    EXPECT_EQ(mesh.mapVerts(2)[0], UVVert());
    EXPECT_EQ(mesh.mapVerts(2)[1], UVVert(7, 7, 7));
    EXPECT_EQ(mesh.mapFaces(2)[0].getTVert(0), 0u);
    EXPECT_EQ(mesh.mapFaces(2)[1].getTVert(0), 1u);
    EXPECT_EQ(mesh.faceSel.GetSize(), 3);
    EXPECT_EQ(mesh.faceSel[2], 1);
    EXPECT_EQ(mesh.edgeSel.GetSize(), 9);

    // A mesh attached to itself doubles.
    ASSERT_TRUE(mesh.AttachMesh(mesh));
    EXPECT_EQ(mesh.getNumFaces(), 6);
    EXPECT_EQ(mesh.getFace(5).v[0], 7u + 4u);
}

// --- Adjacency -------------------------------------------------------------------------------

TEST(AdjacencyTest, NeighboursAcrossEdges) {
    struct Row {
        const char* name;
        Mesh mesh;
        std::vector<AdjFace> expected;
    };
    constexpr DWORD none = UNDEFINED;
    const Row rows[] = {
        // Every face of the closed tetrahedron meets each other face across one edge.
        {"tetrahedron", MakeTetrahedron(), {{{2, 3, 1}}, {{0, 3, 2}}, {{1, 3, 0}}, {{0, 2, 1}}}},
        // Two triangles of a quad share only the diagonal; the rest is border.
        {"open quad",
         MakeMesh({Point3(), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)},
                  {{0, 1, 2}, {0, 2, 3}}),
         {{{none, none, 1}}, {{0, none, none}}}},
        // Both faces run along edge 0-1 the same way: direction does not matter.
        {"same direction",
         MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, -1, 0)},
                  {{0, 1, 2}, {0, 1, 3}}),
         {{{1, none, none}}, {{0, none, none}}}},
        // Three faces on edge 0-1: the first two pair up, the third takes the first.
        {"three-face edge",
         MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, -1, 0), Point3(0, 0, 1)},
                  {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}),
         {{{1, none, none}}, {{0, none, none}}, {{0, none, none}}}},
        // A face with a vertex outside the mesh has no edges.
        {"bad index",
         MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}, {0, 1, 9}}),
         {{{none, none, none}}, {{none, none, none}}}},
        // Vertices without faces (no corner at all), and a face that uses none of its own.
        {"no faces", MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0)}, {}), {}},
        {"only a bad face",
         MakeMesh({Point3(), Point3(1, 0, 0)}, {{0, 1, 5}}),
         {{{none, none, none}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AdjEdgeList edges(row.mesh);
        const AdjFaceList faces(row.mesh, edges);
        // A vertex that no face uses has no edge to find.
        if (row.expected.empty()) {
            EXPECT_EQ(edges.FindEdge(0, 1), -1);
            EXPECT_EQ(edges.edges.Count(), 0);
        }
        ASSERT_EQ(faces.list.Count(), static_cast<int>(row.expected.size()));
        for (size_t f = 0; f < row.expected.size(); ++f) {
            SCOPED_TRACE(f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(faces[static_cast<int>(f)].f[k], row.expected[f].f[k]) << "edge " << k;
            }
        }
    }
}

TEST(AdjacencyTest, EdgeListHoldsEachEdgeOnce) {
    const Mesh cube = MakeCube([](int) { return DWORD{1}; });
    const AdjEdgeList edges(cube);
    EXPECT_EQ(edges.edges.Count(), 18); // 12 cube edges and 6 diagonals
    EXPECT_EQ(edges.nverts, 8);
    const int e = edges.FindEdge(7, 5);
    ASSERT_GE(e, 0);
    EXPECT_EQ(edges.FindEdge(5, 7), e);
    EXPECT_EQ(edges.edges[e].v[0], 5u);
    EXPECT_EQ(edges.edges[e].v[1], 7u);
    EXPECT_NE(edges.edges[e].f[1], UNDEFINED);
    EXPECT_EQ(edges.FindEdge(0, 7), -1);
}

// Seeded meshes against a plain reference: every edge once in the order of its first face,
// its first two faces, every lookup, and each face's neighbours. The meshes have faces that
// repeat a vertex, faces beyond the vertices, edges of many faces and a fan whose hub has more
// edges than a short sort handles.
TEST(AdjacencyTest, SeededMeshesMatchAPlainReference) {
    struct Shape {
        const char* name;
        int vertices;
        int faces;
        int fan; ///< faces around vertex 0 besides the random ones
    };
    static const Shape shapes[] = {
        {"dense", 12, 200, 0}, {"sparse", 400, 300, 0}, {"fan", 300, 50, 250}, {"empty", 0, 5, 0}};
    for (const Shape& shape : shapes) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(shape.name) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            const DWORD span = static_cast<DWORD>(shape.vertices) + 2; // some beyond the mesh
            std::uniform_int_distribution<DWORD> vertex(0, span - 1);
            Mesh mesh;
            mesh.setNumVerts(shape.vertices);
            mesh.setNumFaces(shape.faces + shape.fan);
            for (int f = 0; f < shape.faces + shape.fan; ++f) {
                const DWORD hub = f < shape.fan ? 0 : vertex(rng);
                const DWORD rim = f < shape.fan ? static_cast<DWORD>(f % 120 + 1) : vertex(rng);
                mesh.getFace(f).setVerts(hub, rim, f < shape.fan ? rim + 1 : vertex(rng));
            }

            // The reference: a sorted map from the vertex pair to the edge's index.
            std::map<std::pair<DWORD, DWORD>, int> index;
            std::vector<MEdge> expected;
            for (int f = 0; f < mesh.getNumFaces(); ++f) {
                const Face& face = mesh.getFace(f);
                if (std::max({face.v[0], face.v[1], face.v[2]}) >=
                    static_cast<DWORD>(shape.vertices)) {
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    const DWORD a = std::min(face.v[k], face.v[(k + 1) % 3]);
                    const DWORD b = std::max(face.v[k], face.v[(k + 1) % 3]);
                    const auto [at, added] =
                        index.try_emplace({a, b}, static_cast<int>(expected.size()));
                    if (added) {
                        MEdge edge;
                        edge.v[0] = a;
                        edge.v[1] = b;
                        edge.f[0] = static_cast<DWORD>(f);
                        expected.push_back(edge);
                    } else if (MEdge& edge = expected[static_cast<size_t>(at->second)];
                               edge.f[0] != static_cast<DWORD>(f) && edge.f[1] == UNDEFINED) {
                        edge.f[1] = static_cast<DWORD>(f);
                    }
                }
            }

            const AdjEdgeList edges(mesh);
            ASSERT_EQ(edges.edges.Count(), static_cast<int>(expected.size()));
            for (int e = 0; e < edges.edges.Count(); ++e) {
                SCOPED_TRACE(e);
                const MEdge& want = expected[static_cast<size_t>(e)];
                EXPECT_EQ(edges.edges[e].v[0], want.v[0]);
                EXPECT_EQ(edges.edges[e].v[1], want.v[1]);
                EXPECT_EQ(edges.edges[e].f[0], want.f[0]);
                EXPECT_EQ(edges.edges[e].f[1], want.f[1]);
            }
            for (DWORD a = 0; a < span; ++a) {
                for (DWORD b = 0; b < span; ++b) {
                    const auto at = index.find({std::min(a, b), std::max(a, b)});
                    ASSERT_EQ(edges.FindEdge(a, b), at == index.end() ? -1 : at->second)
                        << a << "-" << b;
                }
            }
            const AdjFaceList faces(mesh, edges);
            for (int f = 0; f < mesh.getNumFaces(); ++f) {
                const Face& face = mesh.getFace(f);
                for (int k = 0; k < 3; ++k) {
                    const auto at = index.find({std::min(face.v[k], face.v[(k + 1) % 3]),
                                                std::max(face.v[k], face.v[(k + 1) % 3])});
                    const bool inside = std::max({face.v[0], face.v[1], face.v[2]}) <
                                        static_cast<DWORD>(shape.vertices);
                    DWORD want = UNDEFINED;
                    if (inside && at != index.end()) {
                        const MEdge& edge = expected[static_cast<size_t>(at->second)];
                        want = edge.f[0] == static_cast<DWORD>(f) ? edge.f[1] : edge.f[0];
                    }
                    EXPECT_EQ(faces[f].f[k], want) << "face " << f << " edge " << k;
                }
            }
        }
    }
}

// --- Render normals --------------------------------------------------------------------------

TEST(RenderNormalsTest, SmoothingGroupsAtAVertex) {
    const Point3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // A roof: two faces on the x axis, one facing +z, one facing +y.
    const auto roof = [](DWORD first, DWORD second) {
        return MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)},
                        {{0, 1, 2, first}, {0, 3, 1, second}});
    };
    // A fan around the x axis of four faces facing +z, +y, -z and -y, with the given groups.
    const auto fan = [](DWORD a, DWORD b, DWORD c, DWORD d) {
        return MakeMesh({Point3(), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1),
                         Point3(0, -1, 0), Point3(0, 0, -1)},
                        {{0, 1, 2, a}, {0, 3, 1, b}, {0, 1, 4, c}, {0, 5, 1, d}});
    };
    struct Row {
        const char* name;
        Mesh mesh;
        int vertex;
        std::vector<RNormal> expected;
    };
    const float r = 1.0f / std::sqrt(2.0f);
    const Row rows[] = {
        {"cube corner, a group per side",
         MakeCube([](int s) { return DWORD{1} << s; }),
         7,
         {{z, 2}, {x, 8}, {y, 32}}},
        // Vertex 1 lies in one triangle of -z and of -y, and in both of +x.
        {"cube corner, one group",
         MakeCube([](int) { return DWORD{1}; }),
         1,
         {{Normalize(Point3(2, -1, -1)), 1}}},
        {"roof, one group", roof(1, 1), 1, {{Point3(0, r, r), 1}}},
        {"roof, two groups", roof(1, 2), 0, {{z, 1}, {y, 2}}},
        {"roof, group 0 on one side", roof(0, 4), 1, {{y, 4}}},
        {"roof, group 0 everywhere", roof(0, 0), 0, {}},
        // Groups 1 and 2 join through the face of both; group 8 stays apart.
        {"two groups joined through a face",
         fan(1, 3, 2, 8),
         0,
         {{Point3(0, 1, 0), 3}, {Point3(0, -1, 0), 8}}},
        {"two groups joined by a later face",
         fan(1, 2, 3, 8),
         0,
         {{Point3(0, 1, 0), 3}, {Point3(0, -1, 0), 8}}},
        {"four groups apart", fan(1, 2, 4, 8), 0, {{z, 1}, {y, 2}, {-z, 4}, {-y, 8}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh mesh = row.mesh;
        mesh.buildNormals();
        const RVertex& rv = mesh.getRVert(row.vertex);
        ASSERT_EQ(static_cast<int>(rv.rFlags & NORCT_MASK), static_cast<int>(row.expected.size()));
        EXPECT_EQ(rv.rFlags & SPECIFIED_NORMAL, 0u);
        if (row.expected.size() == 1) {
            ExpectNear(rv.rn.getNormal(), row.expected[0].getNormal());
            EXPECT_EQ(rv.rn.getSmGroup(), row.expected[0].getSmGroup());
            EXPECT_TRUE(rv.ern.empty());
            continue;
        }
        ASSERT_EQ(rv.ern.size(), row.expected.size());
        for (size_t i = 0; i < rv.ern.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear(rv.ern[i].getNormal(), row.expected[i].getNormal());
            EXPECT_EQ(rv.ern[i].getSmGroup(), row.expected[i].getSmGroup());
        }
    }
}

TEST(RenderNormalsTest, FaceNormals) {
    Mesh mesh = MakeMesh({Point3(), Point3(2, 0, 0), Point3(0, 2, 0), Point3(4, 0, 0)},
                         {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}, {0, 1, 7}});
    mesh.buildNormals();
    EXPECT_EQ(mesh.getFaceNormal(0), Point3(0, 0, 1));
    EXPECT_EQ(mesh.getFaceNormal(1), Point3(0, 0, -1));
    EXPECT_EQ(mesh.getFaceNormal(2), Point3()); // collinear: no area
    EXPECT_EQ(mesh.getFaceNormal(3), Point3()); // vertex outside the mesh
    mesh.setFaceNormal(0, Point3(1, 0, 0));
    EXPECT_EQ(mesh.getFaceNormal(0), Point3(1, 0, 0));
}

} // namespace
