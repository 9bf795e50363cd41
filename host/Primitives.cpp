/*
 * Each mesh is made by a function that appends vertices, map vertices and triangles to a builder,
 * which then sizes the target mesh and copies everything over. Triangles name their corners by
 * position in the append order, so the index formulas in a builder hold only as long as its loops
 * append in the matching order. The mesh is first touched when the lists are complete, so running
 * out of memory while collecting leaves it as it was. The rectangle needs no builder: its four
 * corners go straight to the shape.
 */
#include "host/Primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace host {
namespace {

/// Collects vertices, map vertices and triangles, then fills a mesh at once.
class MeshBuilder {
public:
    int Vertex(const Point3& p) {
        verts.push_back(p);
        return static_cast<int>(verts.size()) - 1;
    }

    int MapVertex(float u, float v) {
        mapVerts.emplace_back(u, v, 0.0f);
        return static_cast<int>(mapVerts.size()) - 1;
    }

    /// A triangle with the visibility of its three edges.
    void Tri(const int (&v)[3], const int (&t)[3], DWORD groups, MtlID material,
             const int (&visible)[3]) {
        // The face and its map face are pushed together, so the two lists stay equally long and
        // entry f of one belongs to entry f of the other. The corners in `v` index the vertices
        // and those in `t` the map vertices, which are counted separately.
        Face face;
        face.setVerts(static_cast<DWORD>(v[0]), static_cast<DWORD>(v[1]), static_cast<DWORD>(v[2]));
        face.setSmGroup(groups);
        face.setEdgeVisFlags(visible[0], visible[1], visible[2]);
        face.setMatID(material);
        faces.push_back(face);
        TVFace map;
        map.setTVerts(static_cast<DWORD>(t[0]), static_cast<DWORD>(t[1]), static_cast<DWORD>(t[2]));
        mapFaces.push_back(map);
    }

    /// A quad a-b-c-d (counter-clockwise seen from outside) as the triangles a-b-c and a-c-d,
    /// their diagonal a-c invisible.
    void Quad(const int (&v)[4], const int (&t)[4], DWORD groups, MtlID material) {
        // The edges run v0-v1, v1-v2, v2-v0, so the diagonal is the last edge of a-b-c and the
        // first of a-c-d.
        Tri({v[0], v[1], v[2]}, {t[0], t[1], t[2]}, groups, material, {1, 1, 0});
        Tri({v[0], v[2], v[3]}, {t[0], t[2], t[3]}, groups, material, {0, 1, 1});
    }

    bool Fill(Mesh& mesh) const {
        const int vertexCount = static_cast<int>(verts.size());
        const int faceCount = static_cast<int>(faces.size());
        const int mapCount = static_cast<int>(mapVerts.size());
        // The arrays get their sizes before any pointer into them is taken. A refusal ends the
        // fill without putting back sizes already set.
        if (!mesh.setNumVerts(vertexCount) || !mesh.setNumFaces(faceCount) ||
            !mesh.setNumMapVerts(1, mapCount)) {
            return false;
        }
        std::copy(verts.begin(), verts.end(), mesh.getVertPtr(0));
        for (int f = 0; f < faceCount; ++f) {
            mesh.getFace(f) = faces[static_cast<size_t>(f)];
            mesh.mapFaces(1)[f] = mapFaces[static_cast<size_t>(f)];
        }
        std::copy(mapVerts.begin(), mapVerts.end(), mesh.mapVerts(1));
        return true;
    }

private:
    std::vector<Point3> verts;
    std::vector<Point3> mapVerts;
    std::vector<Face> faces;
    std::vector<TVFace> mapFaces;
};

// The angle is in radians from +x towards +y; the sums stay in double until the final narrowing.
Point3 Polar(double angle, double radius, double z) {
    return Point3(static_cast<float>(radius * std::cos(angle)),
                  static_cast<float>(radius * std::sin(angle)), static_cast<float>(z));
}

int ClampSegments(int segments, int least) {
    return std::clamp(segments, least, kMaxSegments);
}

/// Runs `build` on a builder and fills the mesh; false when memory runs out on the way.
template <class Build>
bool Make(Mesh& mesh, Build build) {
    // Only a failed allocation becomes false; any other exception passes through to the caller.
    try {
        MeshBuilder builder;
        build(builder);
        return builder.Fill(mesh);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool BuildBox(Mesh& mesh, float width, float length, float height) {
    return Make(mesh, [=](MeshBuilder& b) {
        const float x = width * 0.5f;
        const float y = length * 0.5f;
        int v[8];
        for (int i = 0; i < 8; ++i) {
            // Corners 0-3 at the bottom, 4-7 at the top, counter-clockwise seen from above.
            const bool right = i % 4 == 1 || i % 4 == 2;
            const bool back = i % 4 >= 2;
            // Corner 6, for example, has 6 % 4 = 2, so it is right, back and top: (x, y, height).
            v[i] = b.Vertex(Point3(right ? x : -x, back ? y : -y, i >= 4 ? height : 0.0f));
        }
        // The position in this table decides both the smoothing group and the material id: side 3
        // (+x) gets group bit 8 and id 3. The bottom runs 0-3-2-1 so that it faces down.
        const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (int s = 0; s < 6; ++s) {
            // The eight corners are shared, but each side adds four map vertices of its own (24 in
            // all) to show the whole texture square.
            const int t[4] = {b.MapVertex(0, 0), b.MapVertex(1, 0), b.MapVertex(1, 1),
                              b.MapVertex(0, 1)};
            b.Quad({v[sides[s][0]], v[sides[s][1]], v[sides[s][2]], v[sides[s][3]]}, t,
                   DWORD{1} << s, static_cast<MtlID>(s));
        }
    });
}

bool BuildSphere(Mesh& mesh, float radius, int segments) {
    const int around = ClampSegments(segments, kMinSegments);
    // 24 segments give 12 bands; 3 segments would give 1, which is raised to 2 so that a ring
    // exists between the poles.
    const int bands = std::max(2, around / 2);
    return Make(mesh, [=](MeshBuilder& b) {
        // Rings 1 .. bands - 1 from the north pole down; ring k, point i at vertex
        // 1 + (k - 1) * around + i.
        const int north = b.Vertex(Point3(0.0f, 0.0f, radius));
        for (int k = 1; k < bands; ++k) {
            const double polar = std::numbers::pi * k / bands;
            for (int i = 0; i < around; ++i) {
                b.Vertex(Polar(2.0 * std::numbers::pi * i / around, radius * std::sin(polar),
                               radius * std::cos(polar)));
            }
        }
        const int south = b.Vertex(Point3(0.0f, 0.0f, -radius));
        // The 1 skips the north pole, which must therefore be appended first. The modulo closes
        // the ring: with 8 around, ring(2, 3) is 12 and ring(1, 8) is 1 again.
        const auto ring = [around](int k, int i) { return 1 + (k - 1) * around + i % around; };
        // Map vertices: a grid of (around + 1) x (bands + 1), row k at v = 1 - k / bands.
        std::vector<int> grid;
        // The extra column repeats the seam at u = 1. Sharing column 0 instead would run the
        // texture backwards across the last strip.
        for (int k = 0; k <= bands; ++k) {
            for (int i = 0; i <= around; ++i) {
                grid.push_back(b.MapVertex(static_cast<float>(i) / around,
                                           1.0f - static_cast<float>(k) / bands));
            }
        }
        const auto uv = [&grid, around](int k, int i) {
            return grid[static_cast<size_t>(k * (around + 1) + i)];
        };
        // Each column is a triangle at either pole with bands - 2 quads between, none when there
        // are 2 bands. The south triangle takes its ring points in reverse order to face outwards.
        for (int i = 0; i < around; ++i) {
            b.Tri({north, ring(1, i), ring(1, i + 1)}, {uv(0, i), uv(1, i), uv(1, i + 1)}, 1, 0,
                  {1, 1, 1});
            for (int k = 1; k + 1 < bands; ++k) {
                b.Quad({ring(k, i), ring(k + 1, i), ring(k + 1, i + 1), ring(k, i + 1)},
                       {uv(k, i), uv(k + 1, i), uv(k + 1, i + 1), uv(k, i + 1)}, 1, 0);
            }
            b.Tri({south, ring(bands - 1, i + 1), ring(bands - 1, i)},
                  {uv(bands, i), uv(bands - 1, i + 1), uv(bands - 1, i)}, 1, 0, {1, 1, 1});
        }
    });
}

bool BuildPlane(Mesh& mesh, float width, float length, int widthSegments, int lengthSegments) {
    // The lower limit of 1 also keeps the divisions by nx and ny below from dividing by zero.
    const int nx = std::clamp(widthSegments, 1, kMaxSegments);
    const int ny = std::clamp(lengthSegments, 1, kMaxSegments);
    return Make(mesh, [=](MeshBuilder& b) {
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                const float u = static_cast<float>(i) / nx;
                const float v = static_cast<float>(j) / ny;
                b.Vertex(Point3((u - 0.5f) * width, (v - 0.5f) * length, 0.0f));
                b.MapVertex(u, v);
            }
        }
        const auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                const int q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                // Vertices and map vertices were appended in step, so the same four indices serve
                // for both. With nx = 2, at(1, 1) is 4.
                b.Quad(q, q, 1, 0);
            }
        }
    });
}

bool BuildTorus(Mesh& mesh, float radius, float tubeRadius, int segments, int sides) {
    const int around = ClampSegments(segments, kMinSegments);
    const int tube = ClampSegments(sides, kMinSegments);
    return Make(mesh, [=](MeshBuilder& b) {
        for (int i = 0; i < around; ++i) {
            const double ring = 2.0 * std::numbers::pi * i / around;
            for (int j = 0; j < tube; ++j) {
                const double angle = 2.0 * std::numbers::pi * j / tube;
                // `radius` reaches to the middle of the tube: with 10 and a tube of 2, the points
                // lie from 12 (angle 0) to 8 (half a turn) from the axis.
                b.Vertex(Polar(ring, radius + tubeRadius * std::cos(angle),
                               tubeRadius * std::sin(angle)));
            }
        }
        for (int i = 0; i <= around; ++i) {
            for (int j = 0; j <= tube; ++j) {
                b.MapVertex(static_cast<float>(i) / around, static_cast<float>(j) / tube);
            }
        }
        // Vertices wrap in both directions, while the map grid has an extra row and column for its
        // seams. With 4 around and 3 sides, at(4, 3) is vertex 0 but uv(4, 3) is 19, the last of
        // 20.
        const auto at = [around, tube](int i, int j) { return (i % around) * tube + j % tube; };
        const auto uv = [tube](int i, int j) { return i * (tube + 1) + j; };
        for (int i = 0; i < around; ++i) {
            for (int j = 0; j < tube; ++j) {
                b.Quad({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)},
                       {uv(i, j), uv(i + 1, j), uv(i + 1, j + 1), uv(i, j + 1)}, 1, 0);
            }
        }
    });
}

bool BuildRect(PolylineShape& shape, float width, float length) {
    const float x = width * 0.5f;
    const float y = length * 0.5f;
    const Point3 corners[4] = {Point3(-x, -y, 0), Point3(x, -y, 0), Point3(x, y, 0),
                               Point3(-x, y, 0)};
    // The line is added as closed, so the first corner is not repeated at the end.
    return shape.AddLine(corners, 4, true) != FALSE;
}

} // namespace host
