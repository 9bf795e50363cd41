#pragma once

// The screen-tile index of a frame's clip triangles: a second way to the candidates of the
// triangle tree's walks that gives the same candidates that matter, in the same order.
//
// The tree keeps large triangles high up, and a long line or a large probe triangle visits many
// nodes. The index lays a grid of square tiles over the triangles' screen boxes and lists in
// each tile every triangle whose footprint meets the tile. A probe takes the tiles it meets,
// keeps their triangles whose box meets the probe and sorts them by rank, the position of each
// triangle in the tree's depth-first order:
//
//     order[rank]          clip triangle index, rank 0 .. n-1 in the tree's walk order
//     boxes[rank]          its box, read by the probes' tests in one place
//     tileStart[tile]      first entry of the tile's list; lists lie back to back in `entries`
//     entries[...]         ranks, ascending within each tile
//
// The grid aims at about two triangles per tile, at most 256 tiles a side, and grows its tiles
// while the lists would hold more than 16 entries per triangle (large triangles in many tiles).
//
//     tile (i, j) covers x in [originX + i s, originX + (i+1) s], y likewise, s = tileSize;
//     coordinates beyond the grid fall into its border tiles.
//
// What the walks built on it rely on:
// - Order: candidates come in the tree's depth-first order (a node's own list, its low subtree,
//   its high subtree), the order a tree walk yields them in, and each once.
// - Completeness: a triangle's footprint is its screen box grown on each side by the clip
//   parameter tolerance times the box's extent (the triangle's edges, prolonged by that
//   tolerance, stay inside it) and a rounding margin. Every triangle whose footprint meets a
//   segment and whose box the segment overlaps is among the segment's candidates, and every
//   triangle whose box meets a box is among the box's candidates. Cutting a segment by a
//   triangle whose footprint misses it, or whose box it does not overlap, leaves the segment
//   whole, so a tile walk cuts every line exactly as the tree walk does.
// - The index is rebuilt after each tree build and forgotten by the store's `Clear`; its arrays
//   keep their capacity, so a steady scene allocates nothing after its first frame. A build that
//   runs out of memory leaves it unusable, and the walks then take the tree.

#include "conversion/picture/LVector3Dt.h"
#include "scene/LBoundBox3D.h"

#include <cstdint>
#include <vector>

class LRenderGeometry;

class LTriangleTiles {
public:
    /// Builds the index over the clip triangles of `store` in the order its tree yields them
    /// (index order when it has no tree), with footprints grown by `clipTolerance` (the clip
    /// parameter tolerance of the segment cuts; below 0 counts as 0). Returns false and leaves
    /// the index unusable when memory runs out or the footprints are not finite.
    bool Build(const LRenderGeometry& store, double clipTolerance);

    /// Makes the index unusable until the next build; the arrays keep their capacity.
    void Clear() noexcept { ready = false; }

    /// True when a build succeeded since the last `Clear`.
    [[nodiscard]] bool Ready() const noexcept { return ready; }

    /// The candidates of the screen segment `a`-`b`: the ranks, ascending and each once, of the
    /// triangles listed in the tiles the segment passes whose box the segment overlaps in x and
    /// y (`LBoundBox3D::OverlapsSegmentXY`), into `r_ranks`. False when the segment is not
    /// finite: the caller takes the tree.
    bool SegmentCandidates(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                           std::vector<int32_t>& r_ranks) const;

    /// The candidates of a screen box: the ranks, ascending and each once, of the triangles
    /// whose box meets it (`LBoundBox3D::Overlaps`, closed intervals), into `r_ranks`. False
    /// when the box is not finite: the caller takes the tree.
    bool BoxCandidates(const LBoundBox3D& box, std::vector<int32_t>& r_ranks) const;

    /// The clip triangle index of the triangle of rank `rank`.
    [[nodiscard]] int32_t TriangleAt(int32_t rank) const noexcept {
        return order[static_cast<size_t>(rank)];
    }

private:
    /// The column (row) of a coordinate, clamped to the grid.
    [[nodiscard]] int32_t Column(double x) const noexcept;
    [[nodiscard]] int32_t Row(double y) const noexcept;

    /// Appends the ranks of tile `tile` whose box passes `keep` to `r_ranks`.
    template <typename Keep>
    void Gather(int32_t tile, const Keep& keep, std::vector<int32_t>& r_ranks) const;

    /// The ranks of `r_ranks` in ascending order, each once.
    static void Order(std::vector<int32_t>& r_ranks);

    /// The box of a triangle, by rank: what the probes test, read in one place.
    struct FlatBox {
        double minX;
        double maxX;
        double minY;
        double maxY;
        double minZ;
        double maxZ;
    };

    std::vector<int32_t> order;
    std::vector<FlatBox> boxes;
    std::vector<int32_t> tileStart;
    std::vector<int32_t> entries;
    std::vector<int32_t> scratchNext; ///< the build's fill cursor per tile
    double originX = 0.0;
    double originY = 0.0;
    double tileSize = 1.0;
    double margin = 0.0;
    int32_t columns = 0;
    int32_t rows = 0;
    bool ready = false;
};
