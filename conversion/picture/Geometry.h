#pragma once

// The geometry primitives of the conversion passes: distances, the projection of a point onto a
// line, the distance of a point to a segment and the intersection of two lines in the xy plane.
// They take 3-D points of doubles: an `LVector3Dt<double>` or a laser point (`LPicPoint` derives
// from it). The degenerate cases (a line of zero length, parallel lines) have fixed results,
// decided by the tolerances of CvtTolerances.h.
//
// None of them checks for NaN or infinity: such components give NaN results, never a crash, and
// an intersection whose determinant is NaN counts as parallel.

#include "conversion/picture/LVector3Dt.h"

#include <cmath>

/// Limit argument of `IntersectLinesXY` that skips the test of the distance in z.
inline constexpr double kIntersectAnyDistance = -1.0;

/// The value of pi with which the conversion passes turn degrees into radians. It is not the
/// double nearest to pi (3.141592653589793) but a few units in the last places above it; the
/// passes' angle thresholds are defined with this value.
inline constexpr double kCvtPi = 3.1415926535897394;

/// `degrees` x kCvtPi / 180, multiplied and divided in this order.
[[nodiscard]] inline constexpr double DegreesToRadians(double degrees) noexcept {
    return degrees * kCvtPi / 180.0;
}

/// True when every coordinate of `p` is finite: a point with a NaN or infinite coordinate has no
/// place, so the passes draw no move to or from it.
[[nodiscard]] inline bool IsFinitePoint(const LVector3Dt<double>& p) noexcept {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// The squared distance (b - a).(b - a).
[[nodiscard]] inline double DistanceSq(const LVector3Dt<double>& a,
                                       const LVector3Dt<double>& b) noexcept {
    return (b - a).LengthSq();
}

/// The distance |b - a|, the square root of `DistanceSq`.
[[nodiscard]] inline double Distance(const LVector3Dt<double>& a,
                                     const LVector3Dt<double>& b) noexcept {
    return (b - a).Length();
}

/// Projects `p` onto the line through `a` and `b`. Sets `r_t` so that a + t (b - a) is the foot
/// point (t is not limited to 0..1), `r_distanceSq` to the squared distance of `p` from the line
/// and `r_foot` to the foot point. A line of zero length (a = b) gives t = 0, squared distance 0
/// and the foot `a`, whatever `p` is.
void ProjectOntoLine(const LVector3Dt<double>& p, const LVector3Dt<double>& a,
                     const LVector3Dt<double>& b, double& r_t, double& r_distanceSq,
                     LVector3Dt<double>& r_foot) noexcept;

/// The squared distance of `p` to the segment a-b: to `a` when the projection falls at or before
/// `a` (t <= 0), to `b` when it falls at or after `b` (t >= 1), else to the line. A segment of
/// zero length gives the squared distance to `a`.
[[nodiscard]] double SegmentDistanceSq(const LVector3Dt<double>& p, const LVector3Dt<double>& a,
                                       const LVector3Dt<double>& b) noexcept;

/// Intersects the lines a-b and c-d in their xy projection.
///
/// With det = (b.x - a.x)(d.y - c.y) - (b.y - a.y)(d.x - c.x): when det is 0 (parallel lines or a
/// line of zero length in xy; also when it is NaN) sets s = u = 0 and `r_point` = a and returns
/// false. Otherwise sets `r_s` and `r_u` so that a + s (b - a) and c + u (d - c) meet in xy
/// (neither is limited to 0..1; callers test them), and `r_point` to the 3-D point a + s (b - a), z
/// included. With a negative `limit` the result is true; otherwise it is true only when the squared
/// 3-D distance between `r_point` and c + u (d - c) is at most `limit`, and s, u and the point are
/// set even when it is false for that reason.
[[nodiscard]] bool IntersectLinesXY(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                                    const LVector3Dt<double>& c, const LVector3Dt<double>& d,
                                    double& r_s, double& r_u, LVector3Dt<double>& r_point,
                                    double limit) noexcept;

/// `IntersectLinesXY` under the name the overlap detection calls.
[[nodiscard]] bool IntersectLinesXY2(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                                     const LVector3Dt<double>& c, const LVector3Dt<double>& d,
                                     double& r_s, double& r_u, LVector3Dt<double>& r_point,
                                     double limit) noexcept;
