#pragma once

// A view plane: a unit normal and a point on the plane. The signed distance of a point p is
// normal . (p - point); the side with distance >= 0 is the inside, the part of space the view
// keeps.
//
// The driver sets six of them per laser frame in camera space (near, far and the four sides at
// the frame's edges, `LLineExtractor::SetupViewPlanes`); they clip candidate lines
// (`ClipSegment`) and the faces that hide lines (`ClipTriangle`) before anything is projected.
//
// Invariants:
// - `normal` has length 1 after every setter whose arguments are finite. A NaN distance (from a
//   NaN point, or a setter given a zero scale) counts as outside everywhere: such a plane keeps
//   nothing, so no NaN point is ever kept and projected.
// - Plain data, copied bitwise; a default plane keeps everything (normal 0, distance 0).

#include "conversion/picture/LVector3Dt.h"

#include <array>
#include <cstdint>
#include <type_traits>

/// Three points of a triangle, in camera or screen space.
using LTrianglePoints = std::array<LVector3Dt<double>, 3>;

struct LClipPlane {
    LVector3Dt<double> normal;
    LVector3Dt<double> point;

    // Perspective side planes. Each takes the frame's edge in pixels, the projection's scale and
    // centre along that axis and the eye offset, and keeps the camera-space points whose
    // projection lies on the frame's side of the edge (for the negative scale the driver sets:
    // visible points have z < 0). With k = (centre - edge) / scale:

    /// Normal (1, 0, k) normalised through (-offset, 0, 0): keeps projected x >= edge.
    void SetPerspectiveXPos(double edge, double scale, double centre, double offset) noexcept;
    /// Normal (-1, 0, -k) normalised through (-offset, 0, 0): keeps projected x <= edge.
    void SetPerspectiveXNeg(double edge, double scale, double centre, double offset) noexcept;
    /// Normal (0, -1, -k) normalised through (0, -offset, 0): keeps projected y <= edge.
    void SetPerspectiveYNeg(double edge, double scale, double centre, double offset) noexcept;
    /// Normal (0, 1, k) normalised through (0, -offset, 0): keeps projected y >= edge.
    void SetPerspectiveYPos(double edge, double scale, double centre, double offset) noexcept;

    // Orthographic side planes at a camera-space coordinate a.

    /// Normal (1, 0, 0) through (a, 0, 0): keeps x >= a.
    void SetOrthoXPos(double a) noexcept;
    /// Normal (-1, 0, 0) through (a, 0, 0): keeps x <= a.
    void SetOrthoXNeg(double a) noexcept;
    /// Normal (0, -1, 0) through (0, a, 0): keeps y <= a.
    void SetOrthoYNeg(double a) noexcept;
    /// Normal (0, 1, 0) through (0, a, 0): keeps y >= a.
    void SetOrthoYPos(double a) noexcept;

    /// Normal (0, 0, -1) through (0, 0, -d): keeps z <= -d, the points at least d in front of
    /// the eye.
    void SetNear(double d) noexcept;
    /// Normal (0, 0, 1) through (0, 0, -d): keeps z >= -d, the points at most d in front.
    void SetFar(double d) noexcept;

    /// The signed distance of `p`: positive or 0 inside.
    [[nodiscard]] double Distance(const LVector3Dt<double>& p) const noexcept {
        return normal.Dot(p - point);
    }

    /// True when `p` lies outside: its signed distance is below 0 (or NaN).
    [[nodiscard]] bool IsOutside(const LVector3Dt<double>& p) const noexcept {
        return !(Distance(p) >= 0.0);
    }

    /// Clips the segment p0-p1 in place to the inside and updates the segment's flag word: the
    /// start-is-end bit (0x01000000) goes when p0 moves, the end-is-end bit (0x02000000) when p1
    /// moves, and both when nothing is left. Returns false when nothing, or a single point on the
    /// plane, is left (a segment that touches the plane from outside); a segment lying in the
    /// plane comes back unchanged.
    [[nodiscard]] bool ClipSegment(LVector3Dt<double>& p0, LVector3Dt<double>& p1,
                                   uint32_t& flags) const noexcept;

    /// Clips the triangle `t` in place to the inside. Returns 0 when nothing is left (also for a
    /// triangle with one corner on the plane and two outside), 1 when `t` holds the result, 2
    /// when one corner was outside and the quadrilateral left is `t` and `out`. Results keep the
    /// winding of the input.
    [[nodiscard]] int ClipTriangle(LTrianglePoints& t, LTrianglePoints& out) const noexcept;
};

static_assert(std::is_trivially_copyable_v<LClipPlane>);
