#pragma once

// Meshes the host layer's tests build: a unit cube, a tetrahedron and loose triangles.

#include "platform/host/Mesh.h"

#include <initializer_list>

namespace host_fixtures {

struct Tri {
    DWORD a, b, c;
    DWORD groups = 1;
};

/// A mesh of the given vertices and faces (all edges visible, material 0).
inline Mesh MakeMesh(std::initializer_list<Point3> verts, std::initializer_list<Tri> faces) {
    Mesh mesh;
    mesh.setNumVerts(static_cast<int>(verts.size()));
    mesh.setNumFaces(static_cast<int>(faces.size()));
    int i = 0;
    for (const Point3& p : verts) {
        mesh.setVert(i++, p);
    }
    i = 0;
    for (const Tri& tri : faces) {
        Face& face = mesh.getFace(i++);
        face.setVerts(tri.a, tri.b, tri.c);
        face.setSmGroup(tri.groups);
        face.setEdgeVisFlags(1, 1, 1);
    }
    return mesh;
}

/// The unit cube from (0, 0, 0) to (1, 1, 1): vertex i at (i & 1, i >> 1 & 1, i >> 2 & 1), two
/// outward triangles per side in the order -z, +z, -x, +x, -y, +y. Side s gets the smoothing
/// groups sideGroups(s).
template <class Groups>
Mesh MakeCube(Groups sideGroups) {
    const DWORD quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                               {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    Mesh mesh;
    mesh.setNumVerts(8);
    mesh.setNumFaces(12);
    for (int i = 0; i < 8; ++i) {
        mesh.setVert(i, Point3(static_cast<float>(i & 1), static_cast<float>(i >> 1 & 1),
                               static_cast<float>(i >> 2 & 1)));
    }
    for (int s = 0; s < 6; ++s) {
        const DWORD* q = quads[s];
        Face& first = mesh.getFace(2 * s);
        first.setVerts(q[0], q[1], q[2]);
        Face& second = mesh.getFace(2 * s + 1);
        second.setVerts(q[0], q[2], q[3]);
        for (Face* face : {&first, &second}) {
            face->setSmGroup(sideGroups(s));
            face->setEdgeVisFlags(1, 1, 1);
        }
    }
    return mesh;
}

/// A closed tetrahedron with outward faces.
inline Mesh MakeTetrahedron() {
    return MakeMesh({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)},
                    {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

} // namespace host_fixtures
