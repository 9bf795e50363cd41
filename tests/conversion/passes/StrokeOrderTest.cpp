// The stroke order passes: closed contours starting at their best point, strokes sorted by
// group, the nearest stroke first, and the greedy order by distance to a reference point.

#include "conversion/passes/StrokeOrder.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// The picture's points as (x, y); a stroke is told apart by its coordinates.
std::vector<XY> At(std::initializer_list<XY> points) {
    return std::vector<XY>(points);
}

std::vector<bool> Blanks(const LPic& pic) {
    std::vector<bool> blanks;
    for (const LPicPoint& p : pic) {
        blanks.push_back(p.blank);
    }
    return blanks;
}

// A picture of strokes, each given by its corners and the group of its points.
struct GroupedStroke {
    std::initializer_list<XY> corners;
    int32_t group;
};

LPic GroupedPicture(std::initializer_list<GroupedStroke> strokes) {
    LPic pic;
    for (const GroupedStroke& s : strokes) {
        const int32_t first = pic.GetCount();
        AddStroke(pic, s.corners);
        for (int32_t i = first; i < pic.GetCount(); ++i) {
            pic[i].group = s.group;
        }
    }
    return pic;
}

TEST(ReshuffleClosedContoursTest, StartAtTheBestPoint) {
    LCvtCtx ctx;
    ctx.o_reshuffle_cc_swrepeat = 3;
    ctx.o_reshuffle_cc_ref_x = -2;
    ctx.o_reshuffle_cc_ref_y = 10;
    ctx.o_reshuffle_cc_ref_z = -2;
    struct Case {
        const char* name;
        Ints repeats;
        std::vector<XY> expected;
        Ints expectedRepeats;
    };
    // The square (0, 0), (1, 0), (1, 1), (0, 1); the reference point lies up and to the left.
    const Case cases[] = {
        // The two corners with 5 repeats: the one nearer to the reference point.
        {"most repeats",
         {0, 5, 5, 2, 0},
         At({{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}}),
         {5, 2, 0, 5, 5}},
        {"none reaches the minimum: the nearest",
         {0, 2, 2, 1, 0},
         At({{0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}),
         {1, 0, 2, 2, 1}},
        {"already at its start",
         {4, 0, 0, 0, 4},
         At({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}),
         {4, 0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LPic pic = StrokePicture({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
        for (int32_t i = 0; i < pic.GetCount(); ++i) {
            pic[i].repeat = c.repeats[i];
        }
        const bool moves = c.expected.front() != XY{0, 0};
        EXPECT_EQ(ReshuffleClosedContours(pic, ctx), moves ? 1 : 0);
        EXPECT_EQ(Positions(pic), c.expected);
        EXPECT_EQ(Repeats(pic), c.expectedRepeats);
        EXPECT_EQ(Blanks(pic), (std::vector<bool>{false, false, false, false, true}));
    }
}

TEST(ReshuffleClosedContoursTest, OnlyClosedStrokesOfMoreThanTwoMoves) {
    LCvtCtx ctx;
    LPic pic;
    AddStroke(pic, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    AddStroke(pic, {{0, 0}, {0, 1}}, true);
    AddStroke(pic, {{3, 3}, {-1, 2}, {2, 2}}, true);
    const LPic before(pic);
    // Only the triangle moves, to its point nearest (-2, 10, -2).
    EXPECT_EQ(ReshuffleClosedContours(pic, ctx), 1);
    const std::vector<XY> expected = {{0, 0}, {1, 0},  {1, 1}, {0, 1}, {0, 0}, {0, 1},
                                      {0, 0}, {-1, 2}, {2, 2}, {3, 3}, {-1, 2}};
    EXPECT_EQ(Positions(pic), expected);
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(SamePoint(pic[i], before[i])) << i;
    }
}

TEST(ListStrokesByGroupTest, GroupsBecomeBlocks) {
    LCvtCtx ctx;
    LPic pic = GroupedPicture({{{{0, 0}, {0, 1}}, 2},
                               {{{1, 0}, {1, 1}}, 1},
                               {{{2, 0}, {2, 1}}, 2},
                               {{{3, 0}, {3, 1}}, 1}});
    // The last stroke ends the picture without the blank flag.
    pic[7].blank = false;
    EXPECT_EQ(ListStrokesByGroup(pic, ctx), 2);
    EXPECT_EQ(Positions(pic), At({{1, 0}, {1, 1}, {3, 0}, {3, 1}, {0, 0}, {0, 1}, {2, 0}, {2, 1}}));
    EXPECT_EQ(Blanks(pic), (std::vector<bool>{false, true, false, true, false, true, false, true}))
        << "the stroke moved from the end ends with the blank flag";

    LPic empty;
    EXPECT_EQ(ListStrokesByGroup(empty, ctx), 0);

    LPic kept = GroupedPicture({{{{0, 0}, {0, 1}}, 2}, {{{1, 0}, {1, 1}}, 1}});
    const LPic before(kept);
    for (int32_t allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        ScopedAllocationLimit limit(allowed);
        EXPECT_EQ(ListStrokesByGroup(kept, ctx), -1);
    }
    EXPECT_TRUE(SamePoints(kept, before));
}

TEST(ReshufflePictureTest, NearestStrokeFirst) {
    LCvtCtx ctx;
    ctx.o_reshuffle_pic_ref_x = 0;
    ctx.o_reshuffle_pic_ref_y = 0;
    ctx.o_reshuffle_pic_ref_z = 0;
    // Already first: nothing moves.
    LPic first;
    AddStroke(first, {{0.1, 0}, {1, 0}});
    AddStroke(first, {{0.5, 0}, {1, 1}});
    const LPic firstBefore(first);
    EXPECT_EQ(ReshufflePicture(first, ctx), 0);
    EXPECT_TRUE(SamePoints(first, firstBefore));

    // The second and third strokes start equally near: the first of them comes first. The last
    // point, lit at the end of the picture, now lies before another point and ends its stroke.
    LPic pic;
    AddStroke(pic, {{3, 0}, {4, 0}});
    AddStroke(pic, {{0, 1}, {4, 4}});
    AddStroke(pic, {{1, 0}, {2, 2}, {2, 3}});
    pic[6].blank = false;
    EXPECT_EQ(ReshufflePicture(pic, ctx), 2);
    EXPECT_EQ(Positions(pic), At({{0, 1}, {4, 4}, {1, 0}, {2, 2}, {2, 3}, {3, 0}, {4, 0}}));
    EXPECT_EQ(Blanks(pic), (std::vector<bool>{false, true, false, false, true, false, true}));

    LPic empty;
    EXPECT_EQ(ReshufflePicture(empty, ctx), 0);
}

TEST(SortToReferenceTest, NearestStrokesFirst) {
    LCvtCtx ctx;
    ctx.o_sort_to_ref_x = 0;
    ctx.o_sort_to_ref_y = 0;
    ctx.o_sort_to_ref_z = 0;
    // Nearest points: 5 (group 1), 2.5 in the middle of its stroke (group 2), 2 (group 2) and
    // 1 (group 1).
    const auto make = [] {
        return GroupedPicture({{{{5, 0}, {6, 0}}, 1},
                               {{{0, 9}, {0, 2.5}, {0, 8}}, 2},
                               {{{2, 0}, {3, 0}}, 2},
                               {{{0, 7}, {0, 1}}, 1}});
    };
    struct Case {
        const char* name;
        bool checkGroup;
        std::vector<XY> expected;
    };
    const Case cases[] = {
        {"by distance", false,
         At({{0, 7}, {0, 1}, {2, 0}, {3, 0}, {0, 9}, {0, 2.5}, {0, 8}, {5, 0}, {6, 0}})},
        // The nearest stroke's group first: its other stroke comes next although two strokes
        // of group 2 lie nearer.
        {"group by group", true,
         At({{0, 7}, {0, 1}, {5, 0}, {6, 0}, {2, 0}, {3, 0}, {0, 9}, {0, 2.5}, {0, 8}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.o_check_grp = c.checkGroup;
        ctx.o_sort_to_ref_check_grp = true;
        LPic pic = make();
        ASSERT_TRUE(SortToReference(pic, ctx));
        EXPECT_EQ(Positions(pic), c.expected);
        for (const LPicPoint& p : pic) {
            EXPECT_EQ(p.scratch1, DistanceSq(LVector3Dt<double>(0, 0, 0), p));
        }
    }

    LPic kept = make();
    const LPic before(kept);
    {
        ScopedAllocationLimit none(0);
        EXPECT_FALSE(SortToReference(kept, ctx));
    }
    EXPECT_EQ(Positions(kept), Positions(before));
}

// The order against a scan over every remaining point for every stroke placed: points on a small
// lattice (many equal distances), points with no place (a distance that is not a number, chosen
// when it comes first), and strokes whose points lie in different groups.
TEST(SortToReferenceTest, MatchesScanOfRemainingPoints) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> lattice(0, 4);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    LCvtCtx ctx;
    ctx.o_sort_to_ref_x = 1;
    ctx.o_sort_to_ref_y = 2;
    ctx.o_sort_to_ref_z = 0;
    ctx.o_sort_to_ref_check_grp = true;
    for (int32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ctx.o_check_grp = round % 2 == 0;
        LPic pic;
        const int32_t strokes = 1 + round % 25;
        for (int32_t k = 0; k < strokes; ++k) {
            const int32_t points = 1 + lattice(random);
            for (int32_t j = 0; j < points; ++j) {
                LPicPoint p =
                    Pt(lattice(random), lattice(random), 0, Rgb(255, 255, 255), j + 1 == points);
                if (percent(random) < 5) {
                    p.x = std::numeric_limits<double>::quiet_NaN();
                }
                p.group = percent(random) < 70 ? k % 3 : lattice(random);
                p.link2 = pic.GetCount();
                ASSERT_TRUE(pic.Append(p));
            }
        }
        // The scan: the stroke of the first point of the smallest distance among the remaining
        // points (of the last stroke's group while it has some), a first point without a
        // distance winning.
        const LVector3Dt<double> ref(1, 2, 0);
        std::vector<std::pair<int32_t, int32_t>> ranges;
        for (int32_t i = 0; i < pic.GetCount(); ++i) {
            if (i == 0 || pic[i - 1].blank) {
                ranges.emplace_back(i, i);
            }
            ranges.back().second = i;
        }
        std::vector<bool> taken(ranges.size(), false);
        std::vector<int32_t> expected;
        const bool byGroup = ctx.o_check_grp;
        bool restricted = false;
        int32_t group = 0;
        for (std::size_t placed = 0; placed < ranges.size(); ++placed) {
            int32_t found = -1;
            for (int32_t pass = restricted ? 0 : 1; pass < 2 && found < 0; ++pass) {
                bool any = false;
                double best = 0.0;
                for (std::size_t k = 0; k < ranges.size(); ++k) {
                    for (int32_t i = ranges[k].first; !taken[k] && i <= ranges[k].second; ++i) {
                        const double d = DistanceSq(ref, pic[i]);
                        if ((pass == 0 && pic[i].group != group) || (any && !(d < best))) {
                            continue;
                        }
                        any = true;
                        best = d;
                        found = static_cast<int32_t>(k);
                    }
                }
            }
            ASSERT_GE(found, 0);
            taken[static_cast<std::size_t>(found)] = true;
            for (int32_t i = ranges[found].first; i <= ranges[found].second; ++i) {
                expected.push_back(i);
            }
            group = pic[ranges[found].first].group;
            restricted = byGroup;
        }
        ASSERT_TRUE(SortToReference(pic, ctx));
        std::vector<int32_t> order;
        for (const LPicPoint& p : pic) {
            order.push_back(p.link2);
        }
        EXPECT_EQ(order, expected);
    }
}

} // namespace
