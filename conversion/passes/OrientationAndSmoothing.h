#pragma once

// Stroke orientation and smoothing: every stroke turned clockwise, and the smoothing step that
// pulls free points towards their neighbours.
//
// Both walk the picture stroke by stroke with the stroke finder, set up with
// `o_closed_contour_epsilon`; the neighbours of a closed stroke's points wrap around.

#include <cstdint>

class LCvtCtx;
class LPic;

/// Gives every stroke the same sense of rotation: a stroke whose path turns counter-clockwise
/// overall in the x-y plane (seen with y up) is reversed in place (`ReverseRange`), so that
/// all strokes turn clockwise. The turn is the sum of the signed turning angles (atan2 of
/// cross and dot product in x and y) at the stroke's inner points, and for a closed stroke
/// at its closing point too; points within kKeepRightSamePointSq of the point before them take
/// no part, so duplicates make no turn. A sum of 0 or less (straight, clockwise, or all points
/// in one place), and NaN, leaves the stroke as it is. Returns the number of strokes reversed.
int32_t KeepRight(LPic& picture, const LCvtCtx& context) noexcept;

/// One smoothing step: every point with repeat count 0 moves to 0.25 a + 0.5 p + 0.25 b of
/// its two neighbours a and b (wrapping in a closed stroke, where the first and the last
/// point both take the neighbours last - 1 and first + 1, so the stroke stays closed; an
/// open stroke's ends stay), and its camera position likewise when it and both neighbours
/// have one. Neighbours are read from the positions before the step. Anchors (repeat count
/// not 0) and every other field stay. Returns false when memory for the copy of the
/// positions is short; the picture is then unchanged. An empty picture succeeds.
[[nodiscard]] bool Smooth(LPic& picture, const LCvtCtx& context) noexcept;
