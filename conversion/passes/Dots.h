#pragma once

// Dots (`ToDot`): strokes so small that the laser would draw them as a point become dots, and
// dots are deleted again by the delete rules.
//
// A dot is two points at one position, the first lit and the second blank, both with repeat count
// 1 and the mark (`softBlankOffMark`) set; the second mark (`softBlankOnMark`) is set on a dot
// that a stroke's noise-filter level made, and such dots are always deleted.
//
// The noise-filter level of a stroke is the largest level (bits 12 to 15 of the attribute word)
// among its points. Level c from 1 to 15 makes a stroke a dot when `o_to_dot_size` times the
// factor of c reaches the stroke's extent:
//
//     level   1    2     3    4     5    6    7    8    9    10   11   12    13    14    15
//     factor  0.1  0.25  0.5  0.75  1.0  1.5  2.0  3.0  4.0  5.0  7.0  10.0  15.0  20.0  40.0

#include <cstdint>

class LCvtCtx;
class LPic;

/// The factor of noise-filter level `level`; 0 for level 0 (no filter) and for a level outside
/// 0 .. 15.
[[nodiscard]] double NoiseFilterFactor(int32_t level) noexcept;

/// Replaces every stroke of two points or more that is small enough by a dot (above) at the
/// centre of its bounding box, with the fields of its first point: a stroke whose
/// noise-filter level c > 0 has `o_to_dot_size` x `NoiseFilterFactor(c)` >= its extent (the
/// largest width of its box), or whose extent is at most `o_to_dot_size` and no lit segment
/// of another stroke lies within the touch distance (`o_to_dot_dist`, 0 with
/// `o_to_dot_dist0`, which skips the test) of one of its points, among the segments of the
/// same group (`o_check_grp` and `o_to_dot_check_grp`) and near colour (`o_to_dot_color_tol`,
/// unless `o_to_dot_ignore_color`). Every other stroke is copied with its marks cleared.
/// Then, when a level made a dot, `o_dot_del_dist_en` is set or `o_dot_del_all` is set, the
/// dots are deleted that `o_dot_del_all` or their level condemns, or that lie within
/// `o_dot_del_dist` (above 0, with `o_dot_del_dist_en`) of a lit segment that is not a dot,
/// with the group and colour tests of `o_dot_del_check_grp`, `o_dot_del_color_tol` and
/// `o_dot_del_ignore_color`; the dots that stay lose their mark. Segments are found through
/// a proximity grid (a scan of all of them when the grid cannot be made), with the same
/// results as a scan. `r_dotCount` gets the dots made and not deleted, `r_deletedCount` the
/// dots deleted (both 0 first). The abort flag, polled before every stroke, stops the pass:
/// in the first phase with the picture unchanged, in the second with the dots made. Returns
/// false when memory is short for the new picture of a phase: the picture then stays as that
/// phase found it.
[[nodiscard]] bool ToDot(LPic& picture, const LCvtCtx& context, int32_t& r_dotCount,
                         int32_t& r_deletedCount) noexcept;
