/*
 * Builds the planes that bound a view and cuts segments and triangles down to the half-space a
 * plane keeps. The setter that ran last fixes normal and point together; the clip methods turn
 * corners into signed distances and pick a case from their signs. ClipTriangle goes through
 * ClipSegment when one corner is inside and cuts the edges itself when two are. Clipping changes
 * the caller's points and flags, not the plane.
 */
#include "scene/LClipPlane.h"

#include "scene/EdgeFlags.h"

namespace {

// Has no zero check because the setters pass a component of 1 or -1. An infinite k ends as
// infinity over infinity, so the normal turns NaN.
LVector3Dt<double> Normalised(const LVector3Dt<double>& v) noexcept {
    const double length = v.Length();
    return LVector3Dt<double>(v.x / length, v.y / length, v.z / length);
}

// The crossing of the line from p to q with the plane, given their signed distances: q itself
// when q lies on the plane (so that a corner on the plane is kept exactly).
LVector3Dt<double> Crossing(const LVector3Dt<double>& p, const LVector3Dt<double>& q, double dp,
                            double dq) noexcept {
    if (dq == 0.0) {
        return q;
    }
    // Needs dp and dq on opposite sides of 0, or the divisor could vanish. With dp = -1 and dq = 3
    // the result lies 0.25 of the way from p to q.
    return p + (q - p) * (dp / (dp - dq));
}

} // namespace

void LClipPlane::SetPerspectiveXPos(double edge, double scale, double centre,
                                    double offset) noexcept {
    // Edge 0, centre 400 and scale -500 give k = -0.8; with offset 0 the plane then keeps x >=
    // -800 at z = -1000.
    const double k = (centre - edge) / scale;
    normal = Normalised(LVector3Dt<double>(1.0, 0.0, k));
    point = LVector3Dt<double>(-offset, 0.0, 0.0);
}

void LClipPlane::SetPerspectiveXNeg(double edge, double scale, double centre,
                                    double offset) noexcept {
    const double k = (centre - edge) / scale;
    normal = Normalised(LVector3Dt<double>(-1.0, 0.0, -k));
    point = LVector3Dt<double>(-offset, 0.0, 0.0);
}

void LClipPlane::SetPerspectiveYNeg(double edge, double scale, double centre,
                                    double offset) noexcept {
    const double k = (centre - edge) / scale;
    normal = Normalised(LVector3Dt<double>(0.0, -1.0, -k));
    point = LVector3Dt<double>(0.0, -offset, 0.0);
}

void LClipPlane::SetPerspectiveYPos(double edge, double scale, double centre,
                                    double offset) noexcept {
    const double k = (centre - edge) / scale;
    normal = Normalised(LVector3Dt<double>(0.0, 1.0, k));
    point = LVector3Dt<double>(0.0, -offset, 0.0);
}

void LClipPlane::SetOrthoXPos(double a) noexcept {
    normal = LVector3Dt<double>(1.0, 0.0, 0.0);
    point = LVector3Dt<double>(a, 0.0, 0.0);
}

void LClipPlane::SetOrthoXNeg(double a) noexcept {
    normal = LVector3Dt<double>(-1.0, 0.0, 0.0);
    point = LVector3Dt<double>(a, 0.0, 0.0);
}

void LClipPlane::SetOrthoYNeg(double a) noexcept {
    normal = LVector3Dt<double>(0.0, -1.0, 0.0);
    point = LVector3Dt<double>(0.0, a, 0.0);
}

void LClipPlane::SetOrthoYPos(double a) noexcept {
    normal = LVector3Dt<double>(0.0, 1.0, 0.0);
    point = LVector3Dt<double>(0.0, a, 0.0);
}

void LClipPlane::SetNear(double d) noexcept {
    normal = LVector3Dt<double>(0.0, 0.0, -1.0);
    // With d = 10, a point at z = -15 has distance 5 and stays.
    point = LVector3Dt<double>(0.0, 0.0, -d);
}

void LClipPlane::SetFar(double d) noexcept {
    normal = LVector3Dt<double>(0.0, 0.0, 1.0);
    point = LVector3Dt<double>(0.0, 0.0, -d);
}

bool LClipPlane::ClipSegment(LVector3Dt<double>& p0, LVector3Dt<double>& p1,
                             uint32_t& flags) const noexcept {
    const double d0 = Distance(p0);
    const double d1 = Distance(p1);
    // Must precede the other cases: d1 = 0 counts as nothing left here, so a mere touch from
    // outside yields no segment.
    if (d0 < 0.0 && d1 <= 0.0) {
        flags &= ~kEdgeEndBits;
        return false;
    }
    if (d0 < 0.0 && d1 > 0.0) {
        p0 = Crossing(p0, p1, d0, d1);
        // The cut point is no longer the line's real start, so only this bit goes.
        flags &= ~kEdgeStartIsEnd;
        return true;
    }
    if (d0 >= 0.0 && d1 >= 0.0) {
        return true;
    }
    if (d1 < 0.0 && d0 > 0.0) {
        p1 = Crossing(p0, p1, d0, d1);
        flags &= ~kEdgeEndIsEnd;
        return true;
    }
    // d1 < 0 with p0 on the plane (a single point is left), or a NaN distance.
    return false;
}

int LClipPlane::ClipTriangle(LTrianglePoints& t, LTrianglePoints& out) const noexcept {
    const double d[3] = {Distance(t[0]), Distance(t[1]), Distance(t[2])};
    const bool inside[3] = {d[0] >= 0.0, d[1] >= 0.0, d[2] >= 0.0};
    const int insideCount = int{inside[0]} + int{inside[1]} + int{inside[2]};
    if (insideCount == 3) {
        return 1;
    }
    if (insideCount == 0) {
        return 0;
    }
    if (insideCount == 1) {
        // Move the two outside corners onto the plane along their edges from the inside corner.
        const int x = inside[0] ? 0 : (inside[1] ? 1 : 2);
        uint32_t scratch = 0;
        // The inside corner t[x] stays put, so both cuts start from the same point. If it lies on
        // the plane, the first call fails before anything moves.
        if (!ClipSegment(t[x], t[(x + 1) % 3], scratch) ||
            !ClipSegment(t[x], t[(x + 2) % 3], scratch)) {
            return 0;
        }
        return 1;
    }
    // One corner outside: the quadrilateral left is cut into two triangles with t's winding.
    const LVector3Dt<double> a = t[0];
    // Corners are copied first because t is overwritten while out is still to be built.
    const LVector3Dt<double> b = t[1];
    const LVector3Dt<double> c = t[2];
    if (!inside[0]) {
        // Each cut runs from the outside corner to an inside one, so an inside corner on the plane
        // is returned exactly.
        const LVector3Dt<double> xab = Crossing(a, b, d[0], d[1]);
        const LVector3Dt<double> xca = Crossing(a, c, d[0], d[2]);
        t = {xab, b, c};
        // The quadrilateral xab, b, c, xca is split along xab-c.
        out = {xab, c, xca};
    } else if (!inside[1]) {
        const LVector3Dt<double> xab = Crossing(b, a, d[1], d[0]);
        const LVector3Dt<double> xbc = Crossing(b, c, d[1], d[2]);
        t = {a, xab, c};
        out = {xab, xbc, c};
    } else {
        const LVector3Dt<double> xca = Crossing(c, a, d[2], d[0]);
        const LVector3Dt<double> xbc = Crossing(c, b, d[2], d[1]);
        t = {a, b, xca};
        out = {b, xbc, xca};
    }
    return 2;
}
