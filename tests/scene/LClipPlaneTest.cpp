/*
 * Checks the box and the plane that geometry is clipped with, by tables of small cases. An
 * LBoundBox3D is grown from points and then asked about other boxes and about segments seen in x
 * and y only. An LClipPlane is placed by one of its setters and then cuts segments and triangles
 * in place: the return value tells what is left, and the segment's flags record which ends are
 * still the original ones. The normal points to the side that is kept, and a point on the plane
 * does not count as outside.
 */
#include "scene/LClipPlane.h"

#include "scene/EdgeFlags.h"
#include "scene/LBoundBox3D.h"
#include "tests/scene/NearVectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using V = LVector3Dt<double>;

// Ordered comparisons with NaN are false, so a NaN end could pass for inside; the segment table
// wants it dropped.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LBoundBox3DTest, EmptyExtendOverlapAndExtent) {
    LBoundBox3D box;
    // An empty box has its limits the wrong way round, so the first point replaces both of them.
    EXPECT_EQ(box.minX, LBoundBox3D::EmptyBoxLimit);
    EXPECT_EQ(box.maxY, -LBoundBox3D::EmptyBoxLimit);
    LBoundBox3D other;
    other.Extend(V(0, 0, 0));
    EXPECT_FALSE(box.Overlaps(other)) << "an empty box overlaps nothing";

    box.Extend(V(1, 2, -3));
    box.Extend(V(4, -1, 5));
    EXPECT_EQ(box.minX, 1.0);
    EXPECT_EQ(box.maxX, 4.0);
    EXPECT_EQ(box.minY, -1.0);
    EXPECT_EQ(box.maxY, 2.0);
    EXPECT_EQ(box.minZ, -3.0);
    EXPECT_EQ(box.maxZ, 5.0);
    // The extents are 3 in x, 3 in y and 5 - (-3) = 8 in z, so depth counts here.
    EXPECT_EQ(box.MaxExtent(), 8.0);

    // Overlaps compares all three axes and counts a shared face; OverlapsSegmentXY leaves depth
    // out. The row at depth 6 to 7 lies past maxZ 5 and misses as a box, yet hits as a segment.
    struct Case {
        const char* name;
        V a;
        V b;
        bool overlaps;
        bool segment;
    };
    // Boxes from a to b against the box above; the same points as a segment.
    static const Case cases[] = {
        {"inside", {2, 0, 0}, {3, 1, 1}, true, true},
        {"touching at the x-max face", {4, 0, 0}, {6, 1, 1}, true, true},
        {"beside in x", {4.5, 0, 0}, {6, 1, 1}, false, false},
        {"above in y", {2, 2.5, 0}, {3, 3, 1}, false, false},
        {"beside in depth only", {2, 0, 6}, {3, 1, 7}, false, true},
        {"crossing diagonally past a corner", {-1, 4, 0}, {3, 5, 0}, false, false},
        {"spanning it", {0, -5, 0}, {5, 5, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new probe for each row: Extend only grows a box, so a reused one would keep the last
        // row's points.
        LBoundBox3D probe;
        probe.Extend(c.a);
        probe.Extend(c.b);
        EXPECT_EQ(box.Overlaps(probe), c.overlaps);
        EXPECT_EQ(box.OverlapsSegmentXY(c.a, c.b), c.segment);
    }
    box.SetEmpty();
    EXPECT_EQ(box.maxZ, -LBoundBox3D::EmptyBoxLimit);
}

TEST(LClipPlaneTest, Setters) {
    // k is about -0.414 and n about 1.082, which makes the "x pos" normal about (0.924, 0,
    // -0.383). Through (-2, 0, 0) it keeps x >= -2 - k * z: at z = -10 the border is near x =
    // -6.14, so the kept range widens with distance.
    const double k = (320.0 - 0.0) / -772.5; // centre 320, edge 0, scale -772.5
    const double n = std::sqrt(1.0 + k * k);
    struct Case {
        const char* name;
        void (*set)(LClipPlane&);
        V normal;
        V point;
    };
    // Near and far take positive distances along -z: 0.5 gives the point z = -0.5 and 100 gives z
    // = -100. Their normals face each other, so -100 <= z <= -0.5 is kept between them.
    static const Case cases[] = {
        {"perspective x pos", [](LClipPlane& p) { p.SetPerspectiveXPos(0, -772.5, 320, 2); },
         V(1 / n, 0, k / n), V(-2, 0, 0)},
        {"perspective x neg", [](LClipPlane& p) { p.SetPerspectiveXNeg(0, -772.5, 320, 2); },
         V(-1 / n, 0, -k / n), V(-2, 0, 0)},
        {"perspective y neg", [](LClipPlane& p) { p.SetPerspectiveYNeg(0, -772.5, 320, 3); },
         V(0, -1 / n, -k / n), V(0, -3, 0)},
        {"perspective y pos", [](LClipPlane& p) { p.SetPerspectiveYPos(0, -772.5, 320, 3); },
         V(0, 1 / n, k / n), V(0, -3, 0)},
        {"ortho x pos", [](LClipPlane& p) { p.SetOrthoXPos(-4); }, V(1, 0, 0), V(-4, 0, 0)},
        {"ortho x neg", [](LClipPlane& p) { p.SetOrthoXNeg(4); }, V(-1, 0, 0), V(4, 0, 0)},
        {"ortho y neg", [](LClipPlane& p) { p.SetOrthoYNeg(3); }, V(0, -1, 0), V(0, 3, 0)},
        {"ortho y pos", [](LClipPlane& p) { p.SetOrthoYPos(-3); }, V(0, 1, 0), V(0, -3, 0)},
        {"near", [](LClipPlane& p) { p.SetNear(0.5); }, V(0, 0, -1), V(0, 0, -0.5)},
        {"far", [](LClipPlane& p) { p.SetFar(100); }, V(0, 0, 1), V(0, 0, -100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LClipPlane plane;
        c.set(plane);
        ExpectNear(plane.normal, c.normal, 1e-12);
        ExpectNear(plane.point, c.point, 1e-12);
        EXPECT_NEAR(plane.normal.Length(), 1.0, 1e-15);
    }
}

TEST(LClipPlaneTest, ClipSegmentCases) {
    LClipPlane plane; // keeps x >= 0
    plane.SetOrthoXPos(0.0);
    // Both end bits, plus other bits that clipping has to leave alone. A cleared end bit means
    // that this end was cut.
    constexpr uint32_t kIn = kEdgeEndBits | 0x5001;
    struct Case {
        const char* name;
        V p0;
        V p1;
        bool kept;
        V r0;
        V r1;
        uint32_t flags;
    };
    // In "entering", x runs from -2 to 2, so the cut falls half way, at (0, 2, 0), and only the
    // start bit goes. A segment that merely touches the plane from outside is dropped. The flags
    // of a dropped segment tell nothing: the end bits are gone when it started outside, but still
    // set when it started on the plane or has a NaN end.
    static const Case cases[] = {
        {"both outside", {-2, 0, 0}, {-1, 1, 0}, false, {-2, 0, 0}, {-1, 1, 0}, 0x5001},
        {"outside to the plane", {-2, 0, 0}, {0, 1, 0}, false, {-2, 0, 0}, {0, 1, 0}, 0x5001},
        {"entering", {-2, 0, 0}, {2, 4, 0}, true, {0, 2, 0}, {2, 4, 0}, kIn & ~kEdgeStartIsEnd},
        {"inside", {1, 0, 0}, {2, 4, 0}, true, {1, 0, 0}, {2, 4, 0}, kIn},
        {"lying in the plane", {0, 0, 0}, {0, 4, 0}, true, {0, 0, 0}, {0, 4, 0}, kIn},
        {"from the plane outwards", {0, 0, 0}, {-1, 4, 0}, false, {0, 0, 0}, {-1, 4, 0}, kIn},
        {"leaving", {2, 0, 0}, {-2, 4, 0}, true, {2, 0, 0}, {0, 2, 0}, kIn & ~kEdgeEndIsEnd},
        {"NaN end", {2, 0, 0}, {kNaN, 4, 0}, false, {2, 0, 0}, {kNaN, 4, 0}, kIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V p0 = c.p0;
        V p1 = c.p1;
        uint32_t flags = kIn;
        EXPECT_EQ(plane.ClipSegment(p0, p1, flags), c.kept);
        EXPECT_EQ(flags, c.flags);
        if (c.kept) {
            ExpectNear(p0, c.r0, 1e-12);
            ExpectNear(p1, c.r1, 1e-12);
        }
    }
}

// Twice the signed area of the triangle's xy projection.
double SignedArea(const LTrianglePoints& t) {
    // Positive for counter-clockwise corners; depth is left out, so a triangle seen edge-on gives
    // 0.
    return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
}

TEST(LClipPlaneTest, ClipTriangleCases) {
    LClipPlane plane; // keeps y <= 1
    plane.SetOrthoYNeg(1.0);
    const V a(0, 0, 0);
    const V b(4, 0, 0);
    const V c(0, 4, 0);
    struct Case {
        const char* name;
        LTrianglePoints t;
        // The number of triangles left: 0 for none, 1 for the one in t, 2 when a four-sided rest
        // is shared between t and out.
        int result;
        // For a, b, c the whole is 16; the tip above y = 1 has legs of 3 and takes away 9. With
        // two corners outside, the cuts at (2, 1) and (0, 1) leave 2.
        double keptArea; // twice the area that stays inside
    };
    // Counter-clockwise triangles; with the plane y <= 1.
    const Case cases[] = {
        {"all inside", {V(0, -4, 0), V(4, -4, 0), V(0, 0, 0)}, 1, 16.0},
        {"all outside", {V(0, 2, 0), V(4, 2, 0), V(0, 6, 0)}, 0, 0.0},
        {"C outside", {a, b, c}, 2, 16.0 - 9.0},
        {"A outside", {c, a, b}, 2, 16.0 - 9.0},
        {"B outside", {b, c, a}, 2, 16.0 - 9.0},
        {"two outside", {V(0, 0, 0), V(4, 2, 0), V(0, 4, 0)}, 1, 2.0 * 1.0 * 1.0},
        {"one on the plane, two outside", {V(0, 1, 0), V(4, 3, 0), V(0, 5, 0)}, 0, 0.0},
        {"all on the plane", {V(0, 1, 0), V(4, 1, 0), V(2, 1, 3)}, 1, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LTrianglePoints t = k.t;
        LTrianglePoints out{};
        const int result = plane.ClipTriangle(t, out);
        ASSERT_EQ(result, k.result);
        if (result == 0) {
            continue;
        }
        double area = SignedArea(t);
        // Zero is allowed because the triangle lying in the plane y = 1 has no area in xy.
        EXPECT_GE(area, 0.0) << "the winding stays";
        if (result == 2) {
            EXPECT_GT(SignedArea(out), 0.0) << "the winding stays";
            area += SignedArea(out);
        }
        EXPECT_NEAR(area, k.keptArea, 1e-12);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(plane.IsOutside(t[i]));
            if (result == 2) {
                EXPECT_FALSE(plane.IsOutside(out[i]));
            }
        }
    }
    // A triangle lying in the plane comes back exactly as it was.
    LTrianglePoints flat{V(0, 1, 0), V(4, 1, 0), V(2, 1, 3)};
    LTrianglePoints out{};
    ASSERT_EQ(plane.ClipTriangle(flat, out), 1);
    EXPECT_EQ(flat[2], V(2, 1, 3));
}

} // namespace
