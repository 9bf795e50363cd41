// 2-opt over the nearest ends: hand-made tours, and random ones checked against every reversal
// a plain search finds (all of them for tours small enough that every end is a neighbour).

#include "conversion/passes/NearEndTwoOpt.h"

#include "conversion/passes/NearestEndOrder.h"
#include "conversion/picture/Geometry.h"
#include "tests/conversion/passes/OrderStrokes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using TwoOptStops = std::vector<std::pair<int32_t, bool>>;

TwoOptStops Shortened(const XArray<LOrderStroke>& strokes, const TwoOptStops& from) {
    XArray<LOrderStop> order;
    for (const auto& [stroke, reversed] : from) {
        EXPECT_TRUE(order.Append(LOrderStop{stroke, reversed}));
    }
    EXPECT_TRUE(NearEndTwoOpt(strokes, order));
    TwoOptStops result;
    for (const LOrderStop& stop : order) {
        result.emplace_back(stop.stroke, stop.reversed);
    }
    return result;
}

// The closed tour's blank travel.
double TwoOptTravel(const XArray<LOrderStroke>& strokes, const TwoOptStops& tour) {
    double travel = 0.0;
    for (std::size_t k = 0; k < tour.size(); ++k) {
        const auto& [from, fromReversed] = tour[k == 0 ? tour.size() - 1 : k - 1];
        const auto& [to, toReversed] = tour[k];
        travel += Distance(fromReversed ? strokes[from].head : strokes[from].tail,
                           toReversed ? strokes[to].tail : strokes[to].head);
    }
    return travel;
}

// The tour with positions i .. j (i <= j) reversed, each stroke entered from its other end.
TwoOptStops WithRunReversed(TwoOptStops tour, std::size_t i, std::size_t j) {
    std::reverse(tour.begin() + static_cast<std::ptrdiff_t>(i),
                 tour.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    for (std::size_t k = i; k <= j; ++k) {
        tour[k].second = !tour[k].second;
    }
    return tour;
}

TEST(NearEndTwoOptTest, HandMadeTours) {
    const struct {
        const char* name;
        std::vector<LOrderStroke> strokes;
        TwoOptStops from;
        TwoOptStops to;
    } rows[] = {
        {"empty", {}, {}, {}},
        {"one stroke stays as it is", {OrderStroke(0, 0, 5, 0)}, {{0, true}}, {{0, true}}},
        // The jumps 0 -> 1 and 1 -> 0 both cross the square: stroke 1 turned round they do not.
        {"a stroke turned round",
         {OrderStroke(0, 0, 1, 0), OrderStroke(0, 1, 1, 1)},
         {{0, false}, {1, false}},
         {{0, false}, {1, true}}},
        // Four unit strokes round a square, the second pair visited crosswise: the run of
        // strokes 2 and 1 comes back turned round.
        {"a crossing undone",
         {OrderStroke(0, 0, 1, 0), OrderStroke(2, 0, 2, 1), OrderStroke(1, 2, 0, 2),
          OrderStroke(-1, 1, -1, 0)},
         {{0, false}, {2, true}, {1, true}, {3, false}},
         {{0, false}, {1, false}, {2, false}, {3, false}}},
        {"a tour without a shorter reversal stays",
         {OrderStroke(0, 0, 1, 0), OrderStroke(2, 0, 2, 1), OrderStroke(1, 2, 0, 2),
          OrderStroke(-1, 1, -1, 0)},
         {{0, false}, {1, false}, {2, false}, {3, false}},
         {{0, false}, {1, false}, {2, false}, {3, false}}},
        // Strokes along a line, in three blocks: inside the middle block stroke 1 turns round;
        // turning round the lone strokes 0 or 3 gains nothing.
        {"a stroke turned round inside its block",
         {OrderStroke(0, 0, 1, 0, 0), OrderStroke(3, 0, 2, 0, 1), OrderStroke(4, 0, 5, 0, 1),
          OrderStroke(6, 0, 7, 0, 2)},
         {{0, false}, {1, false}, {2, false}, {3, false}},
         {{0, false}, {1, true}, {2, false}, {3, false}}},
        // The middle block's run as a whole is shorter the other way round (the jumps into and
        // out of it join the strokes of the blocks around it).
        {"a whole block turned round",
         {OrderStroke(0, 0, 1, 0, 0), OrderStroke(5, 0, 4, 0, 1), OrderStroke(3, 0, 2, 0, 1),
          OrderStroke(6, 0, 7, 0, 2)},
         {{0, false}, {1, false}, {2, false}, {3, false}},
         {{0, false}, {2, true}, {1, true}, {3, false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const XArray<LOrderStroke> strokes = OrderStrokes(row.strokes);
        EXPECT_EQ(Shortened(strokes, row.from), row.to);
    }
}

// A tour with a coordinate that is not finite has no length to shorten: refused, the order
// untouched.
TEST(NearEndTwoOptTest, RefusesPointsWithoutAPlace) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const XArray<LOrderStroke> strokes = OrderStrokes(
            {OrderStroke(0, 0, 1, 0), OrderStroke(2, bad, 3, 0), OrderStroke(4, 0, 5, 0)});
        XArray<LOrderStop> order;
        for (const LOrderStop stop :
             {LOrderStop{2, true}, LOrderStop{0, false}, LOrderStop{1, false}}) {
            ASSERT_TRUE(order.Append(stop));
        }
        EXPECT_FALSE(NearEndTwoOpt(strokes, order));
        ASSERT_EQ(order.GetCount(), 3);
        EXPECT_EQ(order[0].stroke, 2);
        EXPECT_TRUE(order[0].reversed);
        EXPECT_EQ(order[1].stroke, 0);
    }
}

// Random strokes, in one block (a closed tour) and in several (paths between their neighbours),
// from the greedy order: the strokes are the same, every block keeps its positions, the tour is
// no longer, and no reversal inside a block that joins an end to one of its kNearEndNeighbours
// nearest ends of the block, or runs to a block's edge, shortens it; with at most 6 strokes,
// where those are every end, no reversal at all.
TEST(NearEndTwoOptTest, NoShorterReversalIsLeft) {
    for (const int32_t n : {2, 3, 5, 6, 40, 400}) {
        for (const int32_t blocks : {1, 4}) {
            for (uint32_t seed = 0; seed < (n <= 6 ? 20u : 2u); ++seed) {
                SCOPED_TRACE(testing::Message()
                             << n << " strokes, " << blocks << " blocks, seed " << seed);
                std::mt19937 random(seed * 1000u + static_cast<uint32_t>(n * 10 + blocks));
                std::uniform_real_distribution<double> place(-1.0, 1.0);
                std::vector<LOrderStroke> list;
                for (int32_t s = 0; s < n; ++s) {
                    LOrderStroke stroke = OrderStroke(place(random), place(random), place(random),
                                                      place(random), s * blocks / n);
                    stroke.tail.z = 0.1 * place(random);
                    list.push_back(stroke);
                }
                const XArray<LOrderStroke> strokes = OrderStrokes(list);
                XArray<LOrderStop> greedy;
                ASSERT_TRUE(NearestEndOrder(strokes, greedy));
                TwoOptStops from;
                for (const LOrderStop& stop : greedy) {
                    from.emplace_back(stop.stroke, stop.reversed);
                }
                const TwoOptStops tour = Shortened(strokes, from);
                ASSERT_EQ(tour.size(), from.size());
                for (std::size_t k = 0; k < tour.size(); ++k) {
                    ASSERT_EQ(strokes[tour[k].first].block, strokes[from[k].first].block) << k;
                }
                TwoOptStops sorted = tour;
                std::sort(sorted.begin(), sorted.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t k = 0; k < sorted.size(); ++k) {
                    ASSERT_EQ(sorted[k].first, static_cast<int32_t>(k));
                }
                const double travel = TwoOptTravel(strokes, tour);
                EXPECT_LE(travel, TwoOptTravel(strokes, from));

                // Every run i .. j inside a block (round the tour too, with one block), and
                // whether it joins an end to a near one.
                const std::size_t size = tour.size();
                const auto endAt = [&](std::size_t k, bool exit) {
                    return 2 * tour[k].first + ((exit != tour[k].second) ? 1 : 0);
                };
                const auto point = [&](int32_t end) {
                    return end % 2 != 0 ? strokes[end / 2].tail : strokes[end / 2].head;
                };
                // near[end * 2n + other]: other is one of end's nearest ends in its block.
                const std::size_t ends = static_cast<std::size_t>(2 * n);
                std::vector<bool> near(ends * ends, false);
                for (int32_t e = 0; e < 2 * n; ++e) {
                    std::vector<std::pair<double, int32_t>> others;
                    for (int32_t f = 0; f < 2 * n; ++f) {
                        if (f / 2 != e / 2 && strokes[f / 2].block == strokes[e / 2].block) {
                            others.emplace_back(DistanceSq(point(e), point(f)), f);
                        }
                    }
                    std::sort(others.begin(), others.end());
                    for (std::size_t k = 0;
                         k < others.size() && k < static_cast<std::size_t>(kNearEndNeighbours);
                         ++k) {
                        near[static_cast<std::size_t>(e) * ends +
                             static_cast<std::size_t>(others[k].second)] = true;
                    }
                }
                const auto isNear = [&](int32_t end, int32_t other) {
                    return near[static_cast<std::size_t>(end) * ends +
                                static_cast<std::size_t>(other)];
                };
                for (std::size_t i = 0; i < size; ++i) {
                    for (std::size_t j = i; j < size; ++j) {
                        if (blocks > 1 &&
                            strokes[tour[i].first].block != strokes[tour[j].first].block) {
                            continue;
                        }
                        const std::size_t p = (i + size - 1) % size;
                        const std::size_t q = (j + 1) % size;
                        const bool joinsNear = isNear(endAt(p, true), endAt(j, true)) ||
                                               isNear(endAt(j, true), endAt(p, true)) ||
                                               isNear(endAt(i, false), endAt(q, false)) ||
                                               isNear(endAt(q, false), endAt(i, false));
                        // A run to a block's edge is always tried: its jump joins the stroke
                        // outside the block.
                        const bool edge =
                            blocks > 1 &&
                            (strokes[tour[p].first].block != strokes[tour[i].first].block ||
                             strokes[tour[q].first].block != strokes[tour[j].first].block);
                        if (p == j || (!joinsNear && !edge && n > 6)) {
                            continue;
                        }
                        ASSERT_GE(TwoOptTravel(strokes, WithRunReversed(tour, i, j)), travel - 1e-9)
                            << "run " << i << " .. " << j;
                    }
                }
            }
        }
    }
}

} // namespace
