/*
 * Checks the vector and line primitives against results worked out by hand: lengths and angles,
 * distances, projection onto a line, distance to a segment, and the crossing of two lines in xy.
 * Each test stands alone; most walk a table whose row name is traced, so a failure tells which
 * case broke. Outputs passed by reference are filled beforehand with values the call must
 * overwrite, mostly NaN. The degenerate rows matter most, since they pin what callers get from
 * zero-length and parallel input.
 */
#include "conversion/picture/Geometry.h"

#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "tests/support/NonFinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using V = LVector3Dt<double>;

TEST(GeometryTest, LengthAndCosAngle) {
    struct Case {
        const char* name;
        V v;
        V w;
        double cos;
    };
    static const Case cases[] = {
        {"same direction", {1, 0, 0}, {3, 0, 0}, 1.0},
        {"opposite", {1, 0, 0}, {-2, 0, 0}, -1.0},
        {"perpendicular", {0, 2, 0}, {0, 0, 5}, 0.0},
        {"45 degrees", {1, 0, 0}, {1, 1, 0}, std::sqrt(0.5)},
        {"zero vector gives the dot product 0", {1, 0, 0}, {0, 0, 0}, 0.0},
        {"both zero", {0, 0, 0}, {0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cosine passes through square roots, so a tiny tolerance is allowed: at 45 degrees it
        // is 1 / (1 * sqrt(2)) = sqrt(0.5). Both orders are tried because the angle must not
        // depend on which vector is the receiver.
        EXPECT_NEAR(c.v.CosAngle(c.w), c.cos, 1e-15);
        EXPECT_NEAR(c.w.CosAngle(c.v), c.cos, 1e-15);
    }
    // 9 + 16 + 144 = 169 is a perfect square, so exact comparison is fine here.
    EXPECT_EQ(V(3, 4, 12).Length(), 13.0);
    EXPECT_EQ(V().Length(), 0.0);
}

// A laser point is its position to every primitive.
TEST(GeometryTest, DistancesTakeLaserPointsAndVectors) {
    LPicPoint p;
    p.Init(1, 2, 2, LZdvXColor(), false, 0, false);
    EXPECT_EQ(DistanceSq(V(), p), 9.0);
    EXPECT_EQ(Distance(p, V()), 3.0);
    EXPECT_EQ(Distance(p, p), 0.0);
    EXPECT_EQ((p - V(1, 1, 1)).Length(), std::sqrt(2.0));
}

TEST(GeometryTest, ProjectOntoLine) {
    struct Case {
        const char* name;
        V p, a, b;
        // t is the fraction of the way from a to b and may leave 0..1: p.x = -2 on a line from 0
        // to 2 gives -1. A zero-length line yields t 0, foot a and distance 0 although p lies
        // elsewhere, so a distance of 0 alone does not prove that p is on the line.
        double t, distanceSq;
        V foot;
    };
    // clang-format off
    static const Case cases[] = {
        // name, then p, a, b, t, squared distance, foot
        {"middle of the line",
         {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 0.5, 1.0, {1, 0, 0}},
        {"before the start, t not limited",
         {-2, 0, 3}, {0, 0, 0}, {2, 0, 0}, -1.0, 9.0, {-2, 0, 0}},
        {"past the end, t not limited",
         {4, 2, 0}, {0, 0, 0}, {2, 0, 0}, 2.0, 4.0, {4, 0, 0}},
        {"on the line",
         {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, 0.5, 0.0, {1, 1, 1}},
        {"line in z",
         {3, 4, 1}, {0, 0, -1}, {0, 0, 3}, 0.5, 25.0, {0, 0, 1}},
        {"zero-length line",
         {5, 5, 5}, {1, 2, 3}, {1, 2, 3}, 0.0, 0.0, {1, 2, 3}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NaN equals nothing, so an output the call leaves unwritten fails its comparison.
        double t = kNaN;
        double d = kNaN;
        V foot(kNaN, kNaN, kNaN);
        ProjectOntoLine(c.p, c.a, c.b, t, d, foot);
        EXPECT_DOUBLE_EQ(t, c.t);
        EXPECT_DOUBLE_EQ(d, c.distanceSq);
        EXPECT_DOUBLE_EQ(foot.x, c.foot.x);
        EXPECT_DOUBLE_EQ(foot.y, c.foot.y);
        EXPECT_DOUBLE_EQ(foot.z, c.foot.z);
    }
}

TEST(GeometryTest, SegmentDistanceSq) {
    struct Case {
        const char* name;
        V p, a, b;
        // Unlike the projection, the nearest point stays within the segment: (3, 1) beside B = (2,
        // 0) gives 1 + 1 = 2, where the endless line would give 1. A zero-length segment gives the
        // real distance to its single point.
        double distanceSq;
    };
    static const Case cases[] = {
        {"beside the end B", {3, 1, 0}, {0, 0, 0}, {2, 0, 0}, 2.0},
        {"beside the middle", {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0},
        {"beside the start A", {-1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 2.0},
        {"exactly at B", {2, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0},
        {"above the middle in z", {1, 0, 3}, {0, 0, 0}, {2, 0, 0}, 9.0},
        {"zero-length segment", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(SegmentDistanceSq(c.p, c.a, c.b), c.distanceSq);
    }
}

// Both names give the same results; the degenerate rows set s = u = 0 and the point A.
TEST(GeometryTest, IntersectLinesXY) {
    struct Case {
        const char* name;
        V a, b, c, d;
        // Largest z gap allowed between the lines at the crossing, inclusive: a gap of 1 passes
        // with limit 1 and fails with 0.5. A negative limit turns the check off. When only this
        // check fails, s, u and point still hold the crossing.
        double limit;
        bool result;
        // s runs along a-b and u along c-d, neither limited to 0..1: the lines meeting at x = 3
        // give s = 3 on a first segment of length 1. Callers wanting segments to cross must test
        // the ranges themselves.
        double s, u;
        V point;
    };
    // clang-format off
    static const Case cases[] = {
        // name, then a, b, c, d, limit, result, s, u, point
        {"crossing diagonals",
         {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, -1, true, 0.5, 0.5, {1, 1, 0}},
        {"second line higher in z, limit 0.5",
         {0, 0, 0}, {2, 2, 0}, {0, 2, 1}, {2, 0, 1}, 0.5, false, 0.5, 0.5, {1, 1, 0}},
        {"second line higher in z, limit 1",
         {0, 0, 0}, {2, 2, 0}, {0, 2, 1}, {2, 0, 1}, 1.0, true, 0.5, 0.5, {1, 1, 0}},
        {"second line higher in z, no limit",
         {0, 0, 0}, {2, 2, 0}, {0, 2, 1}, {2, 0, 1}, -1, true, 0.5, 0.5, {1, 1, 0}},
        {"point takes z from the first line",
         {0, 0, 0}, {2, 2, 4}, {0, 2, 0}, {2, 0, 0}, -1, true, 0.5, 0.5, {1, 1, 2}},
        {"meeting outside both segments",
         {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, -1, true, 3.0, 0.5, {3, 0, 0}},
        {"parallel",
         {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, -1, false, 0, 0, {0, 0, 0}},
        {"collinear",
         {0, 0, 5}, {2, 0, 5}, {1, 0, 0}, {3, 0, 0}, -1, false, 0, 0, {0, 0, 5}},
        {"zero-length first line",
         {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {2, 2, 0}, -1, false, 0, 0, {1, 1, 1}},
        {"parallel in xy, apart only in z",
         {0, 0, 0}, {0, 0, 3}, {0, 1, 0}, {1, 1, 0}, -1, false, 0, 0, {0, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions need the same signature, or the type of this list could not be deduced.
        for (const auto intersect : {&IntersectLinesXY, &IntersectLinesXY2}) {
            double s = kNaN;
            double u = kNaN;
            V point(kNaN, kNaN, kNaN);
            EXPECT_EQ(intersect(c.a, c.b, c.c, c.d, s, u, point, c.limit), c.result);
            EXPECT_DOUBLE_EQ(s, c.s);
            EXPECT_DOUBLE_EQ(u, c.u);
            EXPECT_DOUBLE_EQ(point.x, c.point.x);
            EXPECT_DOUBLE_EQ(point.y, c.point.y);
            EXPECT_DOUBLE_EQ(point.z, c.point.z);
        }
    }
}

// A NaN coordinate makes the determinant NaN, which counts as parallel: no intersection is
// reported whatever the limit.
TEST(GeometryTest, IntersectLinesXYWithNaNIsParallel) {
    // Starting at 1 shows that the zeros expected below were written by the call.
    double s = 1;
    double u = 1;
    V point;
    EXPECT_FALSE(IntersectLinesXY(V(0, 0, 0), V(kNaN, 2, 0), V(0, 2, 0), V(2, 0, 0), s, u, point,
                                  kIntersectAnyDistance));
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(point, V(0, 0, 0));
}

} // namespace
