/*
 * Stores polylines and builds a ribbon mesh from them on request. GetRenderMesh walks the lines
 * twice, first to size the mesh and then to fill it, so both passes must skip the same lines and
 * count segments alike, or the indices run past the arrays. Clone copies the lines and thickness
 * before it calls BaseClone.
 */
#include "platform/host/Shape.h"

BOOL PolylineShape::AddLine(const Point3* points, int n, bool closed) {
    try {
        // A negative n is taken as 0; the empty line is still stored and the result is TRUE.
        lines.push_back(Line{std::vector<Point3>(points, points + (n > 0 ? n : 0)), closed});
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

Mesh* PolylineShape::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = TRUE;
    int vertexCount = 0;
    int faceCount = 0;
    for (const Line& line : lines) {
        const int n = static_cast<int>(line.points.size());
        if (n >= 2) {
            vertexCount += 2 * n;
            // Four points give 8 vertices either way, but 8 faces when closed (4 segments) and 6
            // when open (3 segments).
            faceCount += 2 * (line.closed ? n : n - 1);
        }
    }
    auto* mesh = new (std::nothrow) Mesh();
    if (mesh == nullptr || !mesh->setNumVerts(vertexCount) || !mesh->setNumFaces(faceCount)) {
        // Deleting null does nothing, so one branch serves both a failed allocation and a failed
        // resize.
        delete mesh;
        return nullptr;
    }
    const Point3 half(0.0f, 0.0f, thickness * 0.5f);
    int v = 0;
    int f = 0;
    for (const Line& line : lines) {
        const int n = static_cast<int>(line.points.size());
        if (n < 2) {
            continue;
        }
        // Vertex 2k is the bottom of point k, 2k + 1 its top.
        for (int k = 0; k < n; ++k) {
            mesh->setVert(v + 2 * k, line.points[static_cast<size_t>(k)] - half);
            mesh->setVert(v + 2 * k + 1, line.points[static_cast<size_t>(k)] + half);
        }
        const int segments = line.closed ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            // The wrap to 0 happens only on a closed line, at i = n - 1; an open line stops at i =
            // n - 2.
            const int j = (i + 1) % n;
            const DWORD bi = static_cast<DWORD>(v + 2 * i);
            const DWORD bj = static_cast<DWORD>(v + 2 * j);
            Face& lower = mesh->getFace(f++);
            lower.setVerts(bi, bj, bj + 1);
            lower.setEdgeVisFlags(1, 1, 0);
            lower.setSmGroup(1);
            Face& upper = mesh->getFace(f++);
            upper.setVerts(bi, bj + 1, bi + 1);
            upper.setEdgeVisFlags(0, 1, 1);
            upper.setSmGroup(1);
        }
        // Moves the base index past this line's vertices; skipped lines own none and must not
        // advance it.
        v += 2 * n;
    }
    return mesh;
}

ReferenceTarget* PolylineShape::Clone(RemapDir& remap) {
    auto* clone = new (std::nothrow) PolylineShape();
    if (clone == nullptr) {
        return nullptr;
    }
    try {
        clone->lines = lines;
    } catch (const std::bad_alloc&) {
        clone->DeleteThis();
        return nullptr;
    }
    clone->thickness = thickness;
    BaseClone(this, clone, remap);
    return clone;
}
