#pragma once

// Overlap removal (`RemoveOverlaps`): the last step of the overlap
// block of the pipeline, repeated while it takes points out. It works in place and deletes
// nothing:
//
//     1  split points   a point k of a lit segment within `o_overlap_close` of the middle of a
//                       segment i (its foot strictly inside i, k farther than `o_overlap_same`
//                       from i's ends, the overlap rule agreeing) cuts i at the foot; candidates
//                       come from a grid of the segments (or, with `o_overlap_old_method`, from
//                       the cells around each segment piece's ends)
//     2  linking        the strokes are linked, the points of lit segments marked live, owners
//                       cleared; without `o_overlap_ignore_color` the end point of every stroke
//                       takes the colour of the stroke's last move
//     3  pairs          for every live point m in index order: the points of its own stroke
//                       within `o_overlap_mindist` of path length are claimed by m; every later,
//                       live, unclaimed, compatible point c within `o_overlap_close` (from a grid
//                       of the points) starts a pair of runs M = (m, m) and N = (c, c), grown
//                       along both strokes while the next point overlaps the other run widened
//                       by one point at each end; a pair of two runs of more than one point is
//                       resolved (OverlapResolution.h) and N is claimed by m
//
// The runs advance together, a point or two apart, along strokes that run in the same or in
// opposite directions, and stop where the strokes part, at a stroke end, at a dark move or at
// points already taken out.
//
// Nothing changes while a pair grows, so each phase remembers its questions: the point of the
// other run that matched its last point is asked first for the next one
// (`LRunSearch::AnyNearFrom`), and a point that matched nothing, asked again in a later round
// against the window that has grown since, is measured against the points the window gained only.

#include "conversion/passes/RunSearch.h"

#include <cstdint>

class LCvtCtx;
class LPic;

/// Takes out what is drawn twice: inserts split points where a point of a lit segment lies
/// within `o_overlap_close` of the middle of another segment, links the strokes, then for
/// every live point pairs it with the compatible points within `o_overlap_close` that are not
/// its own neighbours along its stroke (`o_overlap_mindist`), grows two runs from the pair
/// along both strokes while they stay close, and resolves the pair (see `LinkStrokes` and
/// the resolution in OverlapResolution.h): one run is blanked (or hidden), or both are cut
/// back to a meeting point, the kept run taking over anchors and, with
/// `o_overlap_ignore_color`, colours. Without `o_overlap_ignore_color` the end point of every
/// stroke first takes the colour of the stroke's last move. Nothing is deleted. Returns the
/// number of live marks cleared by blanking; 0 with the picture unchanged for an empty
/// picture, when a grid cannot be made, when memory is short for the split points, or when
/// the abort flag is raised while they are collected. Raised later, the abort flag stops the
/// pass between two points (the pipeline then drops the picture).
/// The searches are chosen by `tuning`; the result does not depend on it.
int32_t RemoveOverlaps(LPic& picture, const LCvtCtx& context,
                       const LOverlapSearchTuning& tuning = LOverlapSearchTuning()) noexcept;
