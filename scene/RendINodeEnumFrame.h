#pragma once

// The edge pass of a frame ("Rendering..."): the second walk over the host's node tree, after
// the scene collection and the triangle tree. For each node it decides, layer by layer, face by
// face and edge by edge, which mesh edges become lines, as the parameter set of each edge asks:
//
//     per layer with sets, per face (not culled, not null), per slot edge k (vertices a, b):
//       1. sets: Ps of vertex a, Pe of vertex b, P of the edge; kinds := P's edgeKinds
//       2. facing filter: P wants the face's facing
//       3. neighbour N across the edge: when N passes its own set's facing filter, the kinds
//          drawn from one side only (all, max-defined, material change, crease) are left to the
//          back face of a front/back pair, or to the lower face of a same-facing pair
//       4. flags: kEdgeBase, max-defined, facing; boundary; fold/silhouette (a front face next
//          to a back face), crease, material change; the fold reduction
//       5. wanted test; 6. corners; 7. view clipping; 8. colour; 9. projection and minimum
//          length; 10. the local-silhouette neighbourhood; 11. EmitEdgeSegment
//
// An edge shared by two faces is looked at from both; within a layer the facing filter, the
// fold test (made from the front face only) and the one-sided kinds leave one copy of each
// kind. Each layer draws its own copy with its own sets. After the layers, the node's contours.
//
// With more than one worker (LLineExtractor::workerCount) a node's layers and contour records
// run in chunks of whole faces on the workers, joined in the sequential order
// (ExtractionChunks.h); the node's evaluation and title stay on the calling thread.
//
// The local-silhouette neighbourhood (`CollectNeighbourFaces`) lists the faces around a
// silhouette candidate that belong to the same smooth surface, so that they do not decide its
// local-silhouette test. It walks the faces from the back face across the edge with a budget of
// steps spent on the edges the mesh shows (polygon borders), not on the hidden diagonals,
// except in the first ring. The walk keeps its steps on an explicit stack in the order of a
// recursion, and enters at most `kNeighbourEntryLimit` faces per query: on a smooth mesh whose
// edges are all hidden nothing spends the budget and back faces never count against the list's
// limit, so without the bound every silhouette edge would flood the whole surface.

#include "scene/LEmissionContext.h"
#include "scene/NodeEnum.h"
#include "scene/RenderRecords.h"

#include <cstdint>
#include <vector>

class LLineExtractor;
struct LSceneWalk;
struct LTriVisitQuery;

/// The most faces one neighbourhood search enters (16 times the list's limit).
inline constexpr int32_t kNeighbourEntryLimit = 16 * LEmissionContext::kNeighbourLimit;

/// The edge pass's node procedure (see the file comment). Takes the nodes the scene collection
/// took, in the same order (`EvaluateSceneNode`), so the renderer's `nodeNumber` (0 before the
/// walk) finds each node's record; a node whose record has another node (it was dropped) or no
/// geometry draws nothing. Sets the progress title "Rendering '<name>'..." for each node it
/// draws. Tests the abort byte before every face.
class RendINodeEnumFrame final : public INodeEnum {
public:
    RendINodeEnumFrame(LLineExtractor& renderer, const LSceneWalk& walk, LEmissionContext& context)
        : renderer(renderer), walk(walk), context(context) {}

    void Proc(INode* node) override;

    LLineExtractor& renderer;
    const LSceneWalk& walk;
    LEmissionContext& context;

    /// A chunk of a node's edge pass: a layer (`what` >= 0) or contour record (-1 - its offset)
    /// over the faces `first` to `end` - 1.
    struct ChunkRange {
        int32_t what;
        int32_t first;
        int32_t end;
    };
    /// The chunks of the current node, kept from node to node.
    std::vector<ChunkRange> chunkList;
};

/// Starts a query of the visit marks: the query id grows by one; when it wraps from -1 to 0,
/// every mark is cleared and the id becomes 1.
void NextVisitQuery(LTriVisitQuery& visits) noexcept;

/// Collects the local-silhouette neighbourhood of the edge a-b whose back face is `startFace`
/// into `list` (node-local face indices; `count` grows in place, at most `limit`), with the
/// step budget `budget` and, with `sameMaterial`, only across faces of one material id.
/// `faces` are the node's `numFaces` face records. A face may be entered across an edge when
/// it exists, shares a smoothing-group bit with the face it is entered from, has the same
/// material when asked, and was not visited in this query with at least the current budget;
/// a face entered for the first time that is not back-facing is listed. `steps` is the work
/// stack. Returns false when the search stopped at `kNeighbourEntryLimit` entered faces (what
/// it listed until then stays).
bool CollectNeighbourFaces(LTriVisitQuery& visits,
                           std::vector<LEmissionContext::NeighbourStep>& steps, int32_t budget,
                           bool sameMaterial, int32_t startFace, int32_t a, int32_t b,
                           const LFaceData* faces, int32_t numFaces, int32_t* list, int32_t& count,
                           int32_t limit);
