/*
 * Exercises the point and picture types by building pictures and comparing their points and
 * header. The header is the point estimate, the cached stroke (first, last, closed) and the
 * closing threshold, which HasHeader takes in that order. FindStroke fills the cache, WrapIndex
 * reads it, and an edit to the points does not clear it, so a fresh search inside the cached
 * stroke needs a reset first. SetClosedEpsilon has to come before FindStroke, because it drops the
 * cached stroke. The storage tests limit allocations to show what survives when no new block can
 * be had.
 */
#include "conversion/picture/LPic.h"

#include "conversion/LCvtPars.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XRef.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A point with every field away from its default, so that a reset shows.
LPicPoint DirtyPoint() {
    LPicPoint p;
    p.x = 9;
    p.y = 8;
    p.z = 7;
    p.color = Rgb(1, 2, 3, 4);
    p.repeat = 5;
    p.blank = true;
    p.secondFlag = true;
    p.group = 6;
    p.passFlags = 7;
    p.reserved = 8;
    // Bit 0 marks a camera point, and the limits read as minimum 15 and maximum 1, so each part
    // differs from the default 0xF00.
    p.flags = 0x1F1;
    p.cameraPoint = LVector3Dt<double>(1, 2, 3);
    p.attributes = 0x1FFFF;
    p.softBlankOffMark = true;
    p.softBlankOnMark = true;
    p.link1 = 11;
    p.link2 = 12;
    p.link3 = 13;
    p.scratch1 = 1.5;
    p.scratch2 = 2.5;
    return p;
}

TEST(LPicPointTest, NewPointHasTheDefaults) {
    const LPicPoint p;
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_EQ(p.color.r, 255);
    EXPECT_EQ(p.color.g, 255);
    EXPECT_EQ(p.color.b, 255);
    EXPECT_EQ(p.color.paletteIndex, 0);
    EXPECT_EQ(p.repeat, 0);
    EXPECT_FALSE(p.blank);
    EXPECT_FALSE(p.secondFlag);
    EXPECT_EQ(p.group, 0);
    EXPECT_EQ(p.passFlags, 0);
    EXPECT_EQ(p.reserved, 0);
    // 3840 is 0xF00: bits 4 to 7 hold the minimum 0, bits 8 to 11 the maximum 15, and the camera
    // bit is clear.
    EXPECT_EQ(p.flags, 3840u);
    EXPECT_EQ(p.MinRepeat(), 0);
    EXPECT_EQ(p.MaxRepeat(), 15);
    EXPECT_FALSE(p.HasCameraPoint());
    EXPECT_EQ(p.attributes, 0u);
    EXPECT_FALSE(p.softBlankOffMark);
    EXPECT_FALSE(p.softBlankOnMark);
    EXPECT_EQ(p.link1, 0);
    EXPECT_EQ(p.link2, 0);
    EXPECT_EQ(p.link3, -1);
    EXPECT_EQ(p.scratch1, 0.0);
    EXPECT_EQ(p.scratch2, 0.0);
}

// Both forms store their arguments and reset every other field, whatever the point held.
TEST(LPicPointTest, InitStoresItsFieldsAndResetsTheRest) {
    // Built from a default point, so the fields that Init has no argument for are expected at
    // their defaults.
    LPicPoint expected;
    expected.x = 0.25;
    expected.y = -0.5;
    expected.z = 2;
    expected.color = Rgb(10, 20, 30, 40);
    expected.blank = true;
    expected.repeat = 3;
    expected.secondFlag = true;

    LPicPoint withColour = DirtyPoint();
    withColour.Init(0.25, -0.5, 2, Rgb(10, 20, 30, 40), true, 3, true);
    EXPECT_TRUE(SamePoint(withColour, expected));

    LPicPoint withComponents = DirtyPoint();
    withComponents.Init(0.25, -0.5, 2, 10, 20, 30, 40, true, 3, true);
    EXPECT_TRUE(SamePoint(withComponents, expected));

    // Components outside 0..255 are clamped; the palette index is kept as given.
    withComponents.Init(0, 0, 0, -5, 300, 128, -1, false, 0, false);
    EXPECT_EQ(withComponents.color.r, 0);
    EXPECT_EQ(withComponents.color.g, 255);
    EXPECT_EQ(withComponents.color.b, 128);
    EXPECT_EQ(withComponents.color.paletteIndex, -1);
}

TEST(LPicPointTest, RepeatLimitsLiveInBitsFourToEleven) {
    struct Case {
        int32_t minimum, maximum;
        uint32_t flags;
    };
    // The minimum is shifted by 4 and the maximum by 8, so 2 and 9 give 0x20 + 0x900, plus the
    // camera bit 1, which is 0x921. Each limit is clamped to 0..15 by itself: -3 and 40 become 0
    // and 15. A minimum above the maximum is stored as given, without swapping.
    static const Case cases[] = {
        {0, 15, 0xF01},
        {2, 9, 0x921},
        {15, 0, 0x0F1},
        {-3, 40, 0xF01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        LPicPoint p;
        // Both limits start with their bits set, so a setter that only ORs the new values in would
        // fail, and the camera bit must come through unchanged.
        p.flags = LPicPoint::kFlagCameraPoint | 0xFF0;
        p.SetRepeatLimits(c.minimum, c.maximum);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.MinRepeat(), static_cast<int32_t>((c.flags >> 4) & 15));
        EXPECT_EQ(p.MaxRepeat(), static_cast<int32_t>((c.flags >> 8) & 15));
        EXPECT_TRUE(p.HasCameraPoint());
    }
}

TEST(LPicTest, NewPictureIsEmpty) {
    LPic pic;
    EXPECT_EQ(pic.GetCount(), 0);
    EXPECT_EQ(pic.GetPoints(), nullptr);
    EXPECT_EQ(pic.GetGrowStep(), 4096);
    EXPECT_TRUE(HasHeader(pic, 0, -1, -1, false, -1.0));
    for (const LPicBoundsMode mode : {LPicBoundsMode::AllPoints, LPicBoundsMode::LitPoints}) {
        // Filled with ones, so the zeros expected below must have been written by GetBounds.
        double v[6] = {1, 1, 1, 1, 1, 1};
        pic.GetBounds(v[0], v[1], v[2], v[3], v[4], v[5], mode);
        EXPECT_EQ(std::vector<double>(v, v + 6), std::vector<double>(6, 0.0));
    }
}

// Strokes of pictures written as their blank flags, one character per point ('b' blank, '-'
// lit), each found from every one of its points.
TEST(LPicTest, StrokesEndAtBlankPointsAndAtTheLastPoint) {
    struct Case {
        const char* blanks;
        std::vector<std::pair<int32_t, int32_t>> strokes;
    };
    // A blank point belongs to the stroke it ends. In "-b--" point 1 closes off 0..1, and 2..3
    // ends only because the picture does. A blank point straight after another blank one is a
    // stroke by itself.
    static const Case cases[] = {
        {"-", {{0, 0}}},
        {"b", {{0, 0}}},
        {"bbb", {{0, 0}, {1, 1}, {2, 2}}},
        {"---", {{0, 2}}},
        {"-b-b", {{0, 1}, {2, 3}}},
        {"-b--", {{0, 1}, {2, 3}}},
        {"b--b-", {{0, 0}, {1, 3}, {4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blanks);
        LPic pic;
        for (int32_t i = 0; c.blanks[i] != '\0'; ++i) {
            ASSERT_TRUE(pic.Append(Pt(i, 0, 0, Rgb(255, 255, 255), c.blanks[i] == 'b')));
        }
        for (const auto& [first, last] : c.strokes) {
            for (int32_t i = first; i <= last; ++i) {
                // Without the reset the stroke cached for the first index would answer for the
                // others too, and the search would not be run from them.
                pic.ResetStrokeCache();
                pic.FindStroke(i);
                EXPECT_EQ(pic.GetStrokeFirst(), first) << "from point " << i;
                EXPECT_EQ(pic.GetStrokeLast(), last) << "from point " << i;
                // The length counts moves, not points, so a stroke of one point has length 0.
                EXPECT_EQ(pic.GetStrokeLength(), last - first);
                // No epsilon was set, so the threshold is still -1, which no squared distance can
                // stay within.
                EXPECT_FALSE(pic.IsStrokeClosed());
            }
        }
    }
}

// A square whose last point equals the first, blank at the end.
class ClosedStrokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(1, 1, 0), Pt(0, 1, 0),
                             Pt(0, 0, 0, Rgb(255, 255, 255), true)});
        m_pars.o_closed_contour_epsilon = 1e-3;
        // Stores the square of the epsilon, 1e-3 becoming 1e-6, so that closure can be decided on
        // squared distances.
        m_pic.SetClosedEpsilon(m_pars);
    }
    LPic m_pic;
    LCvtPars m_pars;
};

TEST_F(ClosedStrokeTest, FindStrokeCachesAClosedStroke) {
    EXPECT_DOUBLE_EQ(m_pic.GetClosedThreshold(), 1e-6);
    m_pic.FindStroke(2);
    EXPECT_TRUE(HasHeader(m_pic, 0, 0, 4, true, m_pic.GetClosedThreshold()));
}

TEST_F(ClosedStrokeTest, WrapIndexWrapsAroundAClosedStroke) {
    m_pic.FindStroke(2);
    struct Case {
        int32_t i, wrapped;
    };
    // The period is last - first = 4, since point 4 repeats point 0 and therefore wraps to it.
    // Negative indices count back from the end: -9 is 3 above -12, hence 3. The lowest 32-bit
    // integer is a multiple of 4 and gives 0; it is written as a difference because 2147483648
    // does not fit an int.
    static const Case cases[] = {{0, 0},  {3, 3},  {4, 0},  {5, 1},  {8, 0},
                                 {-1, 3}, {-4, 0}, {-9, 3}, {11, 3}, {-2147483647 - 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_pic.WrapIndex(c.i), c.wrapped) << "index " << c.i;
    }
}

TEST_F(ClosedStrokeTest, AfterAResetTheStrokeIsOpen) {
    m_pic.FindStroke(2);
    m_pic.ResetStrokeCache();
    m_pic.FindStroke(2);
    // ResetStrokeCache also puts the threshold back to -1, so the same five points now form an
    // open stroke. In an open stroke WrapIndex returns indices inside it unchanged and -1 for
    // those outside.
    EXPECT_TRUE(HasHeader(m_pic, 0, 0, 4, false, -1.0));
    EXPECT_EQ(m_pic.WrapIndex(5), -1);
    EXPECT_EQ(m_pic.WrapIndex(-1), -1);
    EXPECT_EQ(m_pic.WrapIndex(4), 4);
}

// The ends must lie within the threshold: 0 closes only coinciding ends, and a stroke of one
// point is never closed.
TEST_F(ClosedStrokeTest, ThresholdDecidesClosure) {
    struct Case {
        double epsilon;
        double lastX;
        bool closed;
    };
    // The comparison includes the threshold itself, so epsilon 0 still closes ends at distance 0.
    // With 1e-3 the limit is 1e-6: 0.9e-3 squared is 8.1e-7 and closes, 1.1e-3 squared is 1.21e-6
    // and does not.
    static const Case cases[] = {
        {0.0, 0.0, true},
        {0.0, 1e-9, false},
        {1e-3, 0.9e-3, true},
        {1e-3, 1.1e-3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.epsilon) + " " + std::to_string(c.lastX));
        m_pic[4].x = c.lastX;
        m_pars.o_closed_contour_epsilon = c.epsilon;
        // Must follow the edit of the last point: it drops the stroke cached in the previous
        // round, so FindStroke measures the new ends.
        m_pic.SetClosedEpsilon(m_pars);
        m_pic.FindStroke(0);
        EXPECT_EQ(m_pic.IsStrokeClosed(), c.closed);
    }
    // Its first and last point are the same one, at distance 0, yet the stroke stays open under a
    // threshold of 1e-6.
    LPic single = MakePicture({Pt(0, 0, 0)});
    single.SetClosedEpsilon(m_pars);
    single.FindStroke(0);
    EXPECT_TRUE(HasHeader(single, 0, 0, 0, false, m_pic.GetClosedThreshold()));
    EXPECT_EQ(single.WrapIndex(0), 0);
    EXPECT_EQ(single.WrapIndex(1), -1);
}

// The cache answers for any index inside it, even after the points changed; a pass resets it
// after editing.
TEST_F(ClosedStrokeTest, CacheAnswersUntilReset) {
    m_pic.FindStroke(0);
    // From here the points really form the strokes 0..1 and 2..4, but the cached 0..4 still covers
    // index 3 and is returned unsearched.
    m_pic[1].blank = true;
    m_pic.FindStroke(3);
    EXPECT_EQ(m_pic.GetStrokeFirst(), 0);
    EXPECT_EQ(m_pic.GetStrokeLast(), 4);
    m_pic.SetClosedEpsilon(m_pars);
    m_pic.FindStroke(3);
    EXPECT_EQ(m_pic.GetStrokeFirst(), 2);
    EXPECT_EQ(m_pic.GetStrokeLast(), 4);
    // Points 2 and 4 lie at (1, 1) and (0, 0), a squared distance of 2, far above the threshold.
    EXPECT_FALSE(m_pic.IsStrokeClosed());
    // An index outside the picture caches nothing and keeps the threshold.
    m_pic.FindStroke(5);
    EXPECT_TRUE(HasHeader(m_pic, 0, -1, -1, false, m_pic.GetClosedThreshold()));
    m_pic.FindStroke(-1);
    EXPECT_EQ(m_pic.GetStrokeFirst(), -1);
}

TEST(LPicTest, BoundsOfAllPointsAndOfLitPoints) {
    struct Case {
        const char* name;
        LPic pic;
        double all[6];
        double lit[6];
    };
    const LZdvXColor w = Rgb(255, 255, 255);
    // The six values are minimum and maximum of x, then y, then z. The lit bounds take the two
    // ends of each move that leaves a lit point, so a blank point counts when the point before it
    // is lit: in the third case only the move from point 1 to point 2 is lit, giving 0..1. Without
    // a lit move the six values are 0.
    const Case cases[] = {
        {"one point", MakePicture({Pt(1, 2, 3)}), {1, 1, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0}},
        {"one lit move",
         MakePicture({Pt(1, 5, -1), Pt(-2, 3, 4, w, true)}),
         {-2, 1, 3, 5, -1, 4},
         {-2, 1, 3, 5, -1, 4}},
        {"isolated blank points take no part in the lit bounds",
         MakePicture(
             {Pt(9, 9, 9, w, true), Pt(0, 0, 0), Pt(1, 1, 1, w, true), Pt(-9, -9, -9, w, true)}),
         {-9, 9, -9, 9, -9, 9},
         {0, 1, 0, 1, 0, 1}},
        {"a lit last point has no move",
         MakePicture({Pt(0, 0, 0, w, true), Pt(5, 5, 5)}),
         {0, 5, 0, 5, 0, 5},
         {0, 0, 0, 0, 0, 0}},
        {"every point blank",
         MakePicture({Pt(1, 1, 1, w, true), Pt(2, 2, 2, w, true)}),
         {1, 2, 1, 2, 1, 2},
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double v[6];
        c.pic.GetBounds(v[0], v[1], v[2], v[3], v[4], v[5], LPicBoundsMode::AllPoints);
        EXPECT_EQ(std::vector<double>(v, v + 6), std::vector<double>(c.all, c.all + 6));
        c.pic.GetBounds(v[0], v[1], v[2], v[3], v[4], v[5], LPicBoundsMode::LitPoints);
        EXPECT_EQ(std::vector<double>(v, v + 6), std::vector<double>(c.lit, c.lit + 6));
    }
}

// A picture with a header unlike a new one's: estimate 77, a cached closed stroke.
LPic PictureWithHeader() {
    LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(0, 0, 0, Rgb(0, 0, 255), true)});
    LCvtPars pars;
    // Stored squared, so the header shows a threshold of 0.25.
    pars.o_closed_contour_epsilon = 0.5;
    pic.SetClosedEpsilon(pars);
    pic.FindStroke(1);
    pic.SetPointEstimate(77);
    return pic;
}

TEST(LPicTest, AssignmentCopiesPointsAndHeaderAndKeepsTheGrowStep) {
    const LPic source = PictureWithHeader();
    ASSERT_TRUE(HasHeader(source, 77, 0, 2, true, 0.25));

    // Has more points than the source, so the assignment must also shrink the count from 4 to 3.
    LPic target = MakePicture({Pt(5, 5, 5), Pt(6, 6, 6), Pt(7, 7, 7), Pt(8, 8, 8)});
    target.SetGrowStep(16);
    target = source;
    EXPECT_TRUE(SamePoints(target, source));
    EXPECT_TRUE(HasHeader(target, 77, 0, 2, true, 0.25));
    EXPECT_EQ(target.GetGrowStep(), 16);

    const LPic copy(source);
    EXPECT_TRUE(SamePoints(copy, source));
    EXPECT_TRUE(HasHeader(copy, 77, 0, 2, true, 0.25));
    // The grow step is no part of what is copied: a new picture starts with 4096 unless the
    // constructor is given another.
    EXPECT_EQ(copy.GetGrowStep(), 4096);
    const LPic stepped(source, 8);
    EXPECT_TRUE(SamePoints(stepped, source));
    EXPECT_EQ(stepped.GetGrowStep(), 8);

    LPic self = source;
    const LPic& alias = self;
    // Source and target are the same object, so the points must not be released or cleared before
    // they are read.
    self = alias;
    EXPECT_TRUE(SamePoints(self, source));
    EXPECT_TRUE(HasHeader(self, 77, 0, 2, true, 0.25));

    LPic header;
    // Takes over the estimate, stroke and threshold without the points, so the header may describe
    // a stroke that the picture itself does not hold.
    header.CopyHeader(source);
    EXPECT_EQ(header.GetCount(), 0);
    EXPECT_TRUE(HasHeader(header, 77, 0, 2, true, 0.25));
}

TEST(LPicTest, MovingHandsOverPointsAndHeader) {
    LPic source = PictureWithHeader();
    // Copied before the move, because the source is empty afterwards.
    const LPic expected = source;
    LPic target;
    target.SetGrowStep(32);
    target = std::move(source);
    EXPECT_TRUE(SamePoints(target, expected));
    EXPECT_TRUE(HasHeader(target, 77, 0, 2, true, 0.25));
    EXPECT_EQ(target.GetGrowStep(), 32);
    EXPECT_EQ(source.GetCount(), 0); // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(source.GetPoints(), nullptr);
    // The source is back in the state of a new picture, so it can be filled again.
    EXPECT_TRUE(HasHeader(source, 0, -1, -1, false, -1.0));
    EXPECT_TRUE(source.Append(Pt(1, 1, 1)));

    LPic constructed(std::move(target));
    EXPECT_TRUE(SamePoints(constructed, expected));
    EXPECT_EQ(constructed.GetGrowStep(), 4096);
    EXPECT_EQ(target.GetCount(), 0); // NOLINT(bugprone-use-after-move)
}

TEST(LPicTest, SetSizeDiscardsPointsAndHeader) {
    LPic pic = PictureWithHeader();
    // The second argument becomes the grow step. The old points and header are dropped even though
    // the new size is larger.
    ASSERT_TRUE(pic.SetSize(5, 100));
    EXPECT_EQ(pic.GetCount(), 5);
    EXPECT_NE(pic.GetPoints(), nullptr);
    EXPECT_EQ(pic.GetGrowStep(), 100);
    EXPECT_TRUE(HasHeader(pic, 0, -1, -1, false, -1.0));
    ASSERT_TRUE(pic.SetSize(0, 4096));
    EXPECT_EQ(pic.GetCount(), 0);
    EXPECT_EQ(pic.GetPoints(), nullptr);
    EXPECT_FALSE(pic.SetSize(-1, 4096));
    EXPECT_EQ(pic.GetCount(), 0);
}

// Appending a picture's own points is safe even when the storage moves under them.
TEST(LPicTest, AppendingOwnPointsWhileGrowing) {
    LPic pic;
    ASSERT_TRUE(pic.SetSize(1, 0));
    pic[0] = Pt(1, 2, 3);
    // The argument refers into the very block that has to be replaced, so its value must be kept
    // until it is stored in the new one.
    ASSERT_TRUE(pic.Append(pic[0]));
    // Each round doubles the picture: 2 points become 2 * 4096 = 8192 after twelve rounds.
    for (int32_t round = 0; round < 12; ++round) {
        ASSERT_TRUE(pic.AppendPoints(pic.GetPoints(), pic.GetCount()));
    }
    ASSERT_EQ(pic.GetCount(), 2 << 12);
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        ASSERT_TRUE(SamePoint(pic[i], Pt(1, 2, 3))) << "point " << i;
    }
    EXPECT_TRUE(pic.AppendPoints(pic.GetPoints(), 0));
    // A count of zero or less succeeds and does nothing, so the null pointer is not read.
    EXPECT_TRUE(pic.AppendPoints(nullptr, -3));
    EXPECT_EQ(pic.GetCount(), 2 << 12);
}

// Appending point by point grows the storage by a share of its size: 100000 points take a
// handful of blocks (a fixed step of 2048 points would need about 50).
TEST(LPicTest, AppendingPointByPointGrowsGeometrically) {
    LPic pic;
    {
        // Twenty allocations are allowed for the whole loop; one more would make Append return
        // false.
        ScopedAllocationLimit limit(20);
        LPicPoint p;
        for (int32_t i = 0; i < 100000; ++i) {
            p.x = i;
            ASSERT_TRUE(pic.Append(p)) << "point " << i;
        }
    }
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        ASSERT_EQ(pic[i].x, i);
    }
    // Removing point by point never fails, even when no smaller block can be had.
    ScopedAllocationLimit none(0);
    for (int32_t n = pic.GetCount(); n > 1; --n) {
        // Both ends of the range are included, so equal indices remove one point.
        pic.RemoveRange(n - 1, n - 1);
        ASSERT_EQ(pic.GetCount(), n - 1);
    }
    EXPECT_EQ(pic[0].x, 0.0);
    pic.RemoveRange(0, 0);
    EXPECT_EQ(pic.GetCount(), 0);
    // Removing the last point gives up the storage as well, as in a new picture.
    EXPECT_EQ(pic.GetPoints(), nullptr);
}

// Room made once: appending up to it keeps the points where they are and allocates nothing; an
// empty picture holds no storage and makes none; without memory the picture stays as it was.
TEST(LPicTest, ReserveMakesRoom) {
    LPic pic = MakePicture({Pt(1, 1, 1), Pt(2, 2, 2, Rgb(0, 255, 0), true)});
    pic.SetPointEstimate(7);
    // The argument is the total number of points, not an addition: the two present and 9998 more
    // fit.
    ASSERT_TRUE(pic.Reserve(10000));
    EXPECT_EQ(pic.GetCount(), 2);
    EXPECT_EQ(pic.GetPointEstimate(), 7);
    const LPicPoint* first = pic.GetPoints();
    {
        ScopedAllocationLimit none(0);
        for (int32_t i = 2; i < 10000; ++i) {
            ASSERT_TRUE(pic.Append(Pt(i, 0, 0))) << i;
        }
    }
    EXPECT_EQ(pic.GetPoints(), first);
    EXPECT_EQ(pic[1].y, 2.0);
    EXPECT_EQ(pic[9999].x, 9999.0);

    LPic empty;
    EXPECT_TRUE(empty.Reserve(100));
    EXPECT_EQ(empty.GetPoints(), nullptr);

    LPic small = MakePicture({Pt(1, 1, 1)});
    ScopedAllocationLimit none(0);
    EXPECT_FALSE(small.Reserve(100000));
    ASSERT_EQ(small.GetCount(), 1);
    EXPECT_EQ(small[0].x, 1.0);
}

TEST(LPicTest, MemoryShortageLeavesThePictureAsItWas) {
    const LPic source = PictureWithHeader();
    // Grow step 0: the block holds exactly the two points, so any growth needs a new one.
    LPic pic;
    ASSERT_TRUE(pic.SetSize(2, 0));
    pic[0] = Pt(1, 1, 1);
    pic[1] = Pt(2, 2, 2, Rgb(0, 255, 0), true);
    pic.SetPointEstimate(5);
    const LPic before = pic;

    ScopedAllocationLimit limit(0);
    EXPECT_FALSE(pic.Append(Pt(3, 3, 3)));
    EXPECT_FALSE(pic.AppendPoints(source.GetPoints(), source.GetCount()));
    EXPECT_FALSE(pic.AppendPointsReversed(source.GetPoints(), source.GetCount()));
    EXPECT_FALSE(pic.Assign(source));
    // The operator returns no success, so a failed assignment shows only in the picture keeping
    // its old points and header; Assign reports it as false.
    pic = source;
    EXPECT_TRUE(SamePoints(pic, before));
    EXPECT_TRUE(HasHeader(pic, 5, -1, -1, false, -1.0));

    // Unlike the calls above, SetSize gives up the old points before it has the new block, so
    // failure leaves an empty picture.
    EXPECT_FALSE(pic.SetSize(10, 4096));
    EXPECT_EQ(pic.GetCount(), 0);
}

TEST(LPicTest, MovePointsHandlesOverlapBothWays) {
    LPic pic = MakePicture({Pt(0, 0, 0), Pt(1, 0, 0), Pt(2, 0, 0), Pt(3, 0, 0), Pt(4, 0, 0)});
    MovePoints(pic.GetPoints() + 1, 3, pic.GetPoints());
    EXPECT_TRUE(SamePoints(
        pic, MakePicture({Pt(1, 0, 0), Pt(2, 0, 0), Pt(3, 0, 0), Pt(3, 0, 0), Pt(4, 0, 0)})));
    // Copying upwards in order would overwrite point 2 before it is read and end with x = 1 in
    // point 4 instead of 3. The shift down above needs the opposite order, so the direction must
    // follow the overlap.
    MovePoints(pic.GetPoints(), 3, pic.GetPoints() + 2);
    EXPECT_TRUE(SamePoints(
        pic, MakePicture({Pt(1, 0, 0), Pt(2, 0, 0), Pt(1, 0, 0), Pt(2, 0, 0), Pt(3, 0, 0)})));
    MovePoints(pic.GetPoints(), -1, pic.GetPoints() + 1);
    EXPECT_EQ(pic[1].x, 2.0);
}

// Pictures travel in shared blocks; the last holder destroys the picture and its points.
TEST(LPicTest, SharedPictureLivesWhileHeld) {
    XRef<LPic> held;
    ASSERT_NE(held.New(), nullptr);
    ASSERT_TRUE(held->Append(Pt(1, 2, 3)));
    XRef<LPic> second = held;
    // Only this holder lets go; the block stays alive through the second one, whose count drops to
    // 1.
    held.Reset();
    EXPECT_EQ(second->GetCount(), 1);
    EXPECT_EQ(second.GetRefCount(), 1);
    second.Reset();

    ScopedAllocationLimit limit(0);
    EXPECT_EQ(held.New(), nullptr);
    EXPECT_TRUE(held.IsNull());
}

} // namespace
