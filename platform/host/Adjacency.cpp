#include "platform/host/Adjacency.h"

namespace {

uint64_t EdgeKey(DWORD a, DWORD b) {
    return a < b ? (static_cast<uint64_t>(a) << 32) | b : (static_cast<uint64_t>(b) << 32) | a;
}

bool FaceInside(const Face& face, int vertexCount) {
    const DWORD count = static_cast<DWORD>(vertexCount);
    return face.v[0] < count && face.v[1] < count && face.v[2] < count;
}

} // namespace

AdjEdgeList::AdjEdgeList(const Mesh& mesh) : nverts(mesh.getNumVerts()) {
    for (int fi = 0; fi < mesh.getNumFaces(); ++fi) {
        const Face& face = mesh.getFace(fi);
        if (!FaceInside(face, nverts)) {
            continue;
        }
        const DWORD f = static_cast<DWORD>(fi);
        for (int k = 0; k < 3; ++k) {
            const DWORD a = face.v[k];
            const DWORD b = face.v[(k + 1) % 3];
            const auto [slot, added] = index.try_emplace(EdgeKey(a, b), edges.Count());
            if (added) {
                MEdge edge;
                edge.v[0] = a < b ? a : b;
                edge.v[1] = a < b ? b : a;
                edge.f[0] = f;
                if (edges.Append(1, &edge, edges.Count()) < 0) {
                    throw std::bad_alloc();
                }
                continue;
            }
            // A face that runs along the same edge twice counts once.
            MEdge& edge = edges[slot->second];
            if (edge.f[0] != f && edge.f[1] == UNDEFINED) {
                edge.f[1] = f;
            }
        }
    }
}

int AdjEdgeList::FindEdge(DWORD v0, DWORD v1) const {
    const auto found = index.find(EdgeKey(v0, v1));
    return found == index.end() ? -1 : found->second;
}

AdjFaceList::AdjFaceList(const Mesh& mesh, const AdjEdgeList& edges) {
    if (!list.SetCount(mesh.getNumFaces())) {
        throw std::bad_alloc();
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
