#pragma once

// An axis-aligned box in camera or screen space: six doubles, the y range with its maximum
// first, as the screen's rows count downwards from the top edge.
//
// Invariants:
// - The empty box holds +EmptyBoxLimit in the minima and -EmptyBoxLimit in the maxima, so that
//   the first `Extend` sets every bound and an empty box overlaps nothing that lies within the
//   limit. A default-constructed box is empty.
// - The box grows only: `Extend` never moves a bound inwards.
// - Plain data, copied bitwise.

#include "conversion/picture/LVector3Dt.h"

#include <type_traits>

struct LBoundBox3D {
    /// The bound of the empty box.
    static constexpr double EmptyBoxLimit = 1e30;

    double minX = EmptyBoxLimit;
    double maxX = -EmptyBoxLimit;
    double maxY = -EmptyBoxLimit;
    double minY = EmptyBoxLimit;
    double minZ = EmptyBoxLimit;
    double maxZ = -EmptyBoxLimit;

    /// Makes the box empty.
    void SetEmpty() noexcept { *this = LBoundBox3D(); }

    /// Grows the box over `p`: per axis, a coordinate below the minimum replaces it and one above
    /// the maximum replaces it. A NaN coordinate changes nothing on its axis.
    void Extend(const LVector3Dt<double>& p) noexcept {
        if (p.x < minX) {
            minX = p.x;
        }
        if (p.x > maxX) {
            maxX = p.x;
        }
        if (p.y < minY) {
            minY = p.y;
        }
        if (p.y > maxY) {
            maxY = p.y;
        }
        if (p.z < minZ) {
            minZ = p.z;
        }
        if (p.z > maxZ) {
            maxZ = p.z;
        }
    }

    /// Grows the box over `o`: per bound, the outer of the two (an empty `o` changes nothing).
    void Extend(const LBoundBox3D& o) noexcept {
        minX = o.minX < minX ? o.minX : minX;
        maxX = o.maxX > maxX ? o.maxX : maxX;
        minY = o.minY < minY ? o.minY : minY;
        maxY = o.maxY > maxY ? o.maxY : maxY;
        minZ = o.minZ < minZ ? o.minZ : minZ;
        maxZ = o.maxZ > maxZ ? o.maxZ : maxZ;
    }

    /// True unless `o` lies wholly beside this box on some axis; boxes that touch overlap.
    [[nodiscard]] bool Overlaps(const LBoundBox3D& o) const noexcept {
        return !(o.maxX < minX || o.minX > maxX || o.minY > maxY || o.maxY < minY ||
                 o.maxZ < minZ || o.minZ > maxZ);
    }

    /// True unless the segment a-b lies wholly on one side of the box in x or in y (both ends
    /// below `minX`, both above `maxX`, both above `maxY` or both below `minY`). Depth is not
    /// looked at; a segment that only passes a corner of the box diagonally still overlaps.
    [[nodiscard]] bool OverlapsSegmentXY(const LVector3Dt<double>& a,
                                         const LVector3Dt<double>& b) const noexcept {
        return !((a.x < minX && b.x < minX) || (a.x > maxX && b.x > maxX) ||
                 (a.y > maxY && b.y > maxY) || (a.y < minY && b.y < minY));
    }

    /// The largest of the x extent, the y extent and the absolute depth extent.
    [[nodiscard]] double MaxExtent() const noexcept;
};

static_assert(std::is_trivially_copyable_v<LBoundBox3D>);
