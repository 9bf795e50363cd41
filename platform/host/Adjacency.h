#pragma once

// Edge and face adjacency of a mesh.
//
// An edge is the unordered pair of its two vertices: two faces are neighbours across an edge
// whatever direction each runs along it. An edge used by more than two faces keeps its first
// two (in face order); every other face of such an edge takes the first one as its neighbour.
// Faces with a vertex index outside the mesh have no edges and no neighbours. Building either
// list throws std::bad_alloc when memory runs out.
//
// The edge list keeps its lookup in flat arrays, a handful of blocks per mesh whatever its size:
//
//     first[v] .. first[v + 1]   the slots of the edges whose lower vertex is v
//     slots[k]                   {higher vertex, edge index}, ascending by the higher vertex
//                                (the edges' distinct vertex pairs only: the slots of a vertex
//                                are the ones its edges left after duplicates were merged, and
//                                `used[v]` counts them)
//
// A lookup searches the few slots of the lower vertex. The list also keeps each face corner's
// edge, so that the face list of the same mesh is built without lookups.

#include "platform/host/Mesh.h"
#include "platform/host/Tab.h"

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)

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
    friend class AdjFaceList;

    /// Whether the list was built from a mesh of `mesh`'s vertex and face counts (the face
    /// list then takes the corners' edges).
    [[nodiscard]] bool IsListOf(const Mesh& mesh) const noexcept;

    /// The higher vertex of an edge and the edge's index.
    struct Slot {
        DWORD other;
        DWORD edge;
    };

    std::vector<uint32_t> first; ///< per vertex, its first slot; one more at the end
    std::vector<uint32_t> used;  ///< per vertex, its slots in use
    std::vector<Slot> slots;
    /// Per corner (face * 3 + k, the edge from corner k to k + 1), its edge; UNDEFINED for the
    /// corners of a face outside the mesh.
    std::vector<DWORD> cornerEdges;
};

/// The neighbours of one face: f[k] is the face across edge k (corners k and k + 1), or
/// UNDEFINED.
class AdjFace {
public:
    DWORD f[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
};

/// The neighbours of every face. `edges` is the edge list of the same mesh.
class AdjFaceList {
public:
    AdjFaceList(const Mesh& mesh, const AdjEdgeList& edges);

    AdjFace& operator[](int face) { return list[face]; }
    const AdjFace& operator[](int face) const { return list[face]; }

    Tab<AdjFace> list;
};

#pragma GCC visibility pop
