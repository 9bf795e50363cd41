#include "platform/host/Adjacency.h"

#include <algorithm>
#include <new>

namespace {

bool FaceInside(const Face& face, int vertexCount) {
    const DWORD count = static_cast<DWORD>(vertexCount);
    return face.v[0] < count && face.v[1] < count && face.v[2] < count;
}

/// One corner edge of a face: the higher vertex and the edge's place in face order (face * 3 +
/// corner), filed under the lower vertex.
struct CornerEdge {
    DWORD other;
    DWORD order;

    bool operator<(const CornerEdge& o) const noexcept {
        return other != o.other ? other < o.other : order < o.order;
    }
};

/// Sorts a vertex's few corner edges by higher vertex, face order kept among equal ones.
void SortCornerEdges(CornerEdge* begin, CornerEdge* end) {
    constexpr std::ptrdiff_t kInsertionLimit = 24;
    if (end - begin > kInsertionLimit) {
        std::sort(begin, end);
        return;
    }
    for (CornerEdge* i = begin + 1; i < end; ++i) {
        const CornerEdge moving = *i;
        CornerEdge* j = i;
        for (; j > begin && moving < *(j - 1); --j) {
            *j = *(j - 1);
        }
        *j = moving;
    }
}

} // namespace

AdjEdgeList::AdjEdgeList(const Mesh& mesh) : nverts(mesh.getNumVerts()) {
    const int faceCount = mesh.getNumFaces();
    const auto vertices = static_cast<size_t>(std::max(nverts, 0));
    const auto lower = [](DWORD a, DWORD b) { return a < b ? a : b; };
    const auto higher = [](DWORD a, DWORD b) { return a < b ? b : a; };

    // Every corner edge of every face under its lower vertex, in face order (a counting sort).
    first.assign(vertices + 1, 0);
    for (int fi = 0; fi < faceCount; ++fi) {
        const Face& face = mesh.getFace(fi);
        if (FaceInside(face, nverts)) {
            for (int k = 0; k < 3; ++k) {
                ++first[lower(face.v[k], face.v[(k + 1) % 3]) + 1];
            }
        }
    }
    for (size_t v = 0; v < vertices; ++v) {
        first[v + 1] += first[v];
    }
    std::vector<CornerEdge> corners(first[vertices]);
    used.assign(vertices, 0);
    for (int fi = 0; fi < faceCount; ++fi) {
        const Face& face = mesh.getFace(fi);
        if (!FaceInside(face, nverts)) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const DWORD a = face.v[k];
            const DWORD b = face.v[(k + 1) % 3];
            const DWORD v = lower(a, b);
            corners[first[v] + used[v]++] = {higher(a, b), static_cast<DWORD>(fi * 3 + k)};
        }
    }

    // Per vertex, the corner edges of one vertex pair lie together, the first in face order
    // ahead: one edge, with its first face and the first other face after it. Each edge is
    // marked at its first corner, so that numbering the marks in face order gives the edges in
    // the order of their first face.
    std::vector<MEdge> found;
    found.reserve(corners.size());
    // By face order (face * 3 + corner): the edge of that corner in `found` order, later in
    // `edges` order; UNDEFINED for the corners of a face outside the mesh.
    cornerEdges.assign(static_cast<size_t>(std::max(faceCount, 0)) * 3, UNDEFINED);
    for (size_t v = 0; v < vertices; ++v) {
        if (used[v] == 0) {
            // No face uses the vertex (a mesh without faces has no corners at all, and no
            // block to point into).
            continue;
        }
        CornerEdge* const begin = corners.data() + first[v];
        CornerEdge* const end = begin + used[v];
        SortCornerEdges(begin, end);
        for (CornerEdge* run = begin; run < end;) {
            MEdge edge;
            edge.v[0] = static_cast<DWORD>(v);
            edge.v[1] = run->other;
            edge.f[0] = run->order / 3;
            const auto index = static_cast<DWORD>(found.size());
            cornerEdges[run->order] = index;
            CornerEdge* next = run + 1;
            for (; next < end && next->other == run->other; ++next) {
                // A face that runs along the same edge twice counts once.
                if (edge.f[1] == UNDEFINED && next->order / 3 != edge.f[0]) {
                    edge.f[1] = next->order / 3;
                }
                cornerEdges[next->order] = index;
            }
            found.push_back(edge);
            run = next;
        }
    }
    // The edges numbered in the order of their first corner, which is their first face's.
    std::vector<DWORD> number(found.size(), UNDEFINED);
    if (!edges.SetCount(static_cast<int>(found.size()))) {
        throw std::bad_alloc();
    }
    DWORD count = 0;
    for (DWORD& e : cornerEdges) {
        if (e == UNDEFINED) {
            continue;
        }
        if (number[e] == UNDEFINED) {
            number[e] = count;
            edges[static_cast<int>(count++)] = found[e];
        }
        e = number[e];
    }

    // The lookup: per vertex its distinct pairs, ascending by the higher vertex.
    slots.resize(corners.size());
    size_t e = 0;
    for (size_t v = 0; v < vertices; ++v) {
        uint32_t n = 0;
        for (; e < found.size() && found[e].v[0] == v; ++e) {
            slots[first[v] + n++] = {found[e].v[1], number[e]};
        }
        used[v] = n;
    }
}

bool AdjEdgeList::IsListOf(const Mesh& mesh) const noexcept {
    return mesh.getNumVerts() == nverts &&
           cornerEdges.size() == static_cast<size_t>(std::max(mesh.getNumFaces(), 0)) * 3;
}

int AdjEdgeList::FindEdge(DWORD v0, DWORD v1) const {
    const DWORD v = v0 < v1 ? v0 : v1;
    const DWORD other = v0 < v1 ? v1 : v0;
    if (v >= used.size() || used[v] == 0) {
        return -1;
    }
    const Slot* const begin = slots.data() + first[v];
    const Slot* const end = begin + used[v];
    const Slot* const at = std::lower_bound(
        begin, end, other, [](const Slot& s, DWORD wanted) { return s.other < wanted; });
    return at != end && at->other == other ? static_cast<int>(at->edge) : -1;
}

AdjFaceList::AdjFaceList(const Mesh& mesh, const AdjEdgeList& edges) {
    if (!list.SetCount(mesh.getNumFaces())) {
        throw std::bad_alloc();
    }
    if (edges.IsListOf(mesh)) {
        // Each corner's edge is known: no lookups.
        for (int fi = 0; fi < mesh.getNumFaces(); ++fi) {
            const DWORD f = static_cast<DWORD>(fi);
            for (int k = 0; k < 3; ++k) {
                const DWORD e = edges.cornerEdges[static_cast<size_t>(fi) * 3 + k];
                if (e != UNDEFINED) {
                    const MEdge& edge = edges.edges[static_cast<int>(e)];
                    list[fi].f[k] = edge.f[0] == f ? edge.f[1] : edge.f[0];
                }
            }
        }
        return;
    }
    for (int fi = 0; fi < mesh.getNumFaces(); ++fi) {
        const Face& face = mesh.getFace(fi);
        if (!FaceInside(face, mesh.getNumVerts())) {
            continue;
        }
        const DWORD f = static_cast<DWORD>(fi);
        for (int k = 0; k < 3; ++k) {
            const int e = edges.FindEdge(face.v[k], face.v[(k + 1) % 3]);
            if (e < 0) {
                continue;
            }
            const MEdge& edge = edges.edges[e];
            list[fi].f[k] = edge.f[0] == f ? edge.f[1] : edge.f[0];
        }
    }
}
