#pragma once

// Closed-contour overlap, the first of the closing passes: closed contours entered along their
// own tail in the dark, drawn once round and a little further, and left along the contour in
// the dark; every other stroke gets its ends anchored.
//
// The closing passes (this one, smart interpolation, soft blanking, the minimum output points)
// run on the ordered picture, in that order, after what the next frame correlates with
// has been kept. Each builds its result beside the picture and replaces the picture in one
// step, so a shortage of memory leaves the picture as it was.

#include <cstdint>

class LCvtCtx;
class LPic;

/// What `ClosedContourOverlap` does with closed contours.
enum class LContourOverlapMode {
    /// Only the ends of every stroke are anchored.
    EndsOnly,
    /// Closed contours get run-in, drawn overlap and run-out (`o_overlap_cc`).
    Overlap,
};

/// Changes how closed contours are entered and left. With LContourOverlapMode::Overlap every
/// closed stroke of at least 3 moves whose first and last points have fewer than
/// `o_overlap_cc_swrepeat` repeats is treated: a dark run-in along the contour's tail
/// (`o_overlap_cc_pre_dist`, at most `o_overlap_cc_pre_points` moves, its first point with
/// `o_overlap_cc_pre_repeat` repeats), the contour, a lit overlap over its start
/// (`o_overlap_cc_draw_dist`, `o_overlap_cc_draw_points`) and a dark run-out
/// (`o_overlap_cc_post_dist`, `o_overlap_cc_post_points`, its last point with
/// `o_overlap_cc_post_repeat` repeats); the wrapped indices run round the contour as often as
/// the lengths ask. The points of a treated contour but its last carry the mark; every other
/// point loses it. Every other stroke (all of them in LContourOverlapMode::EndsOnly) gets its
/// ends anchored: the picture's first point repeat 0, a stroke end where the blank flag changes
/// repeat 1, the picture's last point blank (repeat 1 after a lit move). Returns the number of
/// contours treated, 0 for an empty picture, -1 when memory is short (the picture is then
/// unchanged).
int32_t ClosedContourOverlap(LPic& picture, LContourOverlapMode mode,
                             const LCvtCtx& context) noexcept;
