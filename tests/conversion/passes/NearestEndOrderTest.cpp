// The greedy nearest-end order: hand-made cases (directions, ties, blocks, what it refuses) and
// random strokes against a plain scan of every stroke left.

#include "conversion/passes/NearestEndOrder.h"

#include "conversion/picture/Geometry.h"
#include "tests/conversion/passes/OrderStrokes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Order = std::vector<std::pair<int32_t, bool>>;

Order Ordered(const XArray<LOrderStroke>& strokes) {
    XArray<LOrderStop> order;
    EXPECT_TRUE(NearestEndOrder(strokes, order));
    Order result;
    for (const LOrderStop& stop : order) {
        result.emplace_back(stop.stroke, stop.reversed);
    }
    return result;
}

// The order as a scan of every stroke left finds it, the ties broken as the order promises
// (block numbers are unique to their runs here).
Order Reference(const XArray<LOrderStroke>& strokes) {
    const int32_t n = strokes.GetCount();
    std::vector<bool> used(static_cast<std::size_t>(n), false);
    Order order;
    LVector3Dt<double> at;
    int32_t block = -1;
    for (int32_t k = 0; k < n; ++k) {
        int32_t bestStroke = -1;
        bool bestTail = false;
        double best = 0.0;
        bool blockDone = true;
        for (int32_t s = 0; s < n; ++s) {
            blockDone =
                blockDone && (used[static_cast<std::size_t>(s)] || strokes[s].block != block);
        }
        for (int32_t s = 0; s < n; ++s) {
            if (used[static_cast<std::size_t>(s)] || (!blockDone && strokes[s].block != block)) {
                continue;
            }
            for (const bool tail : {false, true}) {
                const double d = k == 0 ? (s == 0 && !tail ? 0.0 : 1.0)
                                        : DistanceSq(at, tail ? strokes[s].tail : strokes[s].head);
                if (bestStroke < 0 || d < best) {
                    bestStroke = s;
                    bestTail = tail;
                    best = d;
                }
            }
        }
        used[static_cast<std::size_t>(bestStroke)] = true;
        block = strokes[bestStroke].block;
        order.emplace_back(bestStroke, bestTail);
        at = bestTail ? strokes[bestStroke].head : strokes[bestStroke].tail;
    }
    return order;
}

TEST(NearestEndOrderTest, HandMadeCases) {
    const struct {
        const char* name;
        std::vector<LOrderStroke> strokes;
        Order order;
    } rows[] = {
        {"empty", {}, {}},
        {"one stroke, entered at its head", {OrderStroke(5, 5, 6, 6)}, {{0, false}}},
        {"the nearer end decides the direction",
         {OrderStroke(0, 0, 1, 0), OrderStroke(3, 0, 2, 0), OrderStroke(1.5, 0, 1.2, 0)},
         {{0, false}, {2, true}, {1, true}}},
        // From (1, 0) strokes 1 and 2 lie equally far: the lower one first.
        {"equal distances: the lower stroke",
         {OrderStroke(0, 0, 1, 0), OrderStroke(1, 1, 1, 2), OrderStroke(1, -1, 1, -2)},
         {{0, false}, {1, false}, {2, false}}},
        // A closed stroke's two ends lie on one point: its head.
        {"equal ends: the head",
         {OrderStroke(0, 0, 1, 0), OrderStroke(1.5, 0, 1.5, 0)},
         {{0, false}, {1, false}}},
        // Stroke 2 lies nearer to stroke 0, but belongs to another block, which is visited
        // after stroke 0's, from its stroke nearest to where that block was left.
        {"a block is done before the next",
         {OrderStroke(0, 0, 1, 0, 0), OrderStroke(5, 0, 6, 0, 0), OrderStroke(1.1, 0, 1.2, 0, 1),
          OrderStroke(7, 0, 6.5, 0, 1)},
         {{0, false}, {1, false}, {3, true}, {2, true}}},
        {"the next block is the nearest",
         {OrderStroke(0, 0, 1, 0, 0), OrderStroke(9, 0, 10, 0, 1), OrderStroke(2, 0, 3, 0, 2)},
         {{0, false}, {2, false}, {1, false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Ordered(OrderStrokes(row.strokes)), row.order);
    }
}

// An order of strokes with a coordinate that is not finite cannot be told: refused, the order
// given untouched.
TEST(NearestEndOrderTest, RefusesPointsWithoutAPlace) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const XArray<LOrderStroke> strokes =
            OrderStrokes({OrderStroke(0, 0, 1, 0), OrderStroke(bad, 0, 2, 0)});
        XArray<LOrderStop> order;
        ASSERT_TRUE(order.Append(LOrderStop{7, true}));
        EXPECT_FALSE(NearestEndOrder(strokes, order));
        ASSERT_EQ(order.GetCount(), 1);
        EXPECT_EQ(order[0].stroke, 7);
    }
}

// Random strokes, some sharing end points, some far off, in blocks or not: the grid's rings give
// the order a scan of every stroke gives.
TEST(NearestEndOrderTest, SameAsAScanOfEveryStroke) {
    for (const int32_t n : {2, 3, 17, 400, 3000}) {
        for (const int32_t blocks : {1, 5}) {
            SCOPED_TRACE(testing::Message() << n << " strokes, " << blocks << " blocks");
            std::mt19937 random(static_cast<uint32_t>(n * 10 + blocks));
            std::uniform_real_distribution<double> place(-1.0, 1.0);
            std::uniform_int_distribution<int32_t> percent(0, 99);
            std::vector<LOrderStroke> list;
            for (int32_t s = 0; s < n; ++s) {
                LOrderStroke stroke = OrderStroke(place(random), place(random), place(random),
                                                  place(random), s * blocks / n);
                stroke.head.z = 0.1 * place(random);
                if (s > 0 && percent(random) < 20) {
                    // Starts where an earlier stroke ends: ties of distance 0.
                    stroke.head = list[static_cast<std::size_t>(s / 2)].tail;
                }
                if (percent(random) < 2) {
                    stroke.tail.x = 50.0 * place(random);
                }
                list.push_back(stroke);
            }
            const XArray<LOrderStroke> strokes = OrderStrokes(list);
            EXPECT_EQ(Ordered(strokes), Reference(strokes));
        }
    }
}

} // namespace
