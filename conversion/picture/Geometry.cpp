#include "conversion/picture/Geometry.h"

#include "conversion/record/CvtTolerances.h"

#include <cmath>

namespace {

// The direction of the line a-b scaled by its squared length (so that (p - a).U' is the line
// parameter), the direction itself and its squared length. A line of zero length keeps the zero
// vector, which makes every parameter 0.
struct LineFrame {
    LVector3Dt<double> direction;
    LVector3Dt<double> scaled;
    double lengthSq;
};

LineFrame MakeLineFrame(const LVector3Dt<double>& a, const LVector3Dt<double>& b) noexcept {
    LineFrame frame;
    frame.direction = b - a;
    frame.lengthSq = frame.direction.LengthSq();
    const double l = frame.lengthSq;
    frame.scaled = l > kLineZeroLengthSq
                       ? LVector3Dt<double>(frame.direction.x / l, frame.direction.y / l,
                                            frame.direction.z / l)
                       : frame.direction;
    return frame;
}

// |U x (p - a)|^2 / |U|^2: the squared distance of p from the line, 0 for a line of zero length.
double LineDistanceSq(const LineFrame& frame, const LVector3Dt<double>& fromA) noexcept {
    const double crossSq = frame.direction.Cross(fromA).LengthSq();
    return frame.lengthSq > kLineZeroLengthSq ? crossSq / frame.lengthSq : crossSq;
}

} // namespace

void ProjectOntoLine(const LVector3Dt<double>& p, const LVector3Dt<double>& a,
                     const LVector3Dt<double>& b, double& r_t, double& r_distanceSq,
                     LVector3Dt<double>& r_foot) noexcept {
    const LineFrame frame = MakeLineFrame(a, b);
    const LVector3Dt<double> fromA = p - a;
    r_t = fromA.Dot(frame.scaled);
    r_distanceSq = LineDistanceSq(frame, fromA);
    r_foot = a + frame.direction * r_t;
}

double SegmentDistanceSq(const LVector3Dt<double>& p, const LVector3Dt<double>& a,
                         const LVector3Dt<double>& b) noexcept {
    const LineFrame frame = MakeLineFrame(a, b);
    const LVector3Dt<double> fromA = p - a;
    const double t = fromA.Dot(frame.scaled);
    if (t <= 0.0) {
        return fromA.LengthSq();
    }
    if (t >= 1.0) {
        return (p - b).LengthSq();
    }
    return LineDistanceSq(frame, fromA);
}

bool IntersectLinesXY(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                      const LVector3Dt<double>& c, const LVector3Dt<double>& d, double& r_s,
                      double& r_u, LVector3Dt<double>& r_point, double limit) noexcept {
    const double det = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    // Written so that a NaN determinant (a NaN coordinate) counts as parallel as well.
    if (!(std::fabs(det) > kParallelDeterminant)) {
        r_s = 0.0;
        r_u = 0.0;
        r_point = a;
        return false;
    }
    r_s = ((a.y - c.y) * (d.x - c.x) - (a.x - c.x) * (d.y - c.y)) / det;
    r_u = ((a.y - c.y) * (b.x - a.x) - (a.x - c.x) * (b.y - a.y)) / det;
    r_point = a + (b - a) * r_s;
    if (limit < 0.0) {
        return true;
    }
    const LVector3Dt<double> onSecond = c + (d - c) * r_u;
    return DistanceSq(r_point, onSecond) <= limit;
}

bool IntersectLinesXY2(const LVector3Dt<double>& a, const LVector3Dt<double>& b,
                       const LVector3Dt<double>& c, const LVector3Dt<double>& d, double& r_s,
                       double& r_u, LVector3Dt<double>& r_point, double limit) noexcept {
    return IntersectLinesXY(a, b, c, d, r_s, r_u, r_point, limit);
}
