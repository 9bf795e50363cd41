#pragma once

// Anchors by angle and repeat clamping: repeats (anchors) at sharp corners, taken away from
// shallow bends, and every point's repeat count brought into its own range.
//
// The corner test: a point P of a stroke [f..l] is eligible when the stroke is closed (every
// point) or f < i < l (an open stroke's ends never are). With A and B its neighbours
// (wrapping), u = A - P, w = B - P, Lu and Lw their lengths and h = Lu Lw, P is a corner
// sharper than an angle of `angle` degrees when h > 0 and u.w > h cos(angle), that is, when
// the angle between the directions to its neighbours is below `angle` (180 is a straight
// line). Each returns the number of points whose repeat count it changed; an empty picture
// returns 0.

#include <cstdint>

class LCvtCtx;
class LPic;

/// Lowers to `repeat` the repeat count of every eligible point above `repeat` that is no real
/// corner: a neighbour coincides with it (h <= 0), both neighbouring segments are shorter than
/// `minLength`, or the corner is not sharper than `angle`.
int32_t DeanchorByAngle(LPic& picture, const LCvtCtx& context, double angle, double minLength,
                        int32_t repeat) noexcept;

/// Raises to `repeat` the repeat count of every eligible point below `repeat` that is a corner
/// sharper than `angle` with at least one neighbouring segment of `minLength` or more. Counts
/// are only raised, so after several classes a point holds the largest repeat of the classes
/// it passes.
int32_t AnchorByAngle(LPic& picture, const LCvtCtx& context, double angle, double minLength,
                      int32_t repeat) noexcept;

/// As `AnchorByAngle` on the camera positions, without a minimum length: only points that
/// have a camera position, as both their neighbours do, take part.
int32_t Anchor3DByAngle(LPic& picture, const LCvtCtx& context, double angle,
                        int32_t repeat) noexcept;

/// Brings every point's repeat count into its own range (flag word): down to its maximum,
/// then up to its minimum, so the minimum wins when it lies above the maximum.
int32_t ClampRepeats(LPic& picture) noexcept;
