#pragma once

// The line along which two screen-space triangles pass through each other, for the surface
// intersections of a frame. It is the interval-overlap test for triangles (the two triangles'
// intervals on their common line must overlap), with three changes: a tolerance decides which
// vertices lie on a plane, the line is reduced to screen x or screen y (never depth), and the
// result is trimmed to both triangles' outlines in the screen's xy projection.
//
// Screen space is (x, y, depth) with depth 1/z (perspective) or -z (orthographic); both carry
// planes to planes, so the test works on these coordinates directly. Every degenerate case
// (parallel or coplanar triangles, a triangle that only touches the other's plane within the
// tolerance, intervals that do not overlap, a segment outside either outline) ends in false,
// never in an error. Nothing here keeps state.

#include "conversion/picture/LVector3Dt.h"
#include "scene/LClipPlane.h"

class LCvtPars;

/// Intersects triangle `p` (the one being processed) with `q` (a candidate from the tree).
/// Returns true and the segment `r_a`-`r_b` (screen space) when they cross along a segment of
/// positive extent inside both; false otherwise, when `r_a` and `r_b` may have been overwritten.
/// The record gives the plane tolerance (`o_max_epsilon_tri_tri_coplanar`), the trimming's
/// parameter tolerance (`o_max_epsilon_tri_clip_t`) and, for a perspective view only, its
/// squared-distance limit (`o_max_epsilon_tri_clip_distQ`).
[[nodiscard]] bool IntersectTriangleTriangle(const LCvtPars& pars, const LTrianglePoints& p,
                                             const LTrianglePoints& q, LVector3Dt<double>& r_a,
                                             LVector3Dt<double>& r_b, bool perspective) noexcept;

/// The interval in which a triangle (vertices `v0`..`v2`, their coordinates `a0`..`a2` on the
/// projection axis, their signed distances `d0`..`d2` to the other triangle's plane, and the
/// products `d0d1` = d0 d1, `d0d2` = d0 d2) meets the other's plane: picks the vertex alone on
/// its side and fills `r_interval` and its two end points through `ComputeIntervalEnds`. Returns
/// true, filling nothing, when every distance is 0 (the triangle lies in the plane).
[[nodiscard]] bool ComputeIntersectionIntervals(
    const LVector3Dt<double>& v0, const LVector3Dt<double>& v1, const LVector3Dt<double>& v2,
    double a0, double a1, double a2, double d0, double d1, double d2, double d0d1, double d0d2,
    double (&r_interval)[2], LVector3Dt<double>& r_point0, LVector3Dt<double>& r_point1) noexcept;

/// The ends of the interval where the edges from the lone vertex `l` to `m` and to `n` cross
/// the plane: f = dl / (dl - dm) gives interval[0] = al + (am - al) f and point 0 = l + (m - l)
/// f; g = dl / (dl - dn) likewise gives interval[1] and point 1. The caller guarantees that
/// neither denominator is 0.
void ComputeIntervalEnds(const LVector3Dt<double>& l, const LVector3Dt<double>& m,
                         const LVector3Dt<double>& n, double al, double am, double an, double dl,
                         double dm, double dn, double (&r_interval)[2],
                         LVector3Dt<double>& r_point0, LVector3Dt<double>& r_point1) noexcept;

/// Trims the segment a-b to the polygon `polygon` of `count` vertices in the xy projection. The
/// parameters along a-b where it crosses the polygon's edges (each within `tolerance` of the
/// edge's ends, and, with a `limit` of 0 or more, with the squared 3-D distance between the two
/// lines' points there at most `limit`) give tmin and tmax, held in single precision. Returns
/// true with `r_t0` = tmin and `r_t1` = tmax, each limited to 0..1, and the points `r_a2` and
/// `r_b2` there (a and b themselves at the limits), when the polygon has at least three
/// vertices and tmin < tmax, tmin < 1 and tmax > 0. Otherwise returns false with both
/// parameters 0 and both points a. `r_a2` and `r_b2` may be `a` and `b`.
[[nodiscard]] bool TrimSegmentToPolygonXY(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                                          const LVector3Dt<double>* polygon, int count, float& r_t0,
                                          float& r_t1, LVector3Dt<double>& r_a2,
                                          LVector3Dt<double>& r_b2, double tolerance,
                                          double limit) noexcept;
