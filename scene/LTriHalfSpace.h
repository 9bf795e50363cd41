#pragma once

// The triangle half-space tree of a frame: its node record and the three iterators that walk it.
//
// The tree sorts the frame's clip triangles by their screen-space boxes (its build and layout
// are described with `LRenderGeometry::BuildTriangleTree`). A query walks it depth first and
// skips every subtree whose box its probe cannot touch.
//
// What the code built on the iterators relies on:
// - Order: a query yields the triangles of a node's own list in list order, then those of its
//   low subtree, then those of its high subtree (depth first, low before high). Edge emission
//   emits a split line's pieces in line order because of it, and every other way of finding
//   candidates must yield them in this same order to give the same picture.
// - Completeness: a query yields every triangle of every node whose box its probe touches (the
//   line iterator: every node whose box the segment overlaps in x and y; the triangle iterator:
//   every node whose box meets the probe's box). It never tests a triangle itself; that is the
//   caller's work. A triangle skipped wrongly would leave a line whole that it should hide, so a
//   walk that is unsure yields more, never less: when the store has no tree (never built, or
//   built without list space), every walk yields every clip triangle in index order, as an
//   unsplit root would.
// - Values: an iterator is a plain value that walks by the nodes' parent links, without a stack.
//   A copy taken in the middle of a walk goes on from the same place; its probe may be changed
//   before it goes on (edge clipping continues with a shorter segment this way). Node indices,
//   list positions and the `triangle` pointer stay valid as long as no array of the store grows;
//   nothing may append clip triangles or nodes while a walk is in progress.
// - The store's `acceptEveryNode` test switch makes every iterator accept every node: the
//   reference against which faster walks are checked to give identical results.

#include "scene/LBoundBox3D.h"
#include "scene/LClipTriangle.h"

#include <cstdint>
#include <type_traits>

class LRenderGeometry;

/// A node of the triangle tree. Nodes refer to each other and to their lists by index, never by
/// address, because every append to an array may move it.
struct LTriHalfSpace {
    /// The screen-space box of the triangles of this node and its subtree, as grown when they
    /// were assigned to it.
    LBoundBox3D box;
    int32_t list = 0;      ///< index of the node's own list in `triLists`; 0 = none
    int32_t parent = 0;    ///< 0 for the root
    int32_t lowChild = 0;  ///< the child on the low side of the split; 0 = none
    int32_t highChild = 0; ///< the child on the high side; 0 = none

    /// Makes the box empty and every index 0.
    void Reset() noexcept { *this = LTriHalfSpace(); }
};

static_assert(std::is_trivially_copyable_v<LTriHalfSpace>);

/// A walk over the triangles of a subtree that accepts every node.
class LTriHalfSpaceItor {
public:
    LTriHalfSpaceItor() = default;
    LTriHalfSpaceItor(const LTriHalfSpaceItor&) = default;
    LTriHalfSpaceItor& operator=(const LTriHalfSpaceItor&) = default;
    virtual ~LTriHalfSpaceItor() = default;

    /// Whether the walk enters `node` and its subtree; this class accepts every node.
    [[nodiscard]] virtual bool Accept(const LTriHalfSpace& node) const noexcept;

    /// Starts a walk over the subtree of `nodeIndex` (the root is node 1) and returns its first
    /// triangle, or null when it has none. A node index outside the tree gives null; a store
    /// without a tree walks every clip triangle.
    const LClipTriangle* Start(const LRenderGeometry& store, int32_t nodeIndex) noexcept;

    /// The next triangle, or null at the end (and on every call after it).
    const LClipTriangle* Next() noexcept;

    /// Moves on from the node `from` (0: start at the current node) to the next node in
    /// depth-first order that is accepted and has a non-empty list, and returns its first
    /// triangle; null when the walk leaves the subtree it started in.
    const LClipTriangle* Seek(int32_t from) noexcept;

    /// The index of `triangle` in the store's clip triangles; 0 when there is none.
    [[nodiscard]] int32_t TriangleIndex() const noexcept;

    const LRenderGeometry* geometry = nullptr;
    int32_t node = 0;     ///< the current node; 0 once the walk has ended
    int32_t position = 0; ///< the current entry of `triLists` (of the clip triangles when flat)
    const LClipTriangle* triangle = nullptr; ///< the current triangle, or null
    int32_t top = 0;   ///< the node the walk started at: it ends when it leaves it upwards
    bool flat = false; ///< the store has no tree: `position` walks the clip triangles

protected:
    // The walk with the node test of `Itor` called directly (the derived walks' own Next and
    // Start use them, so a walk of a known kind makes no virtual call per node).
    template <typename Itor>
    const LClipTriangle* StartWith(Itor& self, const LRenderGeometry& store,
                                   int32_t nodeIndex) noexcept;
    template <typename Itor>
    const LClipTriangle* NextWith(Itor& self) noexcept;
    template <typename Itor>
    const LClipTriangle* SeekWith(Itor& self, int32_t from) noexcept;

private:
    const LClipTriangle* End() noexcept;
};

/// A walk over the triangles whose nodes a screen-space segment may cross.
class LTriHalfSpaceLineItor final : public LTriHalfSpaceItor {
public:
    /// True when the segment `start`-`end` overlaps the node's box in x and y
    /// (`LBoundBox3D::OverlapsSegmentXY`).
    [[nodiscard]] bool Accept(const LTriHalfSpace& node) const noexcept override;

    /// The next triangle, as the base walk gives it.
    const LClipTriangle* Next() noexcept;

    /// Stores the segment, then starts as the base walk does.
    const LClipTriangle* Start(const LRenderGeometry& store, int32_t nodeIndex,
                               const LVector3Dt<double>& segmentStart,
                               const LVector3Dt<double>& segmentEnd) noexcept;

    LVector3Dt<double> start;
    LVector3Dt<double> end;
};

/// A walk over the triangles whose nodes a triangle's box meets.
class LTriHalfSpaceTriItor final : public LTriHalfSpaceItor {
public:
    /// True when the node's box overlaps the probe's box (`LBoundBox3D::Overlaps`).
    [[nodiscard]] bool Accept(const LTriHalfSpace& node) const noexcept override;

    /// The next triangle, as the base walk gives it.
    const LClipTriangle* Next() noexcept;

    /// Copies `t` into `probe`, then starts as the base walk does.
    const LClipTriangle* Start(const LRenderGeometry& store, int32_t nodeIndex,
                               const LClipTriangle& t) noexcept;

    LClipTriangle probe;
};
