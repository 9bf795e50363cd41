/*
 * Checks the arithmetic the host offers to plug-ins: points, matrices, triangle functions, time
 * intervals and frame rate, and the small containers. Many tests run a table of named rows, with
 * SCOPED_TRACE adding the row to a failure message. Values that carry rounding go through
 * ExpectNear, while EXPECT_EQ is used where the result must be exact. A recurring rule is that
 * degenerate input gives a fixed, finite result instead of NaN. The tests keep their data local
 * except for the frame rate, which is global and is put back at the end of its test.
 */
#include "platform/host/BitArray.h"
#include "platform/host/Box3.h"
#include "platform/host/Matrix3.h"
#include "platform/host/Tab.h"
#include "platform/host/Time.h"
#include "platform/host/TriangleMath.h"
#include "tests/platform/host/NearValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// True only when all three parts are neither infinite nor NaN.
bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Starts from the default matrix, which is the identity, and sets only the translation row.
Matrix3 Translation(float x, float y, float z) {
    Matrix3 m;
    m.SetTrans(Point3(x, y, z));
    return m;
}

// The first three rows are the images of the x, y and z axes and the fourth is the translation,
// here zero.
Matrix3 Scale(float x, float y, float z) {
    return Matrix3(Point3(x, 0, 0), Point3(0, y, 0), Point3(0, 0, z), Point3());
}

/// A quarter turn about z: x goes to y.
Matrix3 QuarterTurnZ() {
    // As rows: x goes to (0, 1, 0), y goes to (-1, 0, 0) and z stays.
    return Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3());
}

// The triple product of the three axis rows is the determinant; a negative one means that the
// transform flips handedness. The translation row has no say in it.
bool Mirrors(const Matrix3& m) {
    return DotProd(CrossProd(m.GetRow(0), m.GetRow(1)), m.GetRow(2)) < 0.0f;
}

// --- Points ----------------------------------------------------------------------------------

// Normalising never produces NaN: the zero vector and vectors without a finite length give the
// zero vector; vectors whose squares leave single precision still normalise.
TEST(PointTest, NormalizeGivesUnitOrZeroNeverNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        Point3 in;
        Point3 expected;
    };
    // The tiny and huge rows are chosen for their squares: 1e-30 squared is 1e-60, which a float
    // rounds to zero, and 3e30 squared is 9e60, beyond the largest float of about 3.4e38. A plain
    // root of the sum of squares would fail on both.
    const Row rows[] = {
        {"axis", Point3(0, 3, 0), Point3(0, 1, 0)},
        {"3-4-0", Point3(3, 4, 0), Point3(0.6f, 0.8f, 0)},
        {"zero", Point3(), Point3()},
        {"tiny", Point3(1e-30f, 0, 0), Point3(1, 0, 0)},
        {"huge", Point3(3e30f, 4e30f, 0), Point3(0.6f, 0.8f, 0)},
        {"infinite", Point3(inf, 0, 0), Point3()},
        {"not a number", Point3(nan, 1, 0), Point3()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both functions have to obey the same rules, including the special cases.
        for (const Point3& result : {Normalize(row.in), FNormalize(row.in)}) {
            // Checked first, so that a NaN is reported as such before the comparison runs.
            ASSERT_TRUE(Finite(result));
            ExpectNear(result, row.expected);
        }
    }
    // The 3-4-5 triangle again at a size where the squares overflow.
    EXPECT_FLOAT_EQ(Length(Point3(3e30f, 4e30f, 0)), 5e30f);
}

TEST(PointTest, DotAndCrossProducts) {
    // 1 * 4 - 2 * 5 + 3 * 6 = 12.
    EXPECT_EQ(DotProd(Point3(1, 2, 3), Point3(4, -5, 6)), 12.0f);
    // x cross y is z, the right-handed rule; swapping the factors turns the sign, as the next line
    // shows.
    EXPECT_EQ(CrossProd(Point3(1, 0, 0), Point3(0, 1, 0)), Point3(0, 0, 1));
    EXPECT_EQ(CrossProd(Point3(0, 1, 0), Point3(1, 0, 0)), Point3(0, 0, -1));
}

// --- Matrices --------------------------------------------------------------------------------

// A * B applies A first: the row-vector convention p * (A * B) == (p * A) * B.
TEST(Matrix3Test, ProductAppliesTheLeftTransformFirst) {
    struct Row {
        const char* name;
        Matrix3 a;
        Matrix3 b;
        Point3 p;
        Point3 expected;
    };
    // The first two rows use the same pair in both orders. Moved first, the origin goes to (1, 0,
    // 0) and is then turned to (0, 1, 0). Turned first, it stays where it is and then moves to (1,
    // 0, 0).
    const Row rows[] = {
        {"move then turn", Translation(1, 0, 0), QuarterTurnZ(), Point3(), Point3(0, 1, 0)},
        {"turn then move", QuarterTurnZ(), Translation(1, 0, 0), Point3(), Point3(1, 0, 0)},
        {"scale then move", Scale(2, 3, 4), Translation(1, 1, 1), Point3(1, 1, 1), Point3(3, 4, 5)},
        {"move then scale", Translation(1, 1, 1), Scale(2, 3, 4), Point3(1, 1, 1), Point3(4, 6, 8)},
        {"turn twice", QuarterTurnZ(), QuarterTurnZ(), Point3(1, 0, 0), Point3(-1, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Combined and step by step are both held against a value worked out by hand, so an error
        // common to the two would still show.
        ExpectNear(row.p * (row.a * row.b), row.expected);
        ExpectNear((row.p * row.a) * row.b, row.expected);
    }
}

// Points take the translation row, vectors do not; the bulk transforms match one by one.
TEST(Matrix3Test, PointAndVectorTransforms) {
    // Reads left to right: double the size, turn, then move.
    const Matrix3 m = Scale(2, 2, 2) * QuarterTurnZ() * Translation(5, 6, 7);
    const std::vector<Point3> in = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 2, 3)};
    struct Row {
        Point3 point;
        Point3 vector;
    };
    // The third row traced: (1, 2, 3) doubles to (2, 4, 6) and turns to (-4, 2, 6), which is the
    // vector result. Adding the move (5, 6, 7) gives the point (1, 8, 13).
    const Row expected[] = {
        {Point3(5, 8, 7), Point3(0, 2, 0)},
        {Point3(3, 6, 7), Point3(-2, 0, 0)},
        {Point3(1, 8, 13), Point3(-4, 2, 6)},
    };
    std::vector<Point3> out(in.size());
    m.TransformPoints(in.data(), out.data(), static_cast<int>(in.size()));
    std::vector<Point3> inPlace = in;
    // The overload without an output array overwrites its input, so it must finish reading a point
    // before storing it.
    m.TransformPoints(inPlace.data(), static_cast<int>(inPlace.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(in[i] * m, expected[i].point);
        ExpectNear(out[i], expected[i].point);
        ExpectNear(inPlace[i], expected[i].point);
        ExpectNear(VectorTransform(m, in[i]), expected[i].vector);
    }
}

TEST(Matrix3Test, InverseUndoesTheTransform) {
    // The axes are not perpendicular, so an inverse that merely transposed the rotation part would
    // fail on it.
    const Matrix3 shear(Point3(1, 0.5f, 0), Point3(0, 1, 0), Point3(0.25f, 0, 1), Point3(1, 2, 3));
    struct Row {
        const char* name;
        Matrix3 m;
    };
    // The uneven scale has a determinant of only 2 * 0.5 * 1e-6 = 1e-6 and still has to be
    // inverted; a small determinant alone does not make a matrix singular.
    const Row rows[] = {
        {"identity", Matrix3()},
        {"translation", Translation(3, -4, 5)},
        {"turn and move", QuarterTurnZ() * Translation(1, 2, 3)},
        {"uneven scale", Scale(2, 0.5f, 1e-6f)},
        {"mirror", Scale(-1, 1, 1) * Translation(0, 0, 2)},
        {"shear", shear},
    };
    // Three different parts, none of them zero, so swapped axes or a lost sign would show.
    const Point3 probe(0.3f, -1.7f, 2.2f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Matrix3 inverse = Inverse(row.m);
        // A wider tolerance than the default, as the inverse and two transforms add up their
        // rounding.
        ExpectNear((probe * row.m) * inverse, probe, 1e-4f);
        const Matrix3 product = row.m * inverse;
        const Matrix3 identity;
        // Row 3 is the translation, so the move has to cancel as well.
        for (int i = 0; i < 4; ++i) {
            ExpectNear(product.GetRow(i), identity.GetRow(i), 1e-4f);
        }
    }
}

// A singular transform (or one with non-finite elements) inverts to the identity, never to NaN.
TEST(Matrix3Test, SingularInverseIsTheIdentity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        Matrix3 m;
    };
    // In these rows the three axes do not span space. In the last but one the third axis is the
    // sum of the first two, so nothing is zero or equal and only the determinant tells.
    const Row rows[] = {
        {"zero", Matrix3(Point3(), Point3(), Point3(), Point3(1, 2, 3))},
        {"flat", Scale(1, 1, 0)},
        {"two equal axes", Matrix3(Point3(1, 2, 3), Point3(1, 2, 3), Point3(0, 0, 1), Point3())},
        {"axes in a plane",
         Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(4, 5, 6))},
        {"not a number", Matrix3(Point3(nan, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3())},
    };
    const Matrix3 identity;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Matrix3 inverse = Inverse(row.m);
        for (int i = 0; i < 4; ++i) {
            // An exact comparison: the identity is handed back as a whole, so the translations (1,
            // 2, 3) and (4, 5, 6) of two of the rows must be gone too.
            EXPECT_EQ(inverse.GetRow(i), identity.GetRow(i));
        }
    }
}

// Parity (mirroring) survives products and inverses as the sign of a product of determinants.
TEST(Matrix3Test, ParityOfProductsAndInverses) {
    const Matrix3 mirror = Scale(1, -1, 1);
    struct Row {
        const char* name;
        Matrix3 m;
        bool mirrors;
    };
    // Signs multiply: the two mirrors have determinants -1 and -2, whose product 2 is positive,
    // while three negative axes give -1 and do mirror.
    const Row rows[] = {
        {"identity", Matrix3(), false},
        {"turn", QuarterTurnZ(), false},
        {"mirror", mirror, true},
        {"mirror then turn and move", mirror * QuarterTurnZ() * Translation(1, 2, 3), true},
        {"two mirrors", mirror * Scale(-2, 1, 1), false},
        {"inverse of a mirror", Inverse(mirror * Translation(1, 0, 0)), true},
        {"all axes negative", Scale(-1, -1, -1), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Mirrors(row.m), row.mirrors);
    }
}

// --- Triangles -------------------------------------------------------------------------------

TEST(TriangleMathTest, BarycentricCoordinates) {
    // A right triangle with legs of 2 along x and y, so the weights of p1 and p2 are simply x / 2
    // and y / 2, and p0 gets the rest.
    const Point3 p0(0, 0, 0), p1(2, 0, 0), p2(0, 2, 0);
    struct Row {
        const char* name;
        Point3 p;
        Point3 expected;
    };
    // The weights add up to 1 even outside, where one turns negative: (4, 0, 0) is -1 * p0 + 2 *
    // p1. A height above the plane is ignored, so (0.5, 0.5, 7) gets 0.25 for p1 and p2 and 0.5
    // for p0.
    const Row rows[] = {
        {"corner 0", p0, Point3(1, 0, 0)},
        {"corner 1", p1, Point3(0, 1, 0)},
        {"corner 2", p2, Point3(0, 0, 1)},
        {"edge middle", Point3(1, 1, 0), Point3(0, 0.5f, 0.5f)},
        {"above the plane", Point3(0.5f, 0.5f, 7), Point3(0.5f, 0.25f, 0.25f)},
        {"outside", Point3(4, 0, 0), Point3(-1, 2, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectNear(BaryCoords(p0, p1, p2, row.p), row.expected);
    }
}

// A triangle without area has no barycentric coordinates: equal weights, never NaN.
TEST(TriangleMathTest, DegenerateBarycentricCoordinatesAreEqualWeights) {
    const float third = 1.0f / 3.0f;
    struct Row {
        const char* name;
        Point3 p0, p1, p2;
    };
    // The collinear row has three different corners, so comparing corners for equality would not
    // be enough to catch it.
    const Row rows[] = {
        {"one point", Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1)},
        {"two equal corners", Point3(0, 0, 0), Point3(0, 0, 0), Point3(1, 0, 0)},
        {"collinear", Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The point lies off all of these shapes; the fallback does not depend on it.
        ExpectNear(BaryCoords(row.p0, row.p1, row.p2, Point3(5, 6, 7)),
                   Point3(third, third, third));
    }
}

TEST(TriangleMathTest, BumpVectorsFollowTheMapping) {
    // The sides are 2 and 4 long while u and v run from 0 to 1 along them, so the derivatives keep
    // the lengths 2 and 4.
    const Point3 v[3] = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 4, 0)};
    const Point3 tv[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    Point3 bvec[3];
    ComputeBumpVectors(tv, v, bvec);
    ExpectNear(bvec[0], Point3(2, 0, 0));
    ExpectNear(bvec[1], Point3(0, 4, 0));
    // The third vector is the unit normal: the cross product of the first two would be (0, 0, 8).
    ExpectNear(bvec[2], Point3(0, 0, 1));

    // u and v swapped: the derivatives swap too.
    const Point3 swapped[3] = {Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)};
    ComputeBumpVectors(swapped, v, bvec);
    ExpectNear(bvec[0], Point3(0, 4, 0));
    ExpectNear(bvec[1], Point3(2, 0, 0));
}

// Mappings that span no area in u and v have no derivatives: three zero vectors, never NaN.
TEST(TriangleMathTest, DegenerateBumpVectorsAreZero) {
    const Point3 v[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    struct Row {
        const char* name;
        Point3 tv[3];
    };
    // What counts is the area in u and v. For the collinear points it is 1 * 2 - 2 * 1 = 0, and w
    // plays no part, so points that differ in w alone also span nothing.
    const Row rows[] = {
        {"one map point", {Point3(0.5f, 0.5f, 0), Point3(0.5f, 0.5f, 0), Point3(0.5f, 0.5f, 0)}},
        {"collinear map points", {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 2, 0)}},
        {"only w differs", {Point3(0, 0, 0), Point3(0, 0, 1), Point3(0, 0, 2)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled with nines, so an output left unwritten does not pass as zero.
        Point3 bvec[3] = {Point3(9, 9, 9), Point3(9, 9, 9), Point3(9, 9, 9)};
        ComputeBumpVectors(row.tv, v, bvec);
        for (const Point3& b : bvec) {
            EXPECT_EQ(b, Point3());
        }
    }
}

// --- Time ------------------------------------------------------------------------------------

TEST(TimeTest, IntervalsIntersect) {
    struct Row {
        const char* name;
        Interval a;
        Interval b;
        Interval expected;
    };
    // Both ends belong to an interval. Spans that meet at 100 share that one tick, while 100 and
    // 101 share none and give NEVER.
    const Row rows[] = {
        {"forever and a span", FOREVER, Interval(0, 100), Interval(0, 100)},
        {"overlap", Interval(0, 100), Interval(50, 200), Interval(50, 100)},
        {"touching", Interval(0, 100), Interval(100, 200), Interval(100, 100)},
        {"apart", Interval(0, 100), Interval(101, 200), NEVER},
        {"never and forever", NEVER, FOREVER, NEVER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Interval result = row.a;
        result &= row.b;
        EXPECT_TRUE(result == row.expected);
        // The free operator with the operands swapped has to agree with the assigning one.
        EXPECT_TRUE((row.b & row.a) == row.expected);
    }
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    EXPECT_FALSE(NEVER.InInterval(0));
    EXPECT_TRUE(NEVER.Empty());
    Interval instant;
    // An instant is a span whose start and end are the same tick.
    instant.SetInstant(5);
    EXPECT_TRUE(instant.InInterval(5));
    EXPECT_FALSE(instant.InInterval(6));
}

TEST(TimeTest, FrameRateGivesTicksPerFrame) {
    // Expects the starting rate, so this test depends on every other user of the global rate
    // putting it back.
    EXPECT_EQ(GetFrameRate(), 30);
    EXPECT_EQ(GetTicksPerFrame(), 160);
    struct Row {
        int rate;
        bool taken;
        int ticks;
    };
    // A second has 4800 ticks, and the division drops the remainder: 4800 / 7 is 685.7 and gives
    // 685. The rows run in order, and the two refused rates must leave the 685 of the row before
    // in place. At 4801 a frame would be shorter than one tick.
    const Row rows[] = {{25, true, 192}, {24, true, 200}, {60, true, 80},
                        {7, true, 685},  {0, false, 685}, {4801, false, 685}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(SetFrameRate(row.rate), row.taken);
        EXPECT_EQ(GetTicksPerFrame(), row.ticks);
    }
    // The rate is global, so the next test would otherwise start at 7 frames a second.
    ASSERT_TRUE(SetFrameRate(30));
}

// --- Containers ------------------------------------------------------------------------------

TEST(BitArrayTest, SizesSetsAndOutsideBits) {
    // With 70 bits the last ones lie beyond a first word of 32 or 64 bits.
    BitArray bits(70);
    bits.Set(0);
    bits.Set(69);
    bits.Set(70); // outside: ignored
    bits.Set(-1); // outside: ignored
    EXPECT_EQ(bits.NumberSet(), 2);
    EXPECT_EQ(bits[69], 1);
    // Reading outside gives 0, just as setting outside does nothing.
    EXPECT_EQ(bits[70], 0);
    EXPECT_EQ(bits[-5], 0);

    bits.SetSize(65, 1); // shrink and keep
    // Bit 69 was cut off with the end, so only bit 0 is left.
    EXPECT_EQ(bits.NumberSet(), 1);
    bits.SetSize(70, 1); // grown again: bit 69 stays clear
    EXPECT_EQ(bits[69], 0);
    bits.SetAll();
    // The count covers exactly the 70 bits in use, not spare bits at the end of the storage.
    EXPECT_EQ(bits.NumberSet(), 70);
    bits.SetSize(80); // without keep: all clear
    EXPECT_TRUE(bits.IsEmpty());
    EXPECT_EQ(bits.GetSize(), 80);
}

TEST(TabTest, AppendAndDelete) {
    Tab<int> table;
    const int first[] = {1, 2, 3};
    // Append returns the index of the first new entry: 0 here, and 3 for the next two.
    EXPECT_EQ(table.Append(3, first, 4096), 0);
    const int second[] = {4, 5};
    EXPECT_EQ(table.Append(2, second), 3);
    // Delete returns how many entries remain: taking two from index 1 of {1, 2, 3, 4, 5} leaves
    // {1, 4, 5}.
    EXPECT_EQ(table.Delete(1, 2), 3);
    EXPECT_EQ(table[1], 4);
    EXPECT_EQ(table.Delete(2, 100), 2); // clipped to the end
    EXPECT_EQ(table.Delete(5, 1), 2);   // outside: nothing
    EXPECT_TRUE(table.SetCount(4));
    // Entries added by growing the table read as zero.
    EXPECT_EQ(table[3], 0);
    table.ZeroCount();
    EXPECT_EQ(table.Count(), 0);
}

TEST(Box3Test, GrowsFromEmpty) {
    Box3 box;
    EXPECT_TRUE(box.IsEmpty());
    box += Point3(1, -2, 3);
    EXPECT_FALSE(box.IsEmpty());
    box += Point3(-1, 2, 0);
    box += Box3(); // an empty box adds nothing
    // The corners are taken part by part, so neither has to be one of the points added: (1, -2, 3)
    // and (-1, 2, 0) give (-1, -2, 0) and (1, 2, 3).
    EXPECT_EQ(box.pmin, Point3(-1, -2, 0));
    EXPECT_EQ(box.pmax, Point3(1, 2, 3));
    EXPECT_EQ(box.Center(), Point3(0, 0, 1.5f));
}

} // namespace
