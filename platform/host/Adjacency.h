#pragma once

// Edge and face adjacency of a mesh.
//
// An edge is the unordered pair of its two vertices: two faces are neighbours across an edge
// whatever direction each runs along it. An edge used by more than two faces keeps its first
// two (in face order); every other face of such an edge takes the first one as its neighbour.
// Faces with a vertex index outside the mesh have no edges and no neighbours. Building either
// list throws std::bad_alloc when memory runs out.

#include "platform/host/Mesh.h"
#include "platform/host/Tab.h"

#include <unordered_map>

/// "No face" in the adjacency records.
inline constexpr DWORD UNDEFINED = 0xFFFFFFFFu;

/// One edge: its two vertices (lower index first) and its first two faces (f[1] UNDEFINED for a
/// border edge).
class MEdge {
public:
    DWORD v[2] = {UNDEFINED, UNDEFINED};
    DWORD f[2] = {UNDEFINED, UNDEFINED};
};

/// The edges of a mesh, each once, in the order of their first face.
class AdjEdgeList {
public:
    explicit AdjEdgeList(const Mesh& mesh);

    /// The index of the edge between v0 and v1 (either order) in `edges`, or -1.
    int FindEdge(DWORD v0, DWORD v1) const;

    Tab<MEdge> edges;
    int nverts = 0;

private:
    std::unordered_map<uint64_t, int> index;
};

/// The neighbours of one face: f[k] is the face across edge k (corners k and k + 1), or
/// UNDEFINED.
class AdjFace {
public:
    DWORD f[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
};

/// The neighbours of every face.
class AdjFaceList {
public:
    AdjFaceList(const Mesh& mesh, const AdjEdgeList& edges);

    AdjFace& operator[](int face) { return list[face]; }
    const AdjFace& operator[](int face) const { return list[face]; }

    Tab<AdjFace> list;
};
