#pragma once

// A bounding-volume hierarchy over items that a ray can reach only within a margin around their
// boxes: the faces of a render instance (LInstanceRayTree.h) and the instances of a scene
// (LSceneRayTree.h). An item's margin is c0 + c1 R for a ray whose origin and hits of interest lie
// within R of the world origin (max norm); the search tests the ray, in double precision, against
// each node's box widened by the largest margin of its items, and hands the items of every leaf
// it reaches to a visitor. So the visitor sees every item the ray may reach within its limit, and
// typically few others.
//
//   nodes[0]  root: box of every item, largest margins
//     |-- nodes[i + 1]      left child of node i (always the next node)
//     `-- nodes[right]      right child
//   a leaf holds `count` items from `first` on; the items of a node are contiguous.

#include "scene/RayHits.h"

#include <atomic>
#include <cstdint>
#include <vector>

/// Receives the items a search reaches; returns true to end the search.
class LMarginTreeVisitorInterface {
public:
    virtual ~LMarginTreeVisitorInterface() = default;
    virtual bool Visit(int32_t index) = 0;
};

class LMarginTree {
public:
    /// One item: its box, its margin coefficients and the caller's index.
    struct Item {
        float lo[3];
        float hi[3];
        double c0;
        double c1;
        int32_t index;
    };

    /// A ray prepared for searches up to a distance.
    struct Reach {
        double origin[3];
        double dir[3];
        double length; ///< |dir|
        double reach;  ///< the limit, at most `kRayFar`
        double radius; ///< R: |origin| (max norm) + reach, rounded up
    };

    /// What a ray allows a search to do.
    enum class RayKind {
        Bounded, ///< searched through the tree
        Nothing, ///< reaches nothing: a limit of at most 0 or NaN, or no direction
        Anything ///< not finite: every item must be tested
    };

    /// Builds the tree over `items` (taken over and reordered). False when memory runs out (the
    /// tree is then empty).
    [[nodiscard]] bool Build(std::vector<Item>&& items);

    /// Prepares `ray` for searches of hits at a distance below `limit`.
    [[nodiscard]] static RayKind Prepare(const LRay& ray, float limit, Reach& r_reach);

    /// Hands every item of every leaf whose widened box the prepared ray meets within its reach to
    /// `visitor`, until it returns true. Returns whether it did; false also as soon as the abort
    /// byte (may be null) is found set.
    [[nodiscard]] bool Search(const std::atomic<uint8_t>* abortFlag, const Reach& reach,
                              LMarginTreeVisitorInterface& visitor) const;

    /// Hands every item to `visitor` in tree order, until it returns true.
    [[nodiscard]] bool VisitAll(const std::atomic<uint8_t>* abortFlag,
                                LMarginTreeVisitorInterface& visitor) const;

    /// The root's box and margins, covering every item; false for an empty tree.
    [[nodiscard]] bool Root(Item& r_root) const;

    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(items.size()); }

private:
    struct Node {
        float lo[3];
        float hi[3];
        double c0;
        double c1;
        int32_t first; ///< first item (a leaf) or -1
        int32_t count; ///< items of a leaf
        int32_t right; ///< right child of an inner node
    };

    int32_t BuildNode(int32_t first, int32_t count);

    std::vector<Item> items;
    std::vector<Node> nodes;
};
