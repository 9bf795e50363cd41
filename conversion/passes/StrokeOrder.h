#pragma once

// The stroke order passes: where closed contours start, strokes sorted into blocks of their
// group, the stroke nearest a reference point first, and the greedy order by distance to a
// reference point.
//
// They change where strokes start and in which order they are drawn, not what is drawn. The
// picture's last point ends its stroke even without the blank flag (the output takes it as
// blank); a pass that moves it in front of another point sets its blank flag, so that no lit
// move joins two strokes.

#include <cstdint>

class LCvtCtx;
class LPic;

/// Moves the start of every closed stroke of more than two moves to its preferred point:
/// among the points (the last excepted) with at least `o_reshuffle_cc_swrepeat` repeats the
/// one with the most, then the one nearest to (`o_reshuffle_cc_ref_x`, `_y`, `_z`), then the
/// first; when none has that many, the nearest one. The stroke keeps its number of points:
/// it runs from the new start round to it again, the repeated start carrying the blank flag.
/// Returns the number of strokes whose start moved.
int32_t ReshuffleClosedContours(LPic& picture, const LCvtCtx& context) noexcept;

/// Sorts the strokes by the group number of their first point, keeping the order of the
/// strokes within a group, so that every group forms one block. Returns the number of groups,
/// 0 for an empty picture, -1 when memory is short (the picture is then unchanged).
int32_t ListStrokesByGroup(LPic& picture, const LCvtCtx& context) noexcept;

/// Rotates the point sequence so that the stroke whose first point lies nearest to
/// (`o_reshuffle_pic_ref_x`, `_y`, `_z`) comes first (the first of equally near strokes).
/// Returns the index that became the first point; 0 when nothing moved.
int32_t ReshufflePicture(LPic& picture, const LCvtCtx& context) noexcept;

/// Rebuilds the stroke order greedily: the stroke that holds the remaining point nearest to
/// (`o_sort_to_ref_x`, `_y`, `_z`) comes next (the first of equally near points); with
/// `o_check_grp` and `o_sort_to_ref_check_grp` the strokes of that stroke's group come first,
/// nearest first, before the search opens to the other groups. Leaves each point's squared
/// distance to the reference point in its first scratch value. Returns false when memory is
/// short; the picture is then unchanged (the distances are stored).
[[nodiscard]] bool SortToReference(LPic& picture, const LCvtCtx& context) noexcept;
