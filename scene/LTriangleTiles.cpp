#include "scene/LTriangleTiles.h"

#include "scene/LRenderGeometry.h"
#include "scene/LTriHalfSpace.h"
#include "scene/SceneTolerances.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using V = LVector3Dt<double>;

/// The most tiles along one side of the grid.
constexpr int32_t kMaxTilesPerSide = 256;
/// The grid aims at about this many triangles per tile.
constexpr double kTrianglesPerTile = 2.0;
/// The most list entries per triangle before the grid is made coarser: a grid whose tiles are
/// small against the large triangles of a scene would list those in thousands of tiles.
constexpr int64_t kEntriesPerTriangle = 16;

/// The footprint of a triangle's box: grown on each side by `tolerance` times its extent and
/// by `margin`.
LBoundBox3D Footprint(const LBoundBox3D& box, double tolerance, double margin) noexcept {
    const double gx = tolerance * (box.maxX - box.minX) + margin;
    const double gy = tolerance * (box.maxY - box.minY) + margin;
    LBoundBox3D f = box;
    f.minX -= gx;
    f.maxX += gx;
    f.minY -= gy;
    f.maxY += gy;
    return f;
}

bool IsFiniteInXY(const V& p) noexcept {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

int32_t LTriangleTiles::Column(double x) const noexcept {
    const double c = std::floor((x - originX) / tileSize);
    return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(columns - 1)));
}

int32_t LTriangleTiles::Row(double y) const noexcept {
    const double r = std::floor((y - originY) / tileSize);
    return static_cast<int32_t>(std::clamp(r, 0.0, static_cast<double>(rows - 1)));
}

bool LTriangleTiles::Build(const LRenderGeometry& store, double clipTolerance) {
    ready = false;
    const double tolerance = clipTolerance > 0.0 ? clipTolerance : 0.0;
    if (!std::isfinite(tolerance)) {
        return false;
    }
    try {
        // The tree's order: a walk that accepts every node.
        order.clear();
        LTriHalfSpaceItor walk;
        for (const LClipTriangle* t = walk.Start(store, 1); t != nullptr; t = walk.Next()) {
            order.push_back(walk.TriangleIndex());
        }
        const auto n = static_cast<int64_t>(order.size());
        if (n != store.clipTriangles.GetCount() - 1 && store.clipTriangles.GetCount() > 1) {
            return false; // the tree did not list every triangle once: take the tree
        }

        // The extent of every footprint (before the rounding margin, which depends on it).
        LBoundBox3D all;
        for (const int32_t index : order) {
            const LBoundBox3D f = Footprint(store.clipTriangles[index].box, tolerance, 0.0);
            all.minX = std::min(all.minX, f.minX);
            all.maxX = std::max(all.maxX, f.maxX);
            all.minY = std::min(all.minY, f.minY);
            all.maxY = std::max(all.maxY, f.maxY);
        }
        double width = n > 0 ? all.maxX - all.minX : 0.0;
        double height = n > 0 ? all.maxY - all.minY : 0.0;
        if (!std::isfinite(width) || !std::isfinite(height)) {
            return false;
        }
        const double side = std::max({width, height, kTileMinExtent});
        const double wanted = std::max(1.0, static_cast<double>(n) / kTrianglesPerTile);
        tileSize =
            std::max(side / kMaxTilesPerSide, std::sqrt(std::max(width, kTileMinExtent) *
                                                        std::max(height, kTileMinExtent) / wanted));
        // The rounding margin also covers the rounding of the coordinates themselves.
        const double magnitude = std::max(
            {std::fabs(all.minX), std::fabs(all.maxX), std::fabs(all.minY), std::fabs(all.maxY)});
        const double rounding = kTileCoordinateRounding * magnitude;
        margin = kTileMargin * tileSize + rounding;
        originX = n > 0 ? all.minX - 2.0 * margin : 0.0;
        originY = n > 0 ? all.minY - 2.0 * margin : 0.0;
        width += 4.0 * margin;
        height += 4.0 * margin;

        // Visits each tile that a clip triangle's footprint covers, by its index in the table.
        const auto ForEachTile = [&](int32_t index, const auto& visit) {
            const LBoundBox3D f = Footprint(store.clipTriangles[index].box, tolerance, margin);
            const int32_t c0 = Column(f.minX);
            const int32_t c1 = Column(f.maxX);
            const int32_t r0 = Row(f.minY);
            const int32_t r1 = Row(f.maxY);
            for (int32_t r = r0; r <= r1; ++r) {
                for (int32_t c = c0; c <= c1; ++c) {
                    visit(static_cast<size_t>(r) * columns + c);
                }
            }
        };

        // Count the entries; a grid that would list the triangles too often gets coarser.
        for (;;) {
            columns = static_cast<int32_t>(
                std::clamp(std::ceil(width / tileSize), 1.0, double{kMaxTilesPerSide}));
            rows = static_cast<int32_t>(
                std::clamp(std::ceil(height / tileSize), 1.0, double{kMaxTilesPerSide}));
            tileStart.assign(static_cast<size_t>(columns) * rows + 1, 0);
            int64_t total = 0;
            for (const int32_t index : order) {
                ForEachTile(index, [&](size_t tile) {
                    ++tileStart[tile + 1];
                    ++total;
                });
            }
            if (total <= kEntriesPerTriangle * std::max<int64_t>(n, 1) ||
                (columns == 1 && rows == 1)) {
                if (total > INT32_MAX) {
                    return false;
                }
                break;
            }
            tileSize *= 2.0;
            margin = kTileMargin * tileSize + rounding;
        }

        boxes.clear();
        for (const int32_t index : order) {
            const LBoundBox3D& box = store.clipTriangles[index].box;
            boxes.push_back({box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ});
        }

        // Fill the lists in rank order, so each is ascending.
        for (size_t i = 1; i < tileStart.size(); ++i) {
            tileStart[i] += tileStart[i - 1];
        }
        entries.resize(static_cast<size_t>(tileStart.back()));
        std::vector<int32_t>& next = scratchNext;
        next.assign(tileStart.begin(), tileStart.end() - 1);
        for (int32_t rank = 0; rank < static_cast<int32_t>(n); ++rank) {
            ForEachTile(order[static_cast<size_t>(rank)],
                        [&](size_t tile) { entries[static_cast<size_t>(next[tile]++)] = rank; });
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    ready = true;
    return true;
}

template <typename Keep>
void LTriangleTiles::Gather(int32_t tile, const Keep& keep, std::vector<int32_t>& r_ranks) const {
    const int32_t last = tileStart[static_cast<size_t>(tile) + 1];
    for (int32_t i = tileStart[static_cast<size_t>(tile)]; i < last; ++i) {
        const int32_t rank = entries[static_cast<size_t>(i)];
        if (keep(boxes[static_cast<size_t>(rank)])) {
            r_ranks.push_back(rank);
        }
    }
}

void LTriangleTiles::Order(std::vector<int32_t>& r_ranks) {
    std::sort(r_ranks.begin(), r_ranks.end());
    r_ranks.erase(std::unique(r_ranks.begin(), r_ranks.end()), r_ranks.end());
}

bool LTriangleTiles::SegmentCandidates(const V& a, const V& b,
                                       std::vector<int32_t>& r_ranks) const {
    r_ranks.clear();
    if (!IsFiniteInXY(a) || !IsFiniteInXY(b)) {
        return false;
    }
    // The test of LBoundBox3D::OverlapsSegmentXY on the flat box.
    const auto keep = [&a, &b](const FlatBox& f) noexcept {
        return !((a.x < f.minX && b.x < f.minX) || (a.x > f.maxX && b.x > f.maxX) ||
                 (a.y > f.maxY && b.y > f.maxY) || (a.y < f.minY && b.y < f.minY));
    };
    // Row by row: the part of the segment within the row's band (grown by the margin) gives
    // the columns it passes.
    const double yLow = std::min(a.y, b.y) - margin;
    const double yHigh = std::max(a.y, b.y) + margin;
    const int32_t r0 = Row(yLow);
    const int32_t r1 = Row(yHigh);
    const double dy = b.y - a.y;
    for (int32_t r = r0; r <= r1; ++r) {
        double x0 = std::min(a.x, b.x);
        double x1 = std::max(a.x, b.x);
        if (r0 != r1 && dy != 0.0) {
            const double bandLow = std::max(yLow, originY + r * tileSize - margin);
            const double bandHigh = std::min(yHigh, originY + (r + 1) * tileSize + margin);
            const double sLow = std::clamp((bandLow - a.y) / dy, 0.0, 1.0);
            const double sHigh = std::clamp((bandHigh - a.y) / dy, 0.0, 1.0);
            const double xa = a.x + (b.x - a.x) * sLow;
            const double xb = a.x + (b.x - a.x) * sHigh;
            x0 = std::min(xa, xb);
            x1 = std::max(xa, xb);
        }
        const int32_t c0 = Column(x0 - margin);
        const int32_t c1 = Column(x1 + margin);
        for (int32_t c = c0; c <= c1; ++c) {
            Gather(r * columns + c, keep, r_ranks);
        }
    }
    Order(r_ranks);
    return true;
}

bool LTriangleTiles::BoxCandidates(const LBoundBox3D& box, std::vector<int32_t>& r_ranks) const {
    r_ranks.clear();
    if (!std::isfinite(box.minX) || !std::isfinite(box.maxX) || !std::isfinite(box.minY) ||
        !std::isfinite(box.maxY)) {
        return false;
    }
    const auto keep = [&box](const FlatBox& f) noexcept {
        return !(f.maxX < box.minX || f.minX > box.maxX || f.minY > box.maxY || f.maxY < box.minY ||
                 f.maxZ < box.minZ || f.minZ > box.maxZ);
    };
    const int32_t c0 = Column(box.minX - margin);
    const int32_t c1 = Column(box.maxX + margin);
    const int32_t r0 = Row(box.minY - margin);
    const int32_t r1 = Row(box.maxY + margin);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            Gather(r * columns + c, keep, r_ranks);
        }
    }
    Order(r_ranks);
    return true;
}
