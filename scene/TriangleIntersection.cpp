#include "scene/TriangleIntersection.h"

#include "conversion/LCvtPars.h"
#include "conversion/picture/Geometry.h"
#include "system/base/SaturatingCast.h"

#include <cmath>
#include <utility>

namespace {

// The plane of a triangle: the normal (v1 - v0) x (v2 - v0) and the signed distances of three
// other points to it, unnormalised.
struct PlaneDistances {
    LVector3Dt<double> normal;
    double d[3];
};

PlaneDistances DistancesTo(const LTrianglePoints& plane, const LTrianglePoints& points) noexcept {
    PlaneDistances r{};
    r.normal = (plane[1] - plane[0]).Cross(plane[2] - plane[0]);
    const double offset = r.normal.Dot(plane[0]);
    for (int i = 0; i < 3; ++i) {
        r.d[i] = r.normal.Dot(points[i]) - offset;
    }
    return r;
}

// True when at least one distance lies below -eps and one above eps: the triangle reaches both
// sides of the plane beyond the tolerance.
bool ReachesBothSides(const double (&d)[3], double eps) noexcept {
    bool below = false;
    bool above = false;
    for (double x : d) {
        below = below || x < -eps;
        above = above || x > eps;
    }
    return below && above;
}

// One triangle's interval on the common line, ordered, with the points at its ends.
struct LineInterval {
    double lo;
    double hi;
    LVector3Dt<double> loPoint;
    LVector3Dt<double> hiPoint;
};

// Fills `r` for triangle `t` whose distances to the other plane are `d`; false when coplanar.
bool MakeInterval(const LTrianglePoints& t, const double (&d)[3], int axis,
                  LineInterval& r) noexcept {
    const double a0 = axis == 0 ? t[0].x : t[0].y;
    const double a1 = axis == 0 ? t[1].x : t[1].y;
    const double a2 = axis == 0 ? t[2].x : t[2].y;
    double interval[2] = {0.0, 0.0};
    if (ComputeIntersectionIntervals(t[0], t[1], t[2], a0, a1, a2, d[0], d[1], d[2], d[0] * d[1],
                                     d[0] * d[2], interval, r.loPoint, r.hiPoint)) {
        return false;
    }
    r.lo = interval[0];
    r.hi = interval[1];
    if (r.lo > r.hi) {
        std::swap(r.lo, r.hi);
        std::swap(r.loPoint, r.hiPoint);
    }
    return true;
}

} // namespace

bool IntersectTriangleTriangle(const LCvtPars& pars, const LTrianglePoints& p,
                               const LTrianglePoints& q, LVector3Dt<double>& r_a,
                               LVector3Dt<double>& r_b, bool perspective) noexcept {
    const double eps = pars.o_max_epsilon_tri_tri_coplanar;

    // Each triangle must reach both sides of the other's plane beyond the tolerance.
    const PlaneDistances ofQ = DistancesTo(p, q);
    if (!ReachesBothSides(ofQ.d, eps)) {
        return false;
    }
    const PlaneDistances ofP = DistancesTo(q, p);
    if (!ReachesBothSides(ofP.d, eps)) {
        return false;
    }

    // The common line runs along D; reduce it to screen x, or y where it runs more along y.
    const LVector3Dt<double> direction = ofQ.normal.Cross(ofP.normal);
    const int axis = std::fabs(direction.x) < std::fabs(direction.y) ? 1 : 0;

    LineInterval ip{};
    LineInterval iq{};
    if (!MakeInterval(p, ofP.d, axis, ip) || !MakeInterval(q, ofQ.d, axis, iq)) {
        return false;
    }
    if (iq.lo > ip.hi || ip.lo > iq.hi) {
        return false;
    }

    // The overlap of the two intervals, from the later start to the earlier end.
    if (iq.lo < ip.lo) {
        r_a = ip.loPoint;
        r_b = iq.hi < ip.hi ? iq.hiPoint : ip.hiPoint;
    } else {
        r_a = iq.loPoint;
        r_b = ip.hi < iq.hi ? ip.hiPoint : iq.hiPoint;
    }

    const double tolerance = pars.o_max_epsilon_tri_clip_t;
    const double limit = perspective ? pars.o_max_epsilon_tri_clip_distQ : kIntersectAnyDistance;
    float t0 = 0.0f;
    float t1 = 0.0f;
    if (!TrimSegmentToPolygonXY(r_a, r_b, p.data(), 3, t0, t1, r_a, r_b, tolerance, limit)) {
        return false;
    }
    return TrimSegmentToPolygonXY(r_a, r_b, q.data(), 3, t0, t1, r_a, r_b, tolerance, limit);
}

bool ComputeIntersectionIntervals(const LVector3Dt<double>& v0, const LVector3Dt<double>& v1,
                                  const LVector3Dt<double>& v2, double a0, double a1, double a2,
                                  double d0, double d1, double d2, double d0d1, double d0d2,
                                  double (&r_interval)[2], LVector3Dt<double>& r_point0,
                                  LVector3Dt<double>& r_point1) noexcept {
    if (d0d1 > 0.0) {
        ComputeIntervalEnds(v2, v0, v1, a2, a0, a1, d2, d0, d1, r_interval, r_point0, r_point1);
    } else if (d0d2 > 0.0) {
        ComputeIntervalEnds(v1, v0, v2, a1, a0, a2, d1, d0, d2, r_interval, r_point0, r_point1);
    } else if (d1 * d2 > 0.0 || d0 != 0.0) {
        ComputeIntervalEnds(v0, v1, v2, a0, a1, a2, d0, d1, d2, r_interval, r_point0, r_point1);
    } else if (d1 != 0.0) {
        ComputeIntervalEnds(v1, v0, v2, a1, a0, a2, d1, d0, d2, r_interval, r_point0, r_point1);
    } else if (d2 != 0.0) {
        ComputeIntervalEnds(v2, v0, v1, a2, a0, a1, d2, d0, d1, r_interval, r_point0, r_point1);
    } else {
        return true;
    }
    return false;
}

void ComputeIntervalEnds(const LVector3Dt<double>& l, const LVector3Dt<double>& m,
                         const LVector3Dt<double>& n, double al, double am, double an, double dl,
                         double dm, double dn, double (&r_interval)[2],
                         LVector3Dt<double>& r_point0, LVector3Dt<double>& r_point1) noexcept {
    const double f = dl / (dl - dm);
    r_interval[0] = al + (am - al) * f;
    r_point0 = l + (m - l) * f;
    const double g = dl / (dl - dn);
    r_interval[1] = al + (an - al) * g;
    r_point1 = l + (n - l) * g;
}

bool TrimSegmentToPolygonXY(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                            const LVector3Dt<double>* polygon, int count, float& r_t0, float& r_t1,
                            LVector3Dt<double>& r_a2, LVector3Dt<double>& r_b2, double tolerance,
                            double limit) noexcept {
    const LVector3Dt<double> start = a;
    const LVector3Dt<double> end = b;
    bool counted = false;
    float tmin = 0.0f;
    float tmax = 0.0f;
    for (int i = 0; i < count; ++i) {
        const LVector3Dt<double>& w0 = polygon[i];
        const LVector3Dt<double>& w1 = polygon[(i + 1) % count];
        double t = 0.0;
        double u = 0.0;
        LVector3Dt<double> point;
        if (!IntersectLinesXY(start, end, w0, w1, t, u, point, limit)) {
            continue;
        }
        if (!(u >= -tolerance && u <= 1.0 + tolerance)) {
            continue;
        }
        // Single precision, as the parameters are kept; far-off crossings of nearly parallel lines
        // round to infinities.
        const float ft = NarrowToFloat(t);
        if (!counted) {
            tmin = ft;
            tmax = ft;
            counted = true;
        } else if (ft < tmin) {
            tmin = ft;
        } else if (ft > tmax) {
            tmax = ft;
        }
    }
    if (counted && count > 2 && tmax > tmin && tmin < 1.0f && tmax > 0.0f) {
        const LVector3Dt<double> along = end - start;
        if (tmin > 0.0f) {
            r_a2 = start + along * static_cast<double>(tmin);
        } else {
            tmin = 0.0f;
            r_a2 = start;
        }
        if (tmax < 1.0f) {
            r_b2 = start + along * static_cast<double>(tmax);
        } else {
            tmax = 1.0f;
            r_b2 = end;
        }
        r_t0 = tmin;
        r_t1 = tmax;
        return true;
    }
    r_t0 = 0.0f;
    r_t1 = 0.0f;
    r_a2 = start;
    r_b2 = start;
    return false;
}
