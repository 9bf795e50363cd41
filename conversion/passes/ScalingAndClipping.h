#pragma once

// Scaling and clipping of laser pictures: the uniform scale, the translation and the clipping to
// a box, and the centre-and-scale computation that maps a box onto the unit cube.
//
// A box is six doubles in the order xmin, xmax, ymin, ymax, zmin, zmax; a point lies in it when
// every coordinate lies between its bounds, bounds included. An axis that is not to be clipped
// gets the bounds -kOpenBoxBound and kOpenBoxBound.

#include "conversion/picture/LPic.h"

/// The bound of an axis that is not clipped (all callers keep z open).
inline constexpr double kOpenBoxBound = 1e99;

/// Writes the translation cx, cy, cz that moves the centre of the box to the origin and the
/// factor s that then brings the box into [-1, 1] along its largest axis, keeping proportions:
/// cx = -(xmin + xmax) / 2 (likewise cy, cz); m = the largest of 0 and the six distances of the
/// moved bounds from the origin (a NaN never counts); s = 1 / m when m > 0, else 1. So a box that
/// is a single point gives the negated point and the factor 1. Applying `Translate` with
/// cx, cy, cz and then `Scale` with s maps the box onto the cube.
void GetBoxCenterScale(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax,
                       double& r_cx, double& r_cy, double& r_cz, double& r_s) noexcept;

/// Multiplies x, y and z of every point by `f`; no other field changes (the camera position
/// is not scaled). Returns the number of points.
int32_t Scale(LPic& picture, double f) noexcept;

/// Adds `dx`, `dy` and `dz` to x, y and z of every point. Returns the number of points.
int32_t Translate(LPic& picture, double dx, double dy, double dz) noexcept;

/// Clips every move of the picture to the box xmin .. xmax, ymin .. ymax, zmin .. zmax
/// (bounds inclusive; an axis kept open has the bounds -1e99 and 1e99), axis by axis in the
/// order x, y, z:
/// - A point inside is kept; where a move enters the box its entry point on the boundary
///   (`InterpolatePoint` on the move: the move's colour and flags, repeat 0) is appended;
///   where it leaves, its exit point on the boundary is appended with the blank flag set, so
///   the stroke ends there; moves that miss the box add nothing.
/// - A box with xmax <= xmin or ymax <= ymin is empty and removes every point (grow step
///   4096); the z bounds are not tested that way.
/// - A point with a NaN or infinite coordinate lies in no box and no move from or to it is
///   followed: a stroke in the box that moves to it ends at its last point inside, and a
///   point in the box after it starts a new stroke.
/// - A point in the box is never dropped: where rounding left the entry of the move that
///   arrives at it unnoticed, the point itself starts the clipped stroke.
/// The header is kept; an empty picture stays as it is. Returns false when memory is short
/// for the clipped points: the picture is then unchanged, and the caller decides what may
/// still go out.
[[nodiscard]] bool ClipToBox(LPic& picture, double xmin, double xmax, double ymin, double ymax,
                             double zmin, double zmax) noexcept;
