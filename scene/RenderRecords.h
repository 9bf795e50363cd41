#pragma once

// The per-frame records of the geometry store (`LRenderGeometry`): one per face, per vertex,
// per contour source and per visited face, and the index type of the triangle tree's lists.
//
// Invariants:
// - Plain data, trivially constructible and copyable: new array slots are zeroed and elements
//   move as bytes when an array grows.
// - Vertex and face indices inside the records are node-local: relative to the run of the node
//   that owns the record (its first vertex and first face, kept by the node's record). -1 means
//   none.
// - The three corners of a face are in slot order: the mesh order, or reversed for a mirrored
//   node, so that every face winds the same way in camera space. Slot edge k joins slot k and
//   slot k + 1 (slot edge 2 joins slot 2 and slot 0).
// - Pointers to parameter sets borrow from the node's parameter store, which the node's record
//   holds for the frame.

#include "faces/LFaceParamLayer.h"

#include <cstdint>
#include <type_traits>

/// An index into the clip triangles, as stored in the triangle tree's lists (0 ends a list).
using LTriInd = int32_t;

/// One face of a node's render mesh.
struct LFaceData {
    bool culled;         ///< all three corners lie outside one and the same view plane
    bool inside;         ///< no corner lies outside any view plane
    int32_t v[3];        ///< corners in slot order
    int32_t adj[3];      ///< the face across slot edge 0, 1, 2; -1 none
    int32_t face;        ///< the face's index in the render mesh (equal to its node-local index)
    bool edgeVisible[3]; ///< slot edge is a visible edge of the mesh, here or in the neighbour
    int32_t adjEdge[3];  ///< the neighbour's slot edge bordering this face; -1 none
    bool back;           ///< back-facing
    bool nullFace;       ///< the normal is near zero
    uint32_t smGroup;    ///< smoothing-group bits
    int32_t materialId;
    const LFaceLaserParams* isectParams; ///< parameter set for surface intersections, or null
    /// 0x1 enters the triangle tree when front-facing, 0x2 when back-facing; 0x4 hides lines
    /// when front-facing, 0x8 when back-facing.
    int32_t occluder;
};

/// One vertex of a node's render mesh.
struct LVertData {
    int32_t outcode;           ///< one bit per view plane the vertex lies outside of
    int32_t hardNeighbours[3]; ///< vertices across hard edges (node-local)
    int32_t hardCount;         ///< 0..3 entries of hardNeighbours in use
};

/// One parameter set of a node that draws contours, with the run of its source values.
struct LContourData {
    const LFaceLaserParams* params;
    int32_t setIndex;          ///< the set's index in its layer
    const LFaceParamRef* refs; ///< the layer's per-face records; null when not per-face
    int32_t firstValue;        ///< first index in the store's `values`
    int32_t firstTvFace;       ///< first index in the store's `tvFaces`
};

/// The visit mark of one face in the local-silhouette search.
struct LTriVisitedId {
    int32_t query; ///< the query that last visited the face; 0 never
    int32_t depth; ///< the step budget left when it was visited
};

static_assert(std::is_trivially_default_constructible_v<LFaceData> &&
              std::is_trivially_copyable_v<LFaceData>);
static_assert(std::is_trivially_default_constructible_v<LVertData> &&
              std::is_trivially_copyable_v<LVertData>);
static_assert(std::is_trivially_default_constructible_v<LContourData> &&
              std::is_trivially_copyable_v<LContourData>);
static_assert(std::is_trivially_default_constructible_v<LTriVisitedId> &&
              std::is_trivially_copyable_v<LTriVisitedId>);
