#pragma once

// Overlap detection: where two compatible lit segments of a picture cross in the xy plane, the
// crossing point is inserted into both (`FindOverlaps`), so that
// overlap removal can later cut the strokes exactly there. Overlap removal collects split points
// of its own and inserts them the same way (`InsertSplitPoints`).
//
// A split point names the segment to cut (i: points i and i + 1), the parameter of the cut along
// it and the segment or point that caused the cut. Split points are not merged: one listed twice
// (a crossing found in two cells that both segments pass through) is inserted twice.

#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"

#include <cstdint>

class LCvtCtx;
class LPic;

/// One place where a segment is to be cut.
struct LSplitPoint {
    /// The place of the cut (on the segment, or on the segment that caused it).
    LVector3Dt<double> position;
    /// The segment to cut: from point `segment` to point `segment` + 1.
    int32_t segment = 0;
    /// The segment or point that caused the cut.
    int32_t other = 0;
    /// The parameter of the cut along the segment, 0 at its start and 1 at its end.
    double t = 0.0;
};

/// The split points of one pass over a picture.
using LSplitList = XArray<LSplitPoint>;

/// True when `a` orders strictly before `b`: by segment, then by t, then by the other index.
/// Inline, so that the sort of several hundred thousand split points compares without calls.
[[nodiscard]] inline bool CompareSplitPoints(const LSplitPoint& a, const LSplitPoint& b) noexcept {
    if (a.segment != b.segment) {
        return a.segment < b.segment;
    }
    if (a.t != b.t) {
        return a.t < b.t;
    }
    return a.other < b.other;
}

/// A strict total order of positions by the bits of x, then of y, then of z (NaNs included), so
/// that positions equal bit for bit lie together once sorted. The overlap passes treat the
/// points of one place together: whatever the geometry decides for one of them it decides for
/// all, and a dense spot (the centre of a star of strokes) is measured once.
[[nodiscard]] bool PositionBitsLess(const LVector3Dt<double>& a,
                                    const LVector3Dt<double>& b) noexcept;

/// True when the two positions are equal bit for bit.
[[nodiscard]] bool SamePositionBits(const LVector3Dt<double>& a,
                                    const LVector3Dt<double>& b) noexcept;

/// Inserts the crossing point into both of every pair of lit segments that cross in the xy
/// plane (the crossing within both, ends included), are compatible by the overlap rule
/// (`LOverlapRule`) and share no end within `o_overlap_same` (only their starts may meet,
/// which cuts neither): segments are
/// compared within the cells of a proximity grid built from the segments with radius
/// `o_overlap_same`, so a crossing is found once for every cell both pass through, and each
/// finding is inserted. A crossing within `o_overlap_same` of an end of a segment does not cut
/// that segment; an inserted point lies on its own segment (`InterpolateAt`). Returns the
/// number of points inserted; 0 with the picture unchanged for an empty picture, when the
/// grid cannot be made, when memory is short, or when the abort flag is raised during the
/// search.
int32_t FindOverlaps(LPic& picture, const LCvtCtx& context) noexcept;

/// Sorts `splits` by `CompareSplitPoints` and rebuilds the picture with, after each point i,
/// the point interpolated at t of every split point of segment i (in sorted order) that lies
/// farther than `same` from points i and i + 1. Split points are not merged. The header stays.
/// Returns the number of points inserted; 0 with the picture unchanged when there is nothing
/// to insert or memory is short.
int32_t InsertSplitPoints(LPic& picture, XArray<LSplitPoint>& splits, double same) noexcept;
