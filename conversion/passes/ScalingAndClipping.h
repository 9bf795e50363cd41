#pragma once

// Scaling and clipping of laser pictures: the uniform scale, the translation and the clipping to
// a box are operations of `LPic` (declared in LPic.h, defined in ScalingAndClipping.cpp); this
// header adds the centre-and-scale computation that maps a box onto the unit cube.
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
/// is a single point gives the negated point and the factor 1. Applying `LPic::Translate` with
/// cx, cy, cz and then `LPic::Scale` with s maps the box onto the cube.
void GetBoxCenterScale(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax,
                       double& r_cx, double& r_cy, double& r_cz, double& r_s) noexcept;
