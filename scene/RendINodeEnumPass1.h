#pragma once

// The scene collection of a frame ("Pass 1..."): one walk over the host's node tree that, for
// every node it takes, evaluates the node's object into a render mesh in camera space and keeps
// what the later passes read in the extractor's stores:
//
//     renderNodes[n]          the node's record (LRenderNode.h)
//     points, vectors         its vertices in camera space (single and double precision)
//     vertData                per vertex: outcode against the view planes, hard-edge neighbours
//     faceData                per face: corners in slot order, neighbours, edge visibility,
//                             facing, smoothing, material, intersection set, occluder bits
//     clipTriangles           the faces that hide lines or take part in intersections
//     values, tvFaces, contours   contour sources per set that draws contours
//     colors, tvFaces         material colour tables, vertex colours, shaded colours
//
// Slot order. A face's corners are kept in the mesh's order (0, 1, 2), or (2, 1, 0) for a node
// whose transform mirrors, so every face winds the same way in camera space. Slot edge k joins
// slots k and k + 1. For a mirrored node slot edges 0, 1, 2 are mesh edges 1, 0, 2 and slots
// 0, 1, 2 mesh vertices 2, 1, 0; every lookup into mesh data (adjacency, edge visibility,
// per-face parameter bytes, map faces) goes through these maps (SlotMaps).
//
// Outcodes. A vertex gets one bit per side plane it lies outside of, the near bit from the plane
// that clips in front (the implicit near plane of a perspective view without near and far planes
// as well: a corner at or behind the eye must never leave its face `inside`, whose edges are not
// clipped before they are projected), and the far bit while the far plane is on.
//
// Outside data. The render mesh is the object's: a face whose vertex index lies outside the
// mesh is kept as a dead face (culled and null, no neighbours, no hard edges) that no pass
// reads corners of; a neighbour index outside the faces is no neighbour; a map face whose index
// lies outside its channel's map vertices leaves out the vertex colours or the contour source
// that needed it. Non-finite positions lie outside every view plane.

#include "scene/NodeEnum.h"
#include "scene/RenderRecords.h"

#include <cstdint>
#include <memory>

class LExtractionWorkers;
class LLineExtractor;
struct LSceneWalk;

/// The maps from slot edges and slot vertices to the mesh's edges and vertices (and so to the
/// bytes of a per-face parameter record).
struct SlotMaps {
    int32_t edge[3];
    int32_t vertex[3];

    /// (0, 1, 2) and (0, 1, 2), or for a mirrored node (1, 0, 2) and (2, 1, 0).
    static SlotMaps For(bool mirrored) noexcept {
        return mirrored ? SlotMaps{{1, 0, 2}, {2, 1, 0}} : SlotMaps{{0, 1, 2}, {0, 1, 2}};
    }
};

/// The scene collection's node procedure: see the file comment. Every node the walk takes
/// gets the next node number and a fresh record; a node whose visibility is below 0.1, whose
/// stores cannot grow or whose adjacency cannot be built keeps its number with a record
/// without node; one without a render mesh keeps its node without geometry. A light counts in
/// `lightCount` and takes no number. The abort byte is tested on entry, before every face of
/// the face pass and of the clip triangles, and after each shading call; a set byte ends the
/// node at once.
///
/// Without a worker pool, or with one worker, `Proc` collects each node whole: the sequential
/// path. With more, `Proc` makes the node's host calls (evaluation, render mesh, materials,
/// shading) and allocates its runs, in node order on the calling thread, and keeps the render
/// mesh; `Finish`, after the walk, computes what the system derives from the meshes on the
/// pool's workers: adjacency, vertices in camera space with outcodes and boxes, face records,
/// hard edges, parameter sets and clip triangles, each node's vertices and faces in ranges.
/// Every store holds the same elements at the same indices as on the sequential path: runs are
/// allocated in node order, hard edges recorded in face order, clip triangles appended in
/// face order.
class RendINodeEnumPass1 final : public INodeEnum {
public:
    RendINodeEnumPass1(LLineExtractor& renderer, const LSceneWalk& walk,
                       LExtractionWorkers* pool = nullptr, int32_t workers = 1);
    RendINodeEnumPass1(const RendINodeEnumPass1&) = delete;
    RendINodeEnumPass1& operator=(const RendINodeEnumPass1&) = delete;
    ~RendINodeEnumPass1() override;

    void Proc(INode* node) override;

    /// Computes the geometry of the nodes `Proc` left to the workers (see the class comment)
    /// and frees their render meshes. Call it once after the walk; nothing on the sequential
    /// path. After an abort the geometry is incomplete. False when memory for its work space
    /// ran short: the nodes left to it then have no geometry, and the frame must fail. A node
    /// whose adjacency or hard edges find no memory is dropped (no node in its record), as on the
    /// sequential path.
    [[nodiscard]] bool Finish();

    LLineExtractor& renderer;
    const LSceneWalk& walk;

private:
    struct Deferred;

    LExtractionWorkers* pool;
    int32_t workers;
    std::unique_ptr<Deferred> deferred;
};

/// Adds `other` to the vertex's hard-edge neighbours unless it is there already or the vertex
/// has three.
void RecordHardEdge(LVertData& vertex, int32_t other) noexcept;
