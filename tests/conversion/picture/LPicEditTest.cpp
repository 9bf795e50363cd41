// Interpolation, ranges and reversal of laser pictures.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicColors.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kInterp = LPicPoint::kAttrColorInterpolates;

// The point is taken by value, so the caller's point stays as it was and the changed copy is
// returned.
LPicPoint With(LPicPoint p, uint32_t attributes, int32_t group = 0) {
    p.attributes = attributes;
    p.group = group;
    return p;
}

// Nine points in three strokes with distinct colours, attribute words and groups; no colour
// interpolates unless `interpolating` names the points that do.
LPic MixedPicture(const std::vector<int32_t>& interpolating = {}) {
    LPic pic;
    for (int32_t i = 0; i < 9; ++i) {
        // The blank points 3 and 6 end the strokes 0..3 and 4..6; the last stroke, 7..8, ends lit.
        // The palette index is the point's own index, which makes every colour traceable to its
        // source point.
        LPicPoint p = Pt(i, i * i, -i, Rgb(i * 20, 255 - i * 20, i * 7, i), i == 3 || i == 6);
        // The words run through 0x100, 0x200, 0x400 and 0x800, so neighbouring points always
        // differ and an attribute word moved by one place is noticed.
        p.attributes = 0x100u << (i % 4);
        p.group = 10 + i;
        p.repeat = i % 3;
        p.secondFlag = i == 4;
        p.link1 = i;
        EXPECT_TRUE(pic.Append(p)) << i;
    }
    for (const int32_t i : interpolating) {
        // The bit is added to the word, so the point's distinct attribute value survives.
        pic[i].attributes |= kInterp;
    }
    pic.SetPointEstimate(99);
    return pic;
}

// The reversal of src[0..n-1] worked out point by point: output j is source point k = n - 1 - j
// with the blank flag and attribute word of the move that now starts there (that of source point
// k - 1, or n - 1 for k = 0) and its colour too, unless a lit interpolating move on either side
// keeps the point's own colour.
std::vector<LPicPoint> ReversedByRule(const LPicPoint* src, int32_t n) {
    std::vector<LPicPoint> out;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t k = n - 1 - j;
        // For n = 4 the output takes its points from 3, 2, 1, 0 and their moves from 2, 1, 0, 3.
        // The last source point's move leads out of the range, so it ends up at the new last
        // point.
        const int32_t m = k > 0 ? k - 1 : n - 1;
        // Starting from source point k keeps position, group, repeat, marks and links with the
        // point; only the fields of the move are replaced below.
        LPicPoint p = src[k];
        p.blank = src[m].blank;
        p.attributes = src[m].attributes;
        // The two bounds leave out the move that leaves the range at its last point and the one
        // that enters at its first, which also keeps the index inside src. If only point 1 is lit
        // and interpolates, points 1 and 2 keep their colours, as they are the two ends of that
        // move.
        const bool keep = (k < n - 1 && !src[k].blank && src[k].ColorInterpolates()) ||
                          (k > 0 && !src[k - 1].blank && src[k - 1].ColorInterpolates());
        if (!keep) {
            p.color = src[m].color;
        }
        out.push_back(p);
    }
    return out;
}

// The position and group stay with the point, while blank flag, attribute word and colour go with
// the move. The new first point is therefore B's position with A's lit red move and word 0x40.
TEST(LPicEditTest, ReversingATwoPointStrokeMovesTheMove) {
    // A (lit, red) -> B (blank, green).
    LPic pic =
        MakePicture({With(Pt(0, 0, 0, kRed), 0x40, 1), With(Pt(1, 0, 0, kGreen, true), 0x80, 2)});
    pic.ReverseRange(0, 1);
    EXPECT_TRUE(SamePoint(pic[0], With(Pt(1, 0, 0, kRed), 0x40, 2)));
    EXPECT_TRUE(SamePoint(pic[1], With(Pt(0, 0, 0, kGreen, true), 0x80, 1)));

    // With colour interpolation in A each point keeps its colour; the attribute word of A goes to
    // the new first point.
    LPic interpolating = MakePicture(
        {With(Pt(0, 0, 0, kRed), 0x40 | kInterp, 1), With(Pt(1, 0, 0, kGreen, true), 0x80, 2)});
    // The lit move from A to B fades from red to green; run backwards it has to fade from green to
    // red, which works only if both points keep their colours.
    interpolating.ReverseRange(0, 1);
    EXPECT_TRUE(SamePoint(interpolating[0], With(Pt(1, 0, 0, kGreen), 0x40 | kInterp, 2)));
    EXPECT_TRUE(SamePoint(interpolating[1], With(Pt(0, 0, 0, kRed, true), 0x80, 1)));
}

// Every range of the picture, with and without interpolating points, reverses as the rule says;
// without interpolation a second reversal restores it exactly.
TEST(LPicEditTest, ReverseRangeFollowsTheRuleAndTwiceRestores) {
    struct Case {
        const char* name;
        std::vector<int32_t> interpolating;
    };
    // Blank points that interpolate must give the same colours as no interpolation at all, because
    // only lit moves make a point keep its colour; their attribute words still move.
    static const Case cases[] = {
        {"no interpolation", {}},
        {"interpolating lit points", {0, 1, 4, 7}},
        {"interpolating blank points", {3, 6}},
        {"all interpolating", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        const LPic original = MixedPicture(c.interpolating);
        for (int32_t a = 0; a < original.GetCount(); ++a) {
            // Nine points give 45 ranges in each case. For a == b the range has one point, whose
            // move is its own, so the reversal leaves it unchanged.
            for (int32_t b = a; b < original.GetCount(); ++b) {
                SCOPED_TRACE(std::string(c.name) + ", range " + std::to_string(a) + ".." +
                             std::to_string(b));
                LPic pic = original;
                pic.ReverseRange(a, b);
                // The rule gets only the points of the range, so neighbours outside it must have
                // no influence on the result.
                const std::vector<LPicPoint> expected =
                    ReversedByRule(original.GetPoints() + a, b - a + 1);
                for (int32_t i = 0; i < pic.GetCount(); ++i) {
                    const LPicPoint& want = i >= a && i <= b ? expected[i - a] : original[i];
                    ASSERT_TRUE(SamePoint(pic[i], want)) << "point " << i;
                }
                EXPECT_EQ(pic.GetPointEstimate(), 99);
                // With interpolation a point can take its colour from a neighbour while the point
                // that should receive its own colour keeps another, so that colour is lost and a
                // second reversal need not restore it.
                if (c.interpolating.empty()) {
                    pic.ReverseRange(a, b);
                    ASSERT_TRUE(SamePoints(pic, original));
                }
            }
        }
    }
}

// A range whose end lies before its start, or that begins past the last index 8, leaves the
// picture alone; one that reaches over the ends is cut, so -3..100 acts as 0..8.
TEST(LPicEditTest, EmptyAndOutsideRangesAreCutToThePicture) {
    const LPic original = MixedPicture();
    LPic pic = original;
    pic.ReverseRange(5, 4);
    pic.ReverseRange(20, 30);
    pic.RemoveRange(5, 4);
    pic.RemoveRange(9, 12);
    EXPECT_TRUE(SamePoints(pic, original));

    pic.ReverseRange(-3, 100);
    LPic whole = original;
    whole.ReverseRange(0, 8);
    EXPECT_TRUE(SamePoints(pic, whole));

    EXPECT_EQ(original.SubPicture(4, 3).GetCount(), 0);
    // Only points 7 and 8 exist in this range, so the copy is shortened to two points.
    EXPECT_EQ(original.SubPicture(7, 50).GetCount(), 2);
}

TEST(LPicEditTest, ReversedCopiesWithTheHeaderUnchanged) {
    LPic original = MixedPicture({1, 2});
    // This fills the stroke cache with 0..3, which makes it visible whether the copy takes the
    // cache over.
    original.FindStroke(1);
    const LPic reversed = original.Reversed();
    LPic expected = original;
    expected.ReverseRange(0, original.GetCount() - 1);
    EXPECT_TRUE(SamePoints(reversed, expected));
    // The cache is copied as it stands, 0..3, and is not worked out anew for the reversed order of
    // the points.
    EXPECT_TRUE(HasHeader(reversed, 99, 0, 3, false, -1.0));
    EXPECT_EQ(reversed.GetGrowStep(), 4096);
    // Comparing with a newly built picture shows that Reversed leaves its source untouched.
    EXPECT_TRUE(SamePoints(original, MixedPicture({1, 2})));

    const LPic empty;
    EXPECT_EQ(empty.Reversed().GetCount(), 0);
}

// The source may be anywhere: another picture, this picture's own points, or overlapping the
// destination by part.
TEST(LPicEditTest, SetPointsReversedAndAppendPointsReversedTakeAnySource) {
    const LPic original = MixedPicture({2});
    const std::vector<LPicPoint> first4 = ReversedByRule(original.GetPoints(), 4);

    LPic pic = original;
    // Four points from index 5 on fill 5..8, which just fits into the nine points.
    pic.SetPointsReversed(original.GetPoints(), 4, 5);
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_TRUE(SamePoint(pic[5 + j], first4[j])) << j;
    }

    pic = original;
    // The source is 1..4 and the destination 2..5, so points 2 to 4 are both read and written. A
    // plain point-by-point copy would read points it had already overwritten, hence the expected
    // values come from the untouched original.
    pic.SetPointsReversed(pic.GetPoints() + 1, 4, 2);
    const std::vector<LPicPoint> shifted = ReversedByRule(original.GetPoints() + 1, 4);
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_TRUE(SamePoint(pic[2 + j], shifted[j])) << j;
    }

    pic = original;
    // Four points from index 6 on would need index 9, one past the end; the call then writes
    // nothing at all, not even the points that would fit.
    pic.SetPointsReversed(original.GetPoints(), 4, 6);
    pic.SetPointsReversed(original.GetPoints(), 0, 0);
    EXPECT_TRUE(SamePoints(pic, original));

    pic = original;
    // Appending may make the point storage grow while the source pointer names points inside it,
    // so the result must be right even if the storage moves.
    ASSERT_TRUE(pic.AppendPointsReversed(pic.GetPoints(), 4));
    ASSERT_EQ(pic.GetCount(), 13);
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_TRUE(SamePoint(pic[9 + j], first4[j])) << j;
    }
    // A null source is accepted when the count is 0, and the call reports success without adding a
    // point.
    EXPECT_TRUE(pic.AppendPointsReversed(nullptr, 0));
    EXPECT_EQ(pic.GetCount(), 13);
}

// The whole range copies the estimate 99 and the cached stroke 4..6. Leaving out just the first
// point gives a header with estimate 0 and -1 for both ends of the stroke, since the old indexes
// would no longer fit.
TEST(LPicEditTest, SubPictureTakesTheHeaderOnlyForTheWholePicture) {
    LPic original = MixedPicture();
    original.FindStroke(5);
    const LPic whole = original.SubPicture(0, original.GetCount() - 1);
    EXPECT_TRUE(SamePoints(whole, original));
    EXPECT_TRUE(HasHeader(whole, 99, 4, 6, false, -1.0));
    EXPECT_EQ(whole.GetGrowStep(), 4096);

    const LPic tail = original.SubPicture(1, original.GetCount() - 1);
    EXPECT_TRUE(HasHeader(tail, 0, -1, -1, false, -1.0));
    ASSERT_EQ(tail.GetCount(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(SamePoint(tail[i], original[i + 1])) << i;
    }
}

TEST(LPicEditTest, RemoveAndCutRanges) {
    const LPic original = MixedPicture();
    LPic pic = original;
    pic.FindStroke(0);
    // Both ends are included, so three points go and point 5 moves up to index 2.
    pic.RemoveRange(2, 4);
    ASSERT_EQ(pic.GetCount(), 6);
    const int32_t kept[] = {0, 1, 5, 6, 7, 8};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(SamePoint(pic[i], original[kept[i]])) << i;
    }
    // The header is not touched: the stroke cache still names 0..3.
    EXPECT_TRUE(HasHeader(pic, 99, 0, 3, false, -1.0));

    pic = original;
    const LPic cut = pic.CutRange(7, 8);
    ASSERT_EQ(cut.GetCount(), 2);
    EXPECT_TRUE(SamePoint(cut[0], original[7]));
    EXPECT_TRUE(SamePoint(cut[1], original[8]));
    EXPECT_EQ(pic.GetCount(), 7);

    pic = original;
    // Cutting everything counts as copying the whole picture, so the estimate comes along and the
    // source is left with no points.
    const LPic all = pic.CutRange(0, 8);
    EXPECT_TRUE(SamePoints(all, original));
    EXPECT_EQ(all.GetPointEstimate(), 99);
    EXPECT_EQ(pic.GetCount(), 0);
}

// When the copy cannot be made nothing is removed, so no point is lost.
TEST(LPicEditTest, CutRangeWithoutMemoryRemovesNothing) {
    const LPic original = MixedPicture();
    // Both pictures have to be made before the limit is set, as copying points needs memory as
    // well.
    LPic pic = original;
    ScopedAllocationLimit limit(0);
    // The empty result is the sign of the failure here; the source must still hold points 2 to 5.
    const LPic cut = pic.CutRange(2, 5);
    EXPECT_EQ(cut.GetCount(), 0);
    EXPECT_TRUE(SamePoints(pic, original));
    // Reversal needs no memory.
    pic.ReverseRange(0, 8);
    // No point of this picture interpolates, so the second reversal brings back the original order
    // and colours.
    pic.ReverseRange(0, 8);
    EXPECT_TRUE(SamePoints(pic, original));
}

// Without the attribute the start colour holds up to t = 1 and then jumps. With it the components
// are mixed and rounded: 127.5 becomes 128 at one half, while 191.25 and 63.75 become 191 and 64
// at one quarter. A mixed colour has palette index 0, as it belongs to neither end.
TEST(LPicEditTest, InterpolateColor) {
    const LPicPoint red = Pt(0, 0, 0, kRed);
    const LPicPoint redInterpolating = With(Pt(0, 0, 0, kRed), kInterp);
    const LPicPoint green = Pt(1, 0, 0, kGreen);
    struct Case {
        const char* name;
        const LPicPoint* a;
        double t;
        LZdvXColor color;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"plain, start", &red, 0.0, kRed},
        {"plain, middle", &red, 0.5, kRed},
        {"plain, just before the end", &red, 0.999, kRed},
        {"plain, end", &red, 1.0, kGreen},
        {"plain, before the start", &red, -1.0, kRed},
        {"plain, past the end", &red, 2.0, kGreen},
        {"interpolating, start keeps the index", &redInterpolating, 0.0, kRed},
        {"interpolating, middle rounds and drops the index", &redInterpolating, 0.5,
         Rgb(128, 128, 0, 0)},
        {"interpolating, quarter", &redInterpolating, 0.25, Rgb(191, 64, 0, 0)},
        {"interpolating, end keeps the index", &redInterpolating, 1.0, kGreen},
        {"interpolating, NaN counts as the start", &redInterpolating, nan, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The end point never has the attribute here, so the start point alone decides whether the
        // colours are mixed.
        const LZdvXColor got = InterpolateColor(*c.a, green, c.t);
        EXPECT_EQ(got.r, c.color.r);
        EXPECT_EQ(got.g, c.color.g);
        EXPECT_EQ(got.b, c.color.b);
        EXPECT_EQ(got.paletteIndex, c.color.paletteIndex);
    }
}

TEST(LPicEditTest, InterpolatePointTakesEverythingElseFromTheStart) {
    // The start point is blank but interpolates, and its colour is still mixed; the blank flag
    // does not stop the mixing as it does in the colour rule for reversal.
    LPicPoint a = With(Pt(0, 0, 0, kRed, true), kInterp | 0x2000, 7);
    a.repeat = 5;
    a.secondFlag = true;
    a.link1 = 3;
    a.scratch1 = 0.5;
    a.softBlankOffMark = true;
    LPicPoint b = With(Pt(2, 2, 2, kBlue), 0x40, 8);
    b.repeat = 9;

    LPicPoint expected = a;
    expected.x = expected.y = expected.z = 1;
    expected.color = Rgb(128, 0, 128, 0);
    // A point in between is new and does not inherit the repeat of 5. At or beyond an end the
    // whole end point is returned, with its own repeat.
    expected.repeat = 0;
    EXPECT_TRUE(SamePoint(InterpolatePoint(a, b, 0.5), expected));
    EXPECT_TRUE(SamePoint(InterpolatePoint(a, b, 0.0), a));
    EXPECT_TRUE(SamePoint(InterpolatePoint(a, b, -3.0), a));
    EXPECT_TRUE(SamePoint(InterpolatePoint(a, b, 1.0), b));
    EXPECT_TRUE(SamePoint(InterpolatePoint(a, b, 4.0), b));

    // Written in place, over either end itself too, the point is the same.
    for (const double t : {-3.0, 0.5, 4.0}) {
        SCOPED_TRACE(t);
        // The expected point is computed before the output overwrites a or b, since the calls
        // below use the same object as input and output.
        const LPicPoint want = InterpolatePoint(a, b, t);
        LPicPoint overA = a;
        InterpolatePoint(overA, b, t, overA);
        EXPECT_TRUE(SamePoint(overA, want));
        LPicPoint overB = b;
        InterpolatePoint(a, overB, t, overB);
        EXPECT_TRUE(SamePoint(overB, want));
    }

    // The camera position is interpolated only when both points have one.
    a.cameraPoint = LVector3Dt<double>(0, 0, 10);
    b.cameraPoint = LVector3Dt<double>(4, 0, 20);
    a.flags |= LPicPoint::kFlagCameraPoint;
    // Only a has the flag at this stage, so its camera position is taken over unchanged.
    EXPECT_TRUE(InterpolatePoint(a, b, 0.25).cameraPoint == LVector3Dt<double>(0, 0, 10));
    b.flags |= LPicPoint::kFlagCameraPoint;
    // A quarter of the way from (0, 0, 10) to (4, 0, 20) is (1, 0, 12.5).
    EXPECT_TRUE(InterpolatePoint(a, b, 0.25).cameraPoint == LVector3Dt<double>(1, 0, 12.5));
}

TEST(LPicEditTest, InterpolateAt) {
    const LPic pic = MakePicture({Pt(0, 0, 0), Pt(2, 4, 6), Pt(3, 3, 3)});
    struct Case {
        int32_t i;
        double t;
        LPicPoint expected;
    };
    // For t outside 0..1 the result is point i itself, even at 1.5, where InterpolatePoint would
    // give the end point. The last point has no successor and is returned for any t tried here,
    // and an index outside the picture gives a default point.
    const Case cases[] = {
        {0, 0.0, pic[0]},       {0, 0.5, Pt(1, 2, 3)},
        {0, 1.0, pic[1]},       {1, 0.5, Pt(2.5, 3.5, 4.5)},
        {0, -0.5, pic[0]},      {0, 1.5, pic[0]},
        {2, 0.0, pic[2]},       {2, 0.5, pic[2]},
        {2, 1.0, pic[2]},       {3, 0.5, LPicPoint()},
        {-1, 0.5, LPicPoint()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("point " + std::to_string(c.i) + " at " + std::to_string(c.t));
        EXPECT_TRUE(SamePoint(pic.InterpolateAt(c.i, c.t), c.expected));
        // Written in place over whatever the slot held.
        LPicPoint slot = Pt(9, 9, 9, kBlue, true);
        slot.link3 = 77;
        pic.InterpolateAt(c.i, c.t, slot);
        EXPECT_TRUE(SamePoint(slot, c.expected));
    }
}

} // namespace
