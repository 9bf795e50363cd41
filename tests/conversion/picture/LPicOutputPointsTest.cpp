// The output point count and the expanded output stream of laser pictures.

#include "conversion/LCvtPars.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicColors.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const LZdvXColor kPaletteWhite = Rgb(255, 255, 255, 4);

struct Output {
    int32_t tsp = 0;
    int32_t vbon = 0;
    int32_t nbon = 0;
    int32_t vboff = 0;
    int32_t nboff = 0;
    int32_t additional = 0;
    double maxLit = 1.0;
    double maxBlank = 1.0;
};

LCvtPars Pars(const Output& o) {
    LCvtPars pars;
    pars.o_scp_tsp = o.tsp;
    pars.o_scp_vbon = o.vbon;
    pars.o_scp_nbon = o.nbon;
    pars.o_scp_vboff = o.vboff;
    pars.o_scp_nboff = o.nboff;
    pars.o_scp_additional = o.additional;
    pars.o_scp_maxdist_d = o.maxLit;
    pars.o_scp_maxdist_b = o.maxBlank;
    return pars;
}

LPicPoint Point(double x, double y, const LZdvXColor& color, bool blank, int32_t repeat = 0) {
    LPicPoint p = Pt(x, y, 0, color, blank);
    p.repeat = repeat;
    return p;
}

// One output point as the tests expect it: position, colour index, blank flag, the two marks.
struct Expected {
    double x;
    double y;
    int32_t colorIndex;
    bool blank;
    bool mark = false;
    bool mark2 = false;
};

::testing::AssertionResult IsStream(const LPic& stream, const std::vector<Expected>& expected) {
    if (stream.GetCount() != static_cast<int32_t>(expected.size())) {
        return ::testing::AssertionFailure()
               << "length " << stream.GetCount() << " instead of " << expected.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LPicPoint& p = stream[static_cast<int32_t>(i)];
        const Expected& e = expected[i];
        if (std::abs(p.x - e.x) > 1e-12 || std::abs(p.y - e.y) > 1e-12 ||
            p.color.paletteIndex != e.colorIndex || p.blank != e.blank ||
            p.softBlankOffMark != e.mark || p.softBlankOnMark != e.mark2 || p.repeat != 0) {
            return ::testing::AssertionFailure()
                   << "point " << i << ": (" << p.x << ", " << p.y << ") colour "
                   << p.color.paletteIndex << (p.blank ? " blank" : " lit")
                   << (p.softBlankOffMark ? " mark" : "") << (p.softBlankOnMark ? " mark2" : "")
                   << " repeat " << p.repeat;
        }
    }
    return ::testing::AssertionSuccess();
}

// Four points with every kind of step: a lit start, a travel into a switch-off with a repeat, a
// switch-on without repeats after a short blank move, and a travel into the lit last point.
TEST(LPicOutputPointsTest, GoldenStream) {
    LPic pic = MakePicture({
        Point(0, 0, kRed, false),
        Point(2.5, 0, kGreen, true, 1),
        Point(2.5, 1, kBlue, false),
        Point(2.5, 3.5, kPaletteWhite, false),
    });
    pic.SetPointEstimate(321);
    const LCvtPars pars =
        Pars({.tsp = 2, .vbon = 1, .nbon = 2, .vboff = 3, .nboff = 1, .additional = 5});
    const LPic stream = pic.MakeOutputPoints(pars);
    EXPECT_TRUE(IsStream(stream, {
                                     // Start: tsp dark copies, the last one lit; then nboff + 1.
                                     {0, 0, 1, true},
                                     {0, 0, 1, false},
                                     {0, 0, 1, false},
                                     {0, 0, 1, false},
                                     // Travel: 2.5 / 1 gives two points.
                                     {2.5 / 3, 0, 1, false},
                                     {5.0 / 3, 0, 1, false},
                                     // Switch off with repeat 1: r + vbon lit in the move's
                                     // colour, the last marked dark, then nbon dark.
                                     {2.5, 0, 1, false},
                                     {2.5, 0, 2, true, true},
                                     {2.5, 0, 2, true},
                                     {2.5, 0, 2, true},
                                     // Switch on without repeats: once, second mark.
                                     {2.5, 1, 3, false, false, true},
                                     // Travel, then the last point as a switch-off point.
                                     {2.5, 1 + 2.5 / 3, 3, false},
                                     {2.5, 1 + 5.0 / 3, 3, false},
                                     {2.5, 3.5, 3, false},
                                     {2.5, 3.5, 4, true, true},
                                     {2.5, 3.5, 4, true},
                                     {2.5, 3.5, 4, true},
                                 }));
    EXPECT_EQ(stream.GetPointEstimate(), 321);
    // The count: tsp + n + additional, the travels and the repeats, nboff for the lit first
    // point and nbon for the lit last one: 11 + 2 + 3 + 2 + 1 + 2.
    EXPECT_EQ(pic.CountOutputPoints(pars), 21);
    // Neither changes the picture.
    EXPECT_EQ(pic.GetCount(), 4);
    EXPECT_EQ(pic.GetPointEstimate(), 321);
}

TEST(LPicOutputPointsTest, SwitchOnWithRepeats) {
    const LPic pic = MakePicture(
        {Point(0, 0, kRed, true), Point(0.5, 0, kGreen, false, 2), Point(1, 0, kBlue, true, 1)});
    const LCvtPars pars = Pars({.vbon = 1, .nbon = 1, .vboff = 2, .nboff = 1});
    EXPECT_TRUE(IsStream(pic.MakeOutputPoints(pars), {
                                                         {0, 0, 1, true},
                                                         // vboff dark in the move's colour,
                                                         // the switch marked, r + nboff - 1.
                                                         {0.5, 0, 1, true},
                                                         {0.5, 0, 1, true},
                                                         {0.5, 0, 2, false, true},
                                                         {0.5, 0, 2, false},
                                                         {0.5, 0, 2, false},
                                                         // Switch off at the last point.
                                                         {1, 0, 2, false},
                                                         {1, 0, 3, true, true},
                                                         {1, 0, 3, true},
                                                     }));
    // 3 + (2 - 1 + 2 + 1) + (1 - 1 + 1 + 1).
    EXPECT_EQ(pic.CountOutputPoints(pars), 9);
}

// Count and expansion of the small cases, side by side.
TEST(LPicOutputPointsTest, CountAndLength) {
    const Output o{.tsp = 20,
                   .vbon = 5,
                   .nbon = 3,
                   .vboff = 6,
                   .nboff = 2,
                   .additional = 7,
                   .maxLit = 0.1,
                   .maxBlank = 0.2};
    struct Case {
        const char* name;
        std::vector<LPicPoint> points;
        Output output;
        int32_t count;
        int32_t length;
    };
    const Case cases[] = {
        // tsp + additional; tsp blank points at the origin.
        {"empty", {}, o, 27, 20},
        {"empty without start points", {}, Output{.additional = 3}, 3, 1},
        // tsp + 1 + additional + nboff + nbon; tsp + nboff + 1 + nbon.
        {"one lit point", {Point(0, 0, kRed, false)}, o, 33, 26},
        {"one blank point with repeats", {Point(0, 0, kRed, true, 4)}, o, 32, 25},
        // r0 + nboff + 2 after the start, against r0 + nboff + 1.
        {"a lit first point with repeats",
         {Point(0, 0, kRed, false, 4), Point(0, 0, kRed, true, 1)},
         o,
         20 + 8 + 9 + 7,
         20 + 7 + 6 + 3},
        // A lit move of exactly the maximum distance: no travel point; 2.5 times: two.
        {"a move of the maximum",
         {Point(0, 0, kRed, true), Point(0.2, 0, kRed, true, 1)},
         o,
         20 + 2 + 1 + 7,
         20 + 1 + 2},
        {"a blank move of 2.5 times its maximum",
         {Point(0, 0, kRed, true), Point(0, 0.5, kRed, true, 1)},
         o,
         20 + 2 + 1 + 2 + 7,
         20 + 1 + 2 + 2},
        // Count: the first point r - 1 + vboff + nboff and 2 - vboff, the travel, the last
        // point r - 1 + vbon + nbon. Stream: r + nboff + 1, the travel, r + vbon and nbon.
        {"a lit move of 2.5 times its maximum",
         {Point(0, 0, kRed, false, 1), Point(0.25, 0, kRed, true, 1)},
         o,
         20 + 2 + (1 - 1 + 6 + 2) + (2 - 6) + 2 + (1 - 1 + 5 + 3) + 7,
         20 + 4 + 2 + 6 + 3},
        // The last point counts with its real flag, expands as blank.
        {"a blank last point without repeats after a lit move",
         {Point(0, 0, kRed, false), Point(0.05, 0, kRed, true)},
         o,
         20 + 2 + 2 + 7,
         20 + 2 + 1 + 1 + 5 + 3},
        {"a lit last point after a lit move",
         {Point(0, 0, kRed, false), Point(0.05, 0, kRed, false)},
         o,
         20 + 2 + 2 + 3 + 7,
         20 + 2 + 1 + 1 + 5 + 3},
        // All parameters 0, no long moves, no repeats: one output point per source point.
        {"all parameters 0",
         {Point(0, 0, kRed, false), Point(0.1, 0, kRed, true), Point(0.2, 0, kRed, false),
          Point(0.3, 0, kRed, false)},
         Output{},
         4,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic;
        for (const LPicPoint& p : c.points) {
            ASSERT_TRUE(pic.Append(p));
        }
        const LCvtPars pars = Pars(c.output);
        EXPECT_EQ(pic.CountOutputPoints(pars), c.count);
        const LPic stream = pic.MakeOutputPoints(pars);
        EXPECT_EQ(stream.GetCount(), c.length);
        ASSERT_GT(stream.GetCount(), 0);
        // The stream always ends dark.
        EXPECT_TRUE(stream[stream.GetCount() - 1].blank);
        if (pic.IsEmpty()) {
            for (const LPicPoint& p : stream) {
                EXPECT_TRUE(SamePoint(p, Pt(0, 0, 0, Rgb(255, 255, 255), true)));
            }
        }
    }
}

// Random pictures: in pictures that end dark the beam switches exactly where the stream marks it
// (after the start points), and in those that also start dark, with a repeat at the end, the
// count is the stream's length plus the constant.
TEST(LPicOutputPointsTest, RandomPictures) {
    std::mt19937 random(7);
    const auto below = [&random](int32_t n) {
        return static_cast<int32_t>(random() % static_cast<uint32_t>(n));
    };
    for (int32_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Output o{.tsp = below(4),
                       .vbon = below(4),
                       .nbon = below(4),
                       .vboff = below(4),
                       .nboff = below(4),
                       .additional = below(10),
                       .maxLit = 0.05 + below(5) * 0.1,
                       .maxBlank = 0.05 + below(5) * 0.1};
        const LCvtPars pars = Pars(o);
        LPic pic;
        const int32_t n = 1 + below(12);
        for (int32_t i = 0; i < n; ++i) {
            LPicPoint p = Point(below(100) * 0.01, below(100) * 0.01,
                                Rgb(below(256), below(256), below(256), i), below(3) == 0,
                                below(3) == 0 ? below(4) : 0);
            p.softBlankOffMark = below(2) == 0;
            p.softBlankOnMark = below(2) == 0;
            ASSERT_TRUE(pic.Append(p));
        }
        if (round % 2 == 0) {
            pic[0].blank = true;
            pic[n - 1].blank = true;
            pic[n - 1].repeat = 1 + below(3);
        }
        const bool darkEnd = pic[n - 1].blank;
        const bool darkEnds = pic[0].blank && darkEnd && pic[n - 1].repeat >= 1;
        const LPic stream = pic.MakeOutputPoints(pars);
        ASSERT_GT(stream.GetCount(), 0);
        if (darkEnds) {
            EXPECT_EQ(pic.CountOutputPoints(pars), stream.GetCount() + o.additional);
        }
        // The start points before the first point's own copies switch without a mark.
        const int32_t start = o.tsp;
        for (int32_t j = 1; j < stream.GetCount(); ++j) {
            const LPicPoint& p = stream[j];
            const bool switches = p.blank != stream[j - 1].blank;
            const bool marked = p.softBlankOffMark || p.softBlankOnMark;
            EXPECT_EQ(p.repeat, 0);
            if (darkEnd && j >= start) {
                EXPECT_EQ(switches, marked) << "output point " << j;
            }
        }
        EXPECT_TRUE(stream[stream.GetCount() - 1].blank);
    }
}

// Absurd input never overflows, never loops and never allocates without bound.
TEST(LPicOutputPointsTest, HugeAndBrokenInput) {
    const double huge = 1e300;
    // Moves far longer than the maximum distance: the count saturates, the stream would be
    // longer than any picture may be and is not made.
    const LPic far = MakePicture(
        {Point(-huge, 0, kRed, false), Point(huge, 0, kRed, false), Point(-huge, 0, kRed, true)});
    const LCvtPars pars = Pars({.tsp = 3});
    EXPECT_EQ(far.CountOutputPoints(pars), std::numeric_limits<int32_t>::max());
    LPic farStream = far.MakeOutputPoints(pars);
    EXPECT_TRUE(farStream.IsEmpty());

    // Long but within the limit: a stream of 2^18 travel points and the two ends.
    const LPic longMove = MakePicture({Point(0, 0, kRed, false), Point(1 << 18, 0, kRed, true, 1)});
    const LPic longStream = longMove.MakeOutputPoints(Pars({.maxLit = 1.0}));
    EXPECT_EQ(longStream.GetCount(), 1 + (1 << 18) + 1);
    EXPECT_EQ(longMove.CountOutputPoints(Pars({.maxLit = 1.0})), longStream.GetCount());

    // Repeats at the top of the range: the count saturates.
    LPic repeats;
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(
            repeats.Append(Point(0, 0, kRed, i % 2 == 1, std::numeric_limits<int32_t>::max())));
    }
    EXPECT_EQ(repeats.CountOutputPoints(pars), std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(repeats.MakeOutputPoints(pars).IsEmpty());

    // Negative repeats and parameters count as 0; a maximum distance of 0, below 0 or NaN puts
    // no travel points; NaN positions none either.
    const LPic odd = MakePicture({Point(0, 0, kRed, false, -5), Point(3, 0, kRed, false, -1),
                                  Point(std::numeric_limits<double>::quiet_NaN(), 0, kRed, true)});
    for (const double maximum : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(maximum);
        LCvtPars broken = Pars({.maxLit = maximum, .maxBlank = maximum});
        broken.o_scp_tsp = -4;
        broken.o_scp_vbon = -3;
        broken.o_scp_nbon = -2;
        broken.o_scp_vboff = -1;
        broken.o_scp_nboff = -9;
        broken.o_scp_additional = -100;
        EXPECT_EQ(odd.CountOutputPoints(broken), 3);
        EXPECT_EQ(odd.MakeOutputPoints(broken).GetCount(), 3);
    }

    // A move to or from a point with an infinite or NaN coordinate has no length to travel:
    // no travel points (an infinite one once saturated the count and emptied the stream).
    for (const double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        const LPic lost = MakePicture(
            {Point(0, 0, kRed, false), Point(bad, 0.5, kRed, false), Point(0.5, 0.5, kRed, true)});
        const LCvtPars pars = Pars({.maxLit = 0.25});
        EXPECT_EQ(lost.MakeOutputPoints(pars).GetCount(), 3);
        EXPECT_EQ(lost.CountOutputPoints(pars), 3);
    }
}

} // namespace
