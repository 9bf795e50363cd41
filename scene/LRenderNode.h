#pragma once

// The record of one scene node in a frame: what the scene collection found for the node (its
// parameter store, bounds, handedness, material colours) and where its geometry lies in the
// frame's geometry store. The extractor keeps one per taken node in `renderNodes`, indexed by
// the node's number in the frame (element 0 stays empty).
//
//     renderNodes[n]   node, store, box/size, mirrored, colorTable
//                      numVerts    firstPoint, firstVector, firstVert   -> points, vectors,
//                      vertData numFaces    firstFace                            -> faceData
//                      contourCount firstContour                        -> contours
//                      firstVertexColor, firstVertexColorFace           -> colors, tvFaces
//                      firstShaded, firstIlluminated, firstShadowed     -> colors (one per vertex)
//
// Invariants:
// - A record without `node` was dropped (visibility below 0.1, no memory): every pass skips it.
//   A record with a node but with `firstVector`, `firstVert` or `firstFace` below 1 has no
//   geometry (no render mesh).
// - Every first index is 0 (none) or the start of a run that the scene collection allocated in
//   this frame; the runs stay valid until the store's next `Clear`.
// - The record holds a reference on its store, so the sets the face records point to live as
//   long as the record.

#include "faces/LFaceParamStore.h"
#include "scene/LBoundBox3D.h"
#include "scene/LNodeColorTable.h"
#include "system/base/XRef.h"

#include <cstdint>

class INode;

struct LRenderNode {
    /// The node; null when it was dropped in this frame.
    INode* node = nullptr;
    /// The node's per-face parameter store (the mesh's, the object's or a default one).
    XRef<LFaceParamStore> store;
    /// Bounds of the node's camera-space vertices.
    LBoundBox3D box;
    /// The largest extent of `box`.
    double size = 0.0;
    /// The node's object transform has negative parity: corners are kept as (2, 1, 0).
    bool mirrored = false;
    /// The node's number in this frame (1-based).
    int32_t nodeNumber = 0;
    /// Material colours of the node (the cache starts invalid).
    LNodeColorTable colorTable;
    int32_t numVerts = 0;
    int32_t firstPoint = 0;
    int32_t firstVector = 0;
    int32_t firstVert = 0;
    int32_t numFaces = 0;
    int32_t firstFace = 0;
    int32_t contourCount = 0;
    int32_t firstContour = 0;
    /// Vertex colours or shaded colours exist for the node.
    bool perVertexColor = false;
    int32_t firstVertexColor = 0;
    int32_t firstVertexColorFace = 0;
    /// One colour per vertex for the colour sources 5, 6 and 7; 0 none.
    int32_t firstShaded = 0;
    int32_t firstIlluminated = 0;
    int32_t firstShadowed = 0;

    /// Makes the record fresh: no node, no store, an empty box, every number 0.
    void Reset() noexcept { *this = LRenderNode(); }

    /// The shaded colour run of colour source 5, 6 or 7; 0 for any other source or none.
    [[nodiscard]] int32_t ShadedRun(int32_t source) const noexcept;

    /// True when the record has a node with vertices and faces.
    [[nodiscard]] bool HasGeometry() const noexcept {
        return node != nullptr && firstVector >= 1 && firstVert >= 1 && firstFace >= 1;
    }
};
