#pragma once

// The triangle tree laid out flat for box probes: its nodes in the order a walk visits them,
// each with its box and its own triangles' boxes side by side.
//
// A triangle probe of the tree (surface intersections) meets every triangle of every node whose
// box meets its own, and keeps only those whose box meets its own too. In scenes of layers
// stacked in depth the tree, which splits x and y only, hands a probe a hundred candidates for
// every one it keeps, and the walk from node to node by parent links and the test of each
// candidate read records all over memory. Here both lie in walk order:
//
//     nodes[i]        i-th node in depth-first order (own list, low subtree, high subtree):
//                     its box, `first` .. `end` its own triangles' entries, `skip` the position
//                     of the first node after its subtree
//     boxes[k]        the box of entry k's triangle
//     triangles[k]    the clip triangle index of entry k, the node's list order kept
//
//     walk: i = 0; while i < count: if nodes[i].box meets the probe: test its entries, i + 1
//                                   else: i = nodes[i].skip
//
// Invariants:
// - Boxes are held in single precision, rounded outwards (minima down, maxima up), and a
//   probe's box is rounded the same way, so boxes that meet in double precision meet here too:
//   a test here drops only candidates whose exact box test would fail. A node's box holds the
//   boxes of its subtree's triangles, so skipping a node whose box misses the probe drops only
//   such candidates as well. NaN bounds stay NaN and meet everything, as in the exact test.
// - Candidates come in the tree walk's order, each once.
// - Rebuilt with every tree build and forgotten by the store's `Clear`. The arrays keep their
//   capacity, so a steady scene allocates nothing after its first frame. A build that runs out
//   of memory leaves the layout unusable, and the probes then take the tree walk.

#include "scene/LBoundBox3D.h"

#include <cstdint>
#include <vector>

class LExtractionWorkers;
class LRenderGeometry;

class LTriangleBoxes {
public:
    /// A box in single precision, rounded outwards from a double-precision one.
    struct Box {
        float minX;
        float maxX;
        float minY;
        float maxY;
        float minZ;
        float maxZ;

        /// True unless the boxes lie wholly beside each other on some axis (closed intervals).
        [[nodiscard]] bool Overlaps(const Box& o) const noexcept {
            return !(o.maxX < minX || o.minX > maxX || o.minY > maxY || o.maxY < minY ||
                     o.maxZ < minZ || o.minZ > maxZ);
        }
    };

    /// `box` rounded outwards to single precision.
    [[nodiscard]] static Box Round(const LBoundBox3D& box) noexcept;

    /// A node in walk order.
    struct Node {
        Box box;
        int32_t first; ///< the node's first entry
        int32_t end;   ///< the entry after its last
        int32_t skip;  ///< the position of the first node after its subtree
    };

    /// Lays out the tree of `store`, the triangles' boxes on the pool's workers when one is
    /// given with more than one worker (the same layout). Returns false and leaves the layout
    /// unusable when the store has no tree or memory runs out.
    bool Build(const LRenderGeometry& store, LExtractionWorkers* pool = nullptr,
               int32_t workers = 1);

    /// Makes the layout unusable until the next build; the arrays keep their capacity.
    void Clear() noexcept { ready = false; }

    /// True when a build succeeded since the last `Clear`.
    [[nodiscard]] bool Ready() const noexcept { return ready; }

    /// A walk over the triangles whose box meets a probe's box (as the rounding lets through),
    /// in the tree walk's order. A plain value; it reads the layout it was started on, which
    /// must not be rebuilt while it walks.
    class Walk {
    public:
        /// Starts a walk of `layout` for the box `probe` and returns the first triangle's clip
        /// triangle index, or 0 when there is none.
        int32_t Start(const LTriangleBoxes& layout, const LBoundBox3D& probe) noexcept;

        /// The next triangle's clip triangle index, or 0 at the end (and on every call after).
        int32_t Next() noexcept;

    private:
        const LTriangleBoxes* flat = nullptr;
        Box probeBox{};
        int32_t node = 0;  ///< the next node position to look at
        int32_t entry = 0; ///< the next entry of the current node
        int32_t end = 0;   ///< the end of the current node's entries
    };

private:
    std::vector<Node> nodes;
    std::vector<Box> boxes;
    std::vector<int32_t> triangles;
    /// A tree node waiting to be laid out, with its parent's position.
    struct Pending {
        int32_t index;
        int32_t parent;
    };

    std::vector<int32_t> parents; ///< the build's parent position per node
    std::vector<Pending> pending; ///< the build's stack of tree nodes
    bool ready = false;
};

// The walk runs once per candidate of every probe: inline, so the caller's loop keeps it.
inline int32_t LTriangleBoxes::Walk::Next() noexcept {
    if (flat == nullptr || !flat->ready) {
        return 0;
    }
    const std::vector<Box>& boxes = flat->boxes;
    const std::vector<Node>& nodes = flat->nodes;
    const auto count = static_cast<int32_t>(nodes.size());
    for (;;) {
        // The rest of the current node's own triangles.
        while (entry < end) {
            const int32_t k = entry++;
            if (boxes[static_cast<size_t>(k)].Overlaps(probeBox)) {
                return flat->triangles[static_cast<size_t>(k)];
            }
        }
        // The next node whose box meets the probe's; a node that misses it is skipped with its
        // subtree.
        while (node < count && !nodes[static_cast<size_t>(node)].box.Overlaps(probeBox)) {
            node = nodes[static_cast<size_t>(node)].skip;
        }
        if (node >= count) {
            return 0;
        }
        entry = nodes[static_cast<size_t>(node)].first;
        end = nodes[static_cast<size_t>(node)].end;
        ++node;
    }
}
