/*
 * Checks triangle against triangle, the crossing of one triangle with a plane, and the trimming of
 * a segment to a polygon, first on tables worked by hand and then on random pairs. Points are a
 * screen position in x and y with a depth as third coordinate. The pair cases share one fixed
 * triangle and move the other, so each result is the overlap of two intervals on one line. The
 * random test has no expected values: it tests each segment found against both planes and both
 * outlines through its own barycentric and distance helpers.
 */
#include "scene/TriangleIntersection.h"

#include "conversion/record/LCvtPars.h"
#include "tests/scene/NearVectors.h"
#include "tests/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using scene_fixtures::V;

// P lies in the plane depth = y and spans x 0.5 .. 3.5 at y = 1.
const LTrianglePoints kP{V(0, 0, 0), V(4, 0, 0), V(2, 4, 4)};

// A triangle in the plane depth = 2 - y, which meets P's plane along y = 1, depth 1; at y = 1
// it spans x from x0 to x0 + 3.
LTrianglePoints Crossing(double x0) {
    // The corners sit at y = -1 and y = 3, so y = 1 is halfway up both slanted sides: the left one
    // passes x = (x0 - 1.5 + x0 + 1.5) / 2 = x0, the right one x = (x0 + 4.5 + x0 + 1.5) / 2 = x0
    // + 3, both at depth (3 - 1) / 2 = 1.
    return {V(x0 - 1.5, -1, 3), V(x0 + 4.5, -1, 3), V(x0 + 1.5, 3, -1)};
}

// The expected ends are the overlap of P's 0.5 .. 3.5 with Q's interval at y = 1. Crossing(2.5)
// covers 2.5 .. 5.5, which leaves 2.5 .. 3.5. Crossing(3.5) shares just the value 3.5, and a
// single point does not count as a crossing.
TEST(TriangleIntersectionTest, Cases) {
    struct Case {
        const char* name;
        LTrianglePoints q;
        bool crosses;
        V a;
        V b;
    };
    // clang-format off
    const Case cases[] = {
        // name, then Q, whether they cross, the segment's ends
        {"chain links: from Q's outline to P's",
         Crossing(2.5), true, V(2.5, 1, 1), V(3.5, 1, 1)},
        {"equal intervals",
         Crossing(0.5), true, V(0.5, 1, 1), V(3.5, 1, 1)},
        {"P passing through Q's inside",
         {V(-3, -1, 3), V(7, -1, 3), V(2, 3, -1)}, true, V(0.5, 1, 1), V(3.5, 1, 1)},
        {"coplanar",
         {V(1, 0, 0), V(3, 0, 0), V(2, 1, 1)}, false, V(), V()},
        {"touching the plane with one corner",
         {V(1, 1, 1), V(3, 1, 3), V(2, 2, 4)}, false, V(), V()},
        {"disjoint intervals",
         Crossing(7.5), false, V(), V()},
        {"intervals meeting in one value",
         Crossing(3.5), false, V(), V()},
        {"parallel planes",
         {V(0, 0, 1), V(4, 0, 1), V(2, 4, 5)}, false, V(), V()},
    };
    // clang-format on
    LCvtPars pars;
    for (const Case& c : cases) {
        // Each case must give the same answer and the same ends with and without the perspective
        // flag.
        for (bool perspective : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (perspective ? ", perspective" : ""));
            V a;
            V b;
            ASSERT_EQ(IntersectTriangleTriangle(pars, kP, c.q, a, b, perspective), c.crosses);
            // The ends are compared in order, so a must be the end with the smaller x. On a miss
            // they are not looked at.
            if (c.crosses) {
                ExpectNear(a, c.a, 1e-9);
                ExpectNear(b, c.b, 1e-9);
            }
        }
    }
}

// Two planes that both contain the depth axis meet along a line that projects to one screen
// point: the intersection has no extent on screen.
TEST(TriangleIntersectionTest, LineAlongDepth) {
    // p lies in the plane x = 0 and q in the plane y = 0. On their common line p covers depth 0 to
    // 2 and q covers 0.5 to 2.5, so they do overlap in space from 0.5 to 2, but at the single
    // screen point (0, 0).
    const LTrianglePoints p{V(0, -1, 0), V(0, 1, 0), V(0, 0, 2)};
    const LTrianglePoints q{V(-1, 0, 0.5), V(1, 0, 0.5), V(0, 0, 2.5)};
    LCvtPars pars;
    V a;
    V b;
    EXPECT_FALSE(IntersectTriangleTriangle(pars, p, q, a, b, false));
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(b.z));
}

// The signed distances place each crossing on its edge. With distances 1, 2, -1 the edge V0-V2 is
// cut at 1 / (1 + 1), giving (0, 2), and V1-V2 at 2 / (2 + 1), giving (2/3, 8/3). The interval
// holds the x of these points and is not sorted: "V0 alone" gives 1 before 0.
TEST(TriangleIntersectionTest, IntervalCases) {
    const V v0(0, 0, 0);
    const V v1(2, 0, 0);
    const V v2(0, 4, 0);
    struct Case {
        const char* name;
        double d[3];
        bool coplanar;
        double interval[2];
        V point0;
        V point1;
    };
    const Case cases[] = {
        {"V2 alone", {1, 2, -1}, false, {0, 2.0 / 3}, V(0, 2, 0), V(2.0 / 3, 8.0 / 3, 0)},
        {"V1 alone", {1, -1, 2}, false, {1, 4.0 / 3}, V(1, 0, 0), V(4.0 / 3, 4.0 / 3, 0)},
        {"V0 alone", {-1, 1, 2}, false, {1, 0}, V(1, 0, 0), V(0, 4.0 / 3, 0)},
        {"V0 on the plane, the others on one side", {0, 1, 2}, false, {0, 0}, v0, v0},
        {"V1 on the plane, V0 alone", {1, 0, -1}, false, {2, 0}, v1, V(0, 2, 0)},
        {"V0 on the plane, V1 and V2 apart", {0, 1, -1}, false, {0, 1}, v0, V(1, 2, 0)},
        {"only V2 off the plane", {0, 0, 3}, false, {0, 2}, v0, v1},
        {"in the plane", {0, 0, 0}, true, {0, 0}, V(), V()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double interval[2] = {-9, -9};
        V point0;
        V point1;
        ASSERT_EQ(ComputeIntersectionIntervals(v0, v1, v2, v0.x, v1.x, v2.x, c.d[0], c.d[1], c.d[2],
                                               c.d[0] * c.d[1], c.d[0] * c.d[2], interval, point0,
                                               point1),
                  c.coplanar);
        // For a triangle in the plane just the returned true counts; its interval and points are
        // not examined.
        if (!c.coplanar) {
            EXPECT_NEAR(interval[0], c.interval[0], 1e-15);
            EXPECT_NEAR(interval[1], c.interval[1], 1e-15);
            ExpectNear(point0, c.point0, 1e-15);
            ExpectNear(point1, c.point1, 1e-15);
        }
    }
}

// The parameters are fractions of the way from a to b. From x = -2 to 6 the segment is 8 long and
// enters the square at x = 0 and leaves at x = 4, so t0 = 2 / 8 and t1 = 6 / 8. A limit of 1 still
// accepts a distance of exactly 1, and -1 turns the limit off.
TEST(TriangleIntersectionTest, TrimSegmentToPolygon) {
    // A square in the plane depth 0.
    const V square[4] = {V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), V(0, 4, 0)};
    struct Case {
        const char* name;
        V a;
        V b;
        int count;
        double limit;
        bool inside;
        float t0;
        float t1;
    };
    static const Case cases[] = {
        {"crossing it", V(-2, 1, 0), V(6, 1, 0), 4, -1, true, 0.25f, 0.75f},
        {"within it", V(1, 1, 0), V(3, 2, 0), 4, -1, true, 0.0f, 1.0f},
        {"ending inside", V(-4, 1, 0), V(2, 1, 0), 4, -1, true, 2.0f / 3, 1.0f},
        {"beside it", V(5, 1, 0), V(9, 1, 0), 4, -1, false, 0, 0},
        {"not a polygon", V(-2, 1, 0), V(6, 1, 0), 2, -1, false, 0, 0},
        {"at depth 1, within the distance limit", V(-2, 1, 1), V(6, 1, 1), 4, 1.0, true, 0.25f,
         0.75f},
        {"at depth 2, beyond the distance limit", V(-2, 1, 2), V(6, 1, 2), 4, 1.0, false, 0, 0},
        {"at depth 2, no limit", V(-2, 1, 2), V(6, 1, 2), 4, -1, true, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows that a miss also writes its outputs: both parameters become 0 and
        // both points become a.
        float t0 = -1;
        float t1 = -1;
        V a2;
        V b2;
        ASSERT_EQ(TrimSegmentToPolygonXY(c.a, c.b, square, c.count, t0, t1, a2, b2, 1e-5, c.limit),
                  c.inside);
        EXPECT_FLOAT_EQ(t0, c.t0);
        EXPECT_FLOAT_EQ(t1, c.t1);
        const V along = c.b - c.a;
        ExpectNear(a2, c.inside ? c.a + along * static_cast<double>(t0) : c.a, 1e-6);
        ExpectNear(b2, c.inside ? c.a + along * static_cast<double>(t1) : c.a, 1e-6);
        // The outputs may be the inputs themselves.
        V a = c.a;
        V b = c.b;
        // Passing a and b as inputs and outputs must give exactly the same points, so neither
        // input may be overwritten while it is still needed.
        EXPECT_EQ(TrimSegmentToPolygonXY(a, b, square, c.count, t0, t1, a, b, 1e-5, c.limit),
                  c.inside);
        EXPECT_EQ(a, a2);
        EXPECT_EQ(b, b2);
    }
}

// Barycentric coordinates of p in the xy projection of t (no area: all NaN or inf).
void Barycentric(const LTrianglePoints& t, const V& p, double (&w)[3]) {
    // Twice the signed area of t. Its sign cancels in the divisions below, so triangles of either
    // winding give positive weights inside.
    const double det =
        (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    w[1] = ((p.x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (p.y - t[0].y)) / det;
    w[2] = ((t[1].x - t[0].x) * (p.y - t[0].y) - (p.x - t[0].x) * (t[1].y - t[0].y)) / det;
    w[0] = 1 - w[1] - w[2];
}

// The distance of p to t's plane.
double PlaneDistance(const LTrianglePoints& t, const V& p) {
    const V n = (t[1] - t[0]).Cross(t[2] - t[0]);
    return std::fabs(n.Dot(p - t[0])) / n.Length();
}

// Random pairs of triangles near each other: every segment found lies on both planes and
// inside both outlines, and has extent.
TEST(TriangleIntersectionTest, SeededSegmentsLieOnBothTriangles) {
    LCvtPars pars;
    // The fixed seed repeats the same pairs on every run with one standard library, so the pair
    // number in a failure can be reproduced.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coordinate(0.0, 10.0);
    std::uniform_real_distribution<double> depth(0.0, 4.0);
    int found = 0;
    for (int pair = 0; pair < 4000; ++pair) {
        LTrianglePoints p;
        LTrianglePoints q;
        for (int i = 0; i < 3; ++i) {
            p[static_cast<size_t>(i)] = V(coordinate(rng), coordinate(rng), depth(rng));
            q[static_cast<size_t>(i)] = V(coordinate(rng), coordinate(rng), depth(rng));
        }
        V a;
        V b;
        // Even pairs run with the perspective flag and odd ones without, so both modes are
        // covered.
        if (!IntersectTriangleTriangle(pars, p, q, a, b, pair % 2 == 0)) {
            continue;
        }
        ++found;
        SCOPED_TRACE(pair);
        EXPECT_GT((b - a).Length(), 0.0);
        for (const V& end : {a, b}) {
            EXPECT_LT(PlaneDistance(p, end), 1e-6);
            EXPECT_LT(PlaneDistance(q, end), 1e-6);
            for (const LTrianglePoints* t : {&p, &q}) {
                double w[3];
                Barycentric(*t, end, w);
                for (double wi : w) {
                    // Weights at or above 0 mean inside or on the outline. The segment's ends
                    // normally lie on an outline, where one weight is about 0, hence the small
                    // negative allowance. A NaN weight fails this comparison too.
                    EXPECT_GT(wi, -1e-4);
                }
            }
        }
    }
    EXPECT_GT(found, 200) << "the property was tested on enough crossings";
}

} // namespace
