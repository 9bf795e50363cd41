#pragma once

// Distance thinning and straightening: two point-reduction passes that build the reduced picture
// beside the old one and replace it in one step.

#include <cstdint>

class LCvtCtx;
class LPic;

/// Drops the points of every stroke that follow the last kept point too closely: from the
/// stroke's first point on, a point is kept once the distances from the last kept point to
/// the points since, summed, reach `epsilon`. The stroke's last point then takes the place
/// of the last point kept (of the first point when no other was kept), so every stroke keeps
/// its end. Repeats, anchors and blank flags do not protect inner points. Returns the number
/// of points dropped (those replaced by a stroke's last point not counted); 0 for an empty
/// picture; -1 when memory is short, the picture then unchanged.
int32_t DistanceThin(LPic& picture, const LCvtCtx& context, double epsilon) noexcept;

/// Straightens the picture run by run: a run goes from a point to the next point whose blank
/// flag differs from its start's or whose repeat count is not 0 (or to the last point), so
/// anchors and the points where the blank flag changes stay, and each run keeps only the
/// points that `StraightenRun` keeps. `mode` tells the call sites apart and changes nothing.
/// Returns the number of points removed; 0 for an empty picture, and with the picture
/// unchanged when the abort flag is seen (between runs); -1 when memory is short, the
/// picture then unchanged.
int32_t Straighten(LPic& picture, int32_t mode, const LCvtCtx& context, double epsilon,
                   bool ignoreColor, int32_t colorTol, double colorMinDist) noexcept;

/// Appends to `picture` the points after point `a` that Douglas-Peucker straightening of
/// the run `a`..`b` of `source` keeps, point `b` included: the run is split at its first
/// point farthest from the segment a-b when that lies more than `epsilon` off it, else
/// (unless `ignoreColor`, for runs of more than one segment whose ends lie more than
/// `colorMinDist` apart) at the inner point whose colour differs most from the colour
/// interpolated along the run (`InterpolateColor`, points nearer than `colorMinDist` to an
/// end not compared) when the squared difference exceeds `colorTol` squared; each part is
/// straightened the same way. Iterative, with the order of the recursive scheme. Nothing
/// happens for an index outside `source` or `b` < `a`. `source` is another picture. Returns
/// false when memory is short; points may then have been appended.
[[nodiscard]] bool StraightenRun(LPic& picture, const LPic& source, int32_t a, int32_t b,
                                 double epsilon, bool ignoreColor, int32_t colorTol,
                                 double colorMinDist) noexcept;
