#pragma once

// The per-frame geometry store of line extraction: every array the frame's passes fill and read,
// and the triangle tree built over the clip triangles.
//
// Road of a frame through the store:
//   1. `Clear` (the driver, at the start of the frame): every array back to its reserved
//      element; blocks and their capacity stay, so a steady scene allocates nothing after its
//      first frame.
//   2. Scene collection: per node, runs of `points`, `vectors`, `vertData`, `faceData`, and the
//      optional `values`, `tvFaces`, `colors` and `contours`; every face that may hide lines
//      becomes one or more `clipTriangles` (`LLineExtractor::AddClipTriangle`).
//   3. `BuildTriangleTree`: `treeNodes` and `triLists` over the clip triangles (the subtrees
//      on a worker pool when one is given) and the boxes of its nodes' triangles side by side
//      (`treeBoxes`, LTriangleBoxes.h), then, when `useTiles` is on, the screen-tile index
//      `tiles` (`BuildTriangleTiles`). Nothing may append clip triangles after it.
//   4. Edge emission and surface intersections: walks of the tree (LTriHalfSpace.h) and the
//      visit marks in `visits`.
//
// Invariants:
// - Every array is an `LXArray` whose element 0 is reserved: index 0 means none, and the
//   triangle lists end with a 0 entry. Every array has the block size (growth reserve) 4096, and
//   its reserve doubles with its capacity as it grows.
// - A node's vertices are a contiguous run of `points`, `vectors` and `vertData`, its faces a
//   contiguous run of `faceData`; indices inside the records are relative to those runs.
// - `visits.queryId` only grows over the store's life; neither `Init` nor `Clear` resets it, so
//   marks of earlier frames never count as visited.
// - `abortFlag` points at the owner's abort byte for the store's whole life (null: never
//   aborted). Another thread may set that byte at any time; the long loops poll it and give up
//   early without a report.
// - `failedClipTriangles` counts the clip triangles that could not be appended this frame: each
//   is an occluder missing from the tree, so lines it should hide would be drawn. The frame
//   fails when it is not 0.
//
// The triangle tree. Each node owns a screen-space box and a list of the triangles that did not
// fit into either half of it; its children split its triangles along x or y:
//
//     treeNodes[1]  root   box of every triangle, list: the straddlers of its split
//       |-- lowChild   box of the triangles sorted low (their own straddlers, children, ...)
//       `-- highChild  box of the triangles sorted high
//
//     triLists:  [0] | root's 2(m-1)+1 entries .......................................... |
//     a split carves a node's 2n entries, from its `list` on, into three regions:
//                | 2s: its own straddlers, 0-ended | 2lo: low child's | 2hi: high child's |
//
// Each list of k triangles owns 2k entries (the root 2k + 1), enough for its k indices and the
// closing 0, and a split carves its children's lists from the same entries, so the whole tree is
// built with one allocation of list space. Each triangle is listed exactly once, and every list
// keeps the order of its parent's (the root's is index order).
//
// A split sorts a node's triangles along x and along y by the node's box: with the middle line
// and the two quarter lines of the box, a triangle lies low when it is wholly below the middle,
// high when wholly above it, else high when wholly above the lower quarter, else low when wholly
// below the upper quarter, and straddles otherwise; each test clears its line by
// `kTreeSplitEpsilon`. The split takes x when some triangle has a side along x and either none
// has one along y or the box is wider than tall, else y; a node of at most four triangles, or
// with no usable axis, stays a leaf. Depth is never split. A child's box grows over its own
// triangles only, so children may overlap each other and reach past the middle, but each is at
// most three quarters of its parent's width along the split axis. `triScratch` mirrors
// `triLists`: a split keeps the node's list in the first n of its 2n entries there and each
// triangle's sides in the next n, so splits of disjoint subtrees never share scratch entries.

#include "conversion/picture/LVector3Dt.h"
#include "platform/host/Mesh.h"
#include "platform/host/Point.h"
#include "scene/LClipTriangle.h"
#include "scene/LTriHalfSpace.h"
#include "scene/LTriangleBoxes.h"
#include "scene/LTriangleTiles.h"
#include "scene/RenderRecords.h"
#include "system/base/LXArray.h"
#include "system/colours/LZdvXColor.h"

#include <atomic>
#include <cstdint>
#include <vector>

class LExtractionWorkers;

/// The face visit marks of the local-silhouette search.
struct LTriVisitQuery {
    explicit LTriVisitQuery(int32_t blockSize) : marks(blockSize) {}

    int32_t queryId = 0;
    LXArray<LTriVisitedId> marks;
};

class LRenderGeometry {
public:
    /// The block size (growth reserve) of every array.
    static constexpr int32_t BlockSize = 4096;

    /// Every array empty with the block size (`Init`), `queryId` 0, no abort flag.
    LRenderGeometry();
    LRenderGeometry(const LRenderGeometry&) = delete;
    LRenderGeometry& operator=(const LRenderGeometry&) = delete;

    /// Empties every array completely and sets its block size to `BlockSize`; forgets the tree
    /// and the failure count. `queryId` stays.
    void Init();

    /// Shrinks every array to its reserved element, keeping the blocks; forgets the tree and the
    /// failure count. `queryId` stays. The driver calls it at the start of every frame.
    void Clear();

    /// Builds the triangle tree over the clip triangles 1 .. m-1 and returns the root's node
    /// index (1), or 0 when the root or the list space cannot be appended; the store then has no
    /// tree and every walk yields every clip triangle. A build replaces the tree of an earlier
    /// build. With no clip triangles the root is an empty leaf with an empty box. An abort or a
    /// shortage of memory while splitting leaves the affected node a leaf that keeps its
    /// triangles: walks stay complete, only slower.
    ///
    /// With a worker pool and more than one worker, the top of the tree is split on the calling
    /// thread and the subtrees below it on the pool's workers, then grafted in order: the same
    /// tree (node numbers aside), so every walk yields the same triangles in the same order.
    int32_t BuildTriangleTree(LExtractionWorkers* pool = nullptr, int32_t workers = 1);

    /// Splits node `nodeIndex` in place and recurses into the children it makes. Returns false
    /// when the node stays a leaf: at most four triangles, no usable axis, aborted, or no memory
    /// for the children. Every child box is strictly narrower than its parent's on the split axis
    /// (the children's triangles avoid the outer quarter of the other side), which bounds the
    /// recursion once boxes come down to `kTreeSplitEpsilon`.
    bool SplitTriangleTree(int32_t nodeIndex);

    /// Builds the screen-tile index over the tree just built (LTriangleTiles.h), with the clip
    /// parameter tolerance of the segment cuts, when `useTiles` is on. False when it is off or
    /// the index could not be built: the walks then take the tree.
    bool BuildTriangleTiles(double clipTolerance);

    /// True when the walks take their candidates from the tile index: it was built over this
    /// frame's tree, `useTiles` is on and `acceptEveryNode` is off.
    [[nodiscard]] bool TilesUsable() const noexcept {
        return useTiles && !acceptEveryNode && treeReady && tiles.Ready();
    }

    /// True when `BuildTriangleTree` made a tree since the last `Clear` or `Init`.
    [[nodiscard]] bool HasTree() const noexcept { return treeReady; }

    /// True when the abort byte is set.
    [[nodiscard]] bool Aborted() const noexcept {
        return abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0;
    }

    const std::atomic<uint8_t>* abortFlag = nullptr;
    LXArray<LClipTriangle> clipTriangles;
    LXArray<LTriInd> triLists;
    LXArray<LTriInd> triScratch;
    LXArray<LTriHalfSpace> treeNodes;
    LTriVisitQuery visits;
    LXArray<double> values;
    LXArray<Point3> points;
    LXArray<LVector3Dt<double>> vectors;
    LXArray<LFaceData> faceData;
    LXArray<LVertData> vertData;
    LXArray<TVFace> tvFaces;
    LXArray<LZdvXColor> colors;
    LXArray<LContourData> contours;

    /// Clip triangles that could not be appended since the last `Clear` (see the invariants).
    int32_t failedClipTriangles = 0;

    /// Test switch: every tree walk accepts every node, and no walk takes the tile index.
    /// Survives `Clear`.
    bool acceptEveryNode = false;

    /// The boxes of the frame's tree's triangles node by node (built with the tree), for the
    /// triangle probes' box tests.
    LTriangleBoxes treeBoxes;

    /// The screen-tile index of the frame's tree (built by `BuildTriangleTiles`).
    LTriangleTiles tiles;

    /// Switch: walks take their candidates from the tile index when it is built (on by default;
    /// off, every walk takes the tree). Survives `Clear`.
    bool useTiles = false;

private:
    struct SubtreeNodes;

    /// SplitTriangleTree on the nodes `nodes`; with `deferred`, a node at `depthLimit` is not
    /// split but listed there.
    template <typename Nodes>
    bool SplitNode(Nodes& nodes, int32_t nodeIndex, int32_t depth, std::vector<int32_t>* deferred,
                   int32_t depthLimit);
    /// Splits the root's tree with the subtrees on the pool's workers (BuildTriangleTree).
    void SplitOnWorkers(int32_t root, LExtractionWorkers& pool, int32_t workers);
    /// Leaves node `top` a leaf with every triangle of the subtree `own` in walk order (when its
    /// nodes cannot be grafted).
    void FlattenSubtree(int32_t top, const std::vector<LTriHalfSpace>& own);

    bool treeReady = false;
    std::vector<int32_t> subtreeRoots;                ///< SplitOnWorkers' subtrees
    std::vector<std::vector<LTriHalfSpace>> subtrees; ///< and their nodes, kept for reuse
};
