// The path optimiser: the strokes it finds, its moves and their undo, the invariants of its
// result over random pictures, a fixed run with the generator reset, and its failures.

#include "conversion/passes/LPathOptimizer.h"

#include "conversion/engine/ConversionPipeline.h"
#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/NearEndTwoOpt.h"
#include "conversion/passes/NearestEndOrder.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/files/Random.h"
#include "tests/conversion/engine/PipelinePictures.h"
#include "tests/conversion/passes/ArrayPathOptimizer.h"
#include "tests/conversion/passes/PassTesting.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// A clock that moves on by `step` ticks at every reading.
using SteppingClock = pipeline_pictures::SteppingCvtClock;

// Point tags (in the reserved word, which every picture operation carries along): stroke s,
// point k gives 100 s + k, its lead-in 100 s + 90 and 100 s + 91; -1 for points in no stroke.
constexpr int32_t kLeadInTag = 90;

struct StrokeSpec {
    std::vector<XY> points;
    int32_t group = 0;
    bool leadIn = false;
    // A blank point in no stroke before it.
    bool strayBlank = false;
};

LPic BuildPicture(const std::vector<StrokeSpec>& strokes) {
    LPic pic;
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        const StrokeSpec& spec = strokes[s];
        const auto add = [&](double x, double y, bool blank, int32_t tag, bool second) {
            LPicPoint p = Pt(x, y, 0.0, Rgb(255, 255, 255), blank);
            p.secondFlag = second;
            p.group = spec.group;
            p.reserved = tag;
            EXPECT_TRUE(pic.Append(p));
        };
        const int32_t base = 100 * static_cast<int32_t>(s);
        if (spec.strayBlank) {
            add(9, 9, true, -1, false);
        }
        if (spec.leadIn) {
            add(spec.points[0].first - 0.1, spec.points[0].second, false, base + kLeadInTag, true);
            add(spec.points[0].first - 0.05, spec.points[0].second, false, base + kLeadInTag + 1,
                false);
        }
        for (std::size_t k = 0; k < spec.points.size(); ++k) {
            add(spec.points[k].first, spec.points[k].second, k + 1 == spec.points.size(),
                base + static_cast<int32_t>(k), false);
        }
    }
    return pic;
}

LCvtCtx OptimizerContext(bool keepGroups) {
    LCvtCtx ctx;
    ctx.o_check_grp = keepGroups;
    ctx.o_optimize_bl_check_grp = true;
    return ctx;
}

// Random strokes of 2 to 5 points in the unit square, some closed, some with a lead-in or a
// stray blank point in front; groups in blocks when `groups`.
std::vector<StrokeSpec> RandomStrokes(uint32_t seed, int32_t n, bool groups) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::uniform_int_distribution<int32_t> length(2, 5);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    std::vector<StrokeSpec> strokes;
    for (int32_t s = 0; s < n; ++s) {
        StrokeSpec spec;
        const int32_t count = length(rng);
        for (int32_t k = 0; k < count; ++k) {
            spec.points.emplace_back(coordinate(rng), coordinate(rng));
        }
        if (count > 3 && percent(rng) < 40) {
            spec.points.back() = spec.points.front();
        }
        spec.group = groups ? s * 4 / n : 0;
        spec.leadIn = percent(rng) < 20;
        spec.strayBlank = percent(rng) < 15;
        strokes.push_back(spec);
    }
    return strokes;
}

// Checks what every result must be: each stroke of `strokes` once, whole and contiguous,
// forwards or (when open) backwards, its lead-in right in front of it, no stray point, the
// groups in blocks, and every stroke but the last ending with the blank flag.
void ExpectValidResult(const LPic& result, const std::vector<StrokeSpec>& strokes,
                       bool keepGroups) {
    std::set<int32_t> seen;
    std::vector<int32_t> groupOrder;
    int32_t i = 0;
    while (i < result.GetCount()) {
        int32_t tag = result[i].reserved;
        ASSERT_GE(tag, 0) << "a point in no stroke at " << i;
        const int32_t s = tag / 100;
        ASSERT_LT(s, static_cast<int32_t>(strokes.size()));
        const StrokeSpec& spec = strokes[s];
        ASSERT_TRUE(seen.insert(s).second) << "stroke " << s << " twice";
        if (spec.leadIn) {
            ASSERT_EQ(tag, 100 * s + kLeadInTag) << "lead-in of stroke " << s;
            ASSERT_EQ(result[i + 1].reserved, 100 * s + kLeadInTag + 1);
            EXPECT_TRUE(result[i].secondFlag);
            i += 2;
            tag = result[i].reserved;
        }
        const int32_t count = static_cast<int32_t>(spec.points.size());
        const bool backwards = tag == 100 * s + count - 1 && count > 1;
        if (backwards) {
            EXPECT_NE(spec.points.front(), spec.points.back())
                << "closed stroke " << s << " written backwards";
        }
        for (int32_t k = 0; k < count; ++k) {
            const int32_t expected = 100 * s + (backwards ? count - 1 - k : k);
            ASSERT_EQ(result[i + k].reserved, expected) << "stroke " << s << " point " << k;
        }
        i += count;
        if (i < result.GetCount()) {
            EXPECT_TRUE(result[i - 1].blank) << "end of stroke " << s;
        }
        if (groupOrder.empty() || groupOrder.back() != spec.group) {
            groupOrder.push_back(spec.group);
        }
    }
    EXPECT_EQ(seen.size(), strokes.size());
    if (keepGroups) {
        std::set<int32_t> distinct(groupOrder.begin(), groupOrder.end());
        EXPECT_EQ(distinct.size(), groupOrder.size()) << "a group split up";
    }
}

TEST(LPathOptimizerTest, ResultInvariants) {
    for (const bool keepGroups : {false, true}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " groups " << keepGroups);
            const std::vector<StrokeSpec> strokes = RandomStrokes(seed, 40, keepGroups);
            LPic picture = BuildPicture(strokes);
            const LCvtCtx ctx = OptimizerContext(keepGroups);
            SteppingClock clock;
            LPathOptimizer optimizer(ctx, clock, LTourStart::PictureOrder);
            ASSERT_TRUE(optimizer.Load(picture));
            const double before = optimizer.GetCost();
            EXPECT_EQ(optimizer.GetStrokeCount(), 40);
            for (int32_t round = 0; round < 2; ++round) {
                optimizer.Round(round);
                EXPECT_LE(optimizer.GetCost(), before);
                EXPECT_NEAR(optimizer.GetCost(), optimizer.TotalCost(), 1e-9);
            }
            EXPECT_LT(optimizer.GetCost(), 0.5 * before) << "random order is far from short";
            const LPic result = optimizer.GetResult();
            EXPECT_FALSE(optimizer.IsOutOfMemory());
            ExpectValidResult(result, strokes, keepGroups);
        }
    }
}

// Every move applied twice gives back the tour, the spans and the total, and a group stays one
// block in between.
TEST(LPathOptimizerTest, MovesUndoThemselves) {
    const std::vector<StrokeSpec> strokes = RandomStrokes(7, 12, true);
    const LCvtCtx ctx = OptimizerContext(true);
    SteppingClock clock;
    LPathOptimizer optimizer(ctx, clock);
    ASSERT_TRUE(optimizer.Load(BuildPicture(strokes)));
    ASSERT_EQ(optimizer.GetSpanCount(), 4);
    const auto tour = [&optimizer] {
        std::vector<std::pair<int32_t, bool>> stops;
        for (int32_t k = 0; k < optimizer.GetStrokeCount(); ++k) {
            stops.emplace_back(optimizer.GetStop(k).stroke, optimizer.GetStop(k).reversed);
        }
        for (int32_t k = 0; k < optimizer.GetSpanCount(); ++k) {
            stops.emplace_back(optimizer.GetSpan(k).first, optimizer.GetSpan(k).last);
        }
        return stops;
    };
    const auto groupsInBlocks = [&optimizer] {
        for (int32_t k = 0; k < optimizer.GetSpanCount(); ++k) {
            const LPathOptimizer::GroupSpan& span = optimizer.GetSpan(k);
            for (int32_t p = span.first; p <= span.last; ++p) {
                if (optimizer.GetStroke(optimizer.GetStop(p).stroke).span != k) {
                    return false;
                }
            }
        }
        return true;
    };
    const auto original = tour();
    const double total = optimizer.GetCost();
    const int32_t n = optimizer.GetStrokeCount();
    for (int32_t a = 0; a < n; ++a) {
        for (int32_t b = 0; b < n; ++b) {
            SCOPED_TRACE(testing::Message() << a << ", " << b);
            optimizer.ReverseStrokesInGroups(a, b);
            ASSERT_TRUE(groupsInBlocks());
            optimizer.ReverseStrokesInGroups(a, b);
            ASSERT_EQ(tour(), original);
            optimizer.SwapStrokes(a, b);
            ASSERT_TRUE(groupsInBlocks());
            optimizer.SwapStrokes(a, b);
            ASSERT_EQ(tour(), original);
        }
    }
    EXPECT_NEAR(optimizer.GetCost(), total, 1e-9);
}

// The tracked total follows each move exactly, except a swap of neighbouring positions, whose
// shared jump it counts twice on both sides.
TEST(LPathOptimizerTest, TrackedTotal) {
    const LCvtCtx ctx = OptimizerContext(false);
    SteppingClock clock;
    LPathOptimizer optimizer(ctx, clock);
    ASSERT_TRUE(optimizer.Load(BuildPicture(RandomStrokes(8, 9, false))));
    const int32_t n = optimizer.GetStrokeCount();
    for (int32_t a = 0; a < n; ++a) {
        for (int32_t b = a; b < n; ++b) {
            SCOPED_TRACE(testing::Message() << a << ", " << b);
            optimizer.ReverseStrokes(a, b);
            EXPECT_NEAR(optimizer.GetCost(), optimizer.TotalCost(), 1e-9);
            const int32_t apart = b - a;
            optimizer.SwapStrokes(a, b);
            if (apart > 1 && apart < n - 1) {
                EXPECT_NEAR(optimizer.GetCost(), optimizer.TotalCost(), 1e-9);
            }
            optimizer.SwapStrokes(a, b);
        }
    }
}

// The exact total is the sum of every jump measured anew, to the bit: after any moves, and after
// runs that go back to their best tour (moves that keep the groups in blocks when they are kept).
TEST(LPathOptimizerTest, TotalFollowsTheTour) {
    for (const int32_t count : {1, 2, 3, 12, 40}) {
        for (const bool groups : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " strokes, groups " << groups);
            const LCvtCtx ctx = OptimizerContext(groups);
            SteppingClock clock;
            LPathOptimizer optimizer(ctx, clock);
            ASSERT_TRUE(optimizer.Load(BuildPicture(RandomStrokes(3, count, groups))));
            const int32_t n = optimizer.GetStrokeCount();
            const auto measured = [&optimizer, n] {
                double total = 0.0;
                for (int32_t k = 0; k < n; ++k) {
                    total += optimizer.TravelCost(k == 0 ? n - 1 : k - 1, k);
                }
                return total;
            };
            std::mt19937 random(static_cast<uint32_t>(count));
            std::uniform_int_distribution<int32_t> position(0, n - 1);
            for (int32_t move = 0; move < 200; ++move) {
                const int32_t a = position(random);
                const int32_t b = position(random);
                if (move % 3 == 0) {
                    optimizer.SwapStrokes(a, b);
                } else if (move % 3 == 1) {
                    optimizer.ReverseStrokesInGroups(a, b);
                } else if (!groups) {
                    optimizer.ReverseStrokes(std::min(a, b), std::max(a, b));
                }
                ASSERT_EQ(optimizer.TotalCost(), measured()) << "move " << move;
            }
            ResetRandom();
            optimizer.RunThresholdAccepting();
            EXPECT_EQ(optimizer.TotalCost(), measured());
            EXPECT_EQ(optimizer.GetCost(), measured());
        }
    }
}

// The tour, the spans and the tracked total of an optimiser, to compare with the oracle's.
template <class Optimizer>
std::vector<double> TourState(const Optimizer& optimizer) {
    std::vector<double> state;
    for (int32_t k = 0; k < optimizer.GetStrokeCount(); ++k) {
        state.push_back(optimizer.GetStop(k).stroke);
        state.push_back(optimizer.GetStop(k).reversed ? 1.0 : 0.0);
    }
    for (int32_t k = 0; k < optimizer.GetSpanCount(); ++k) {
        state.push_back(optimizer.GetSpan(k).first);
        state.push_back(optimizer.GetSpan(k).last);
    }
    state.push_back(optimizer.GetCost());
    return state;
}

// The optimiser makes the moves of the array oracle (the optimiser as first built) from the same
// draws: runs that end by their rules (a clock that stands still) end with the same tours, spans
// and totals to the bit, after the same number of sweeps.
TEST(LPathOptimizerTest, SameDecisionsAsTheArrayOracle) {
    const struct {
        const char* name;
        std::vector<StrokeSpec> strokes;
        bool keepGroups;
        // Runs one after the other, the generator going on.
        int32_t runs = 3;
        LTourStart start = LTourStart::PictureOrder;
    } rows[] = {
        {"1 stroke", RandomStrokes(11, 1, false), false},
        {"2 strokes", RandomStrokes(12, 2, false), false},
        {"3 strokes", RandomStrokes(13, 3, false), false},
        {"3 strokes in groups", RandomStrokes(14, 3, true), true},
        {"40 strokes, lead-ins and closed ones", RandomStrokes(15, 40, false), false},
        {"40 strokes in 4 groups", RandomStrokes(16, 40, true), true},
        {"300 strokes", RandomStrokes(17, 300, false), false},
        {"300 strokes in 4 groups", RandomStrokes(18, 300, true), true},
        {"1000 strokes from the nearest-end order", RandomStrokes(19, 1000, false), false, 1,
         LTourStart::NearestEnds},
        {"1000 strokes in 4 groups from the nearest-end order", RandomStrokes(20, 1000, true), true,
         1, LTourStart::NearestEnds},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LCvtCtx ctx = OptimizerContext(row.keepGroups);
        SteppingClock still;
        LPathOptimizer optimizer(ctx, still, row.start);
        ASSERT_TRUE(optimizer.Load(BuildPicture(row.strokes)));
        ArrayPathOptimizer oracle(optimizer, ctx, still);
        ASSERT_EQ(TourState(oracle), TourState(optimizer));
        ResetRandom();
        for (int32_t run = 0; run < row.runs; ++run) {
            oracle.RunThresholdAccepting();
        }
        ResetRandom();
        for (int32_t run = 0; run < row.runs; ++run) {
            optimizer.RunThresholdAccepting();
        }
        EXPECT_EQ(optimizer.GetSweepCount(), oracle.GetSweepCount());
        EXPECT_EQ(TourState(optimizer), TourState(oracle));
        EXPECT_EQ(optimizer.TotalCost(), oracle.TotalCost());
    }
}

// Single moves on a tour long enough to have many segments: each changes the tour and the
// tracked total as the oracle's does, and applied twice gives the tour back.
TEST(LPathOptimizerTest, MovesAsTheArrayOracle) {
    for (const bool keepGroups : {false, true}) {
        SCOPED_TRACE(keepGroups ? "groups kept" : "no groups");
        const LCvtCtx ctx = OptimizerContext(keepGroups);
        SteppingClock still;
        LPathOptimizer optimizer(ctx, still);
        ASSERT_TRUE(optimizer.Load(BuildPicture(RandomStrokes(21, 500, keepGroups))));
        ArrayPathOptimizer oracle(optimizer, ctx, still);
        const int32_t n = optimizer.GetStrokeCount();
        std::mt19937 random(5);
        std::uniform_int_distribution<int32_t> position(0, n - 1);
        std::uniform_int_distribution<int32_t> shortRun(0, 12);
        for (int32_t move = 0; move < 3000; ++move) {
            const int32_t a = position(random);
            // Short runs too, within a segment and across the ends of segments.
            const int32_t b =
                move % 4 == 3 ? std::min(n - 1, a + shortRun(random)) : position(random);
            SCOPED_TRACE(testing::Message() << "move " << move << ": " << a << ", " << b);
            const std::vector<double> before = TourState(optimizer);
            for (int32_t twice = 0; twice < 2; ++twice) {
                if (move % 2 == 0) {
                    optimizer.SwapStrokes(a, b);
                    oracle.SwapStrokes(a, b);
                } else {
                    optimizer.ReverseStrokesInGroups(a, b);
                    oracle.ReverseStrokesInGroups(a, b);
                }
                ASSERT_EQ(TourState(optimizer), TourState(oracle));
            }
            std::vector<double> again = TourState(optimizer);
            again.back() = before.back();
            ASSERT_EQ(again, before) << "applied twice";
            if (move % 5 == 0) {
                // Leave a move applied, so that later ones start from a changed tour.
                optimizer.ReverseStrokesInGroups(a, b);
                oracle.ReverseStrokesInGroups(a, b);
            }
        }
    }
}

// From kNearestEndStartStrokes strokes on the tour starts in the nearest-end order shortened by
// 2-opt, the groups kept together and their spans where the order put them; below that in picture
// order.
TEST(LPathOptimizerTest, StartsFromTheNearestEndOrder) {
    for (const bool groups : {false, true}) {
        for (const int32_t n : {kNearestEndStartStrokes - 1, kNearestEndStartStrokes}) {
            SCOPED_TRACE(testing::Message() << n << " strokes, groups " << groups);
            const LCvtCtx ctx = OptimizerContext(groups);
            SteppingClock clock;
            LPathOptimizer optimizer(ctx, clock);
            ASSERT_TRUE(optimizer.Load(BuildPicture(RandomStrokes(31, n, groups))));
            XArray<LOrderStroke> strokes;
            for (int32_t k = 0; k < optimizer.GetStrokeCount(); ++k) {
                const LPathOptimizer::Stroke& stroke = optimizer.GetStroke(k);
                ASSERT_TRUE(strokes.Append(LOrderStroke{stroke.head, stroke.tail, stroke.span}));
            }
            XArray<LOrderStop> order;
            ASSERT_TRUE(NearestEndOrder(strokes, order));
            ASSERT_TRUE(NearEndTwoOpt(strokes, order));
            for (int32_t k = 0; k < optimizer.GetStrokeCount(); ++k) {
                const LPathOptimizer::TourStop stop = optimizer.GetStop(k);
                if (n < kNearestEndStartStrokes) {
                    ASSERT_EQ(stop.stroke, k);
                    ASSERT_FALSE(stop.reversed);
                } else {
                    ASSERT_EQ(stop.stroke, order[k].stroke) << k;
                    ASSERT_EQ(stop.reversed, order[k].reversed) << k;
                }
            }
            for (int32_t k = 0; k < optimizer.GetSpanCount(); ++k) {
                const LPathOptimizer::GroupSpan& span = optimizer.GetSpan(k);
                for (int32_t p = span.first; p <= span.last; ++p) {
                    EXPECT_EQ(optimizer.GetStroke(optimizer.GetStop(p).stroke).span, k);
                }
            }
            EXPECT_EQ(optimizer.GetCost(), optimizer.TotalCost());
        }
    }
}

// With the generator reset, one run gives one order.
TEST(LPathOptimizerTest, DeterministicWithTheGeneratorReset) {
    const std::vector<StrokeSpec> strokes = {
        {{{0.9, 0.9}, {0.8, 0.9}}},   {{{-0.9, -0.9}, {-0.8, -0.9}}}, {{{0.1, 0.1}, {0.2, 0.1}}},
        {{{-0.9, 0.9}, {-0.8, 0.8}}}, {{{0.9, -0.9}, {0.8, -0.8}}},   {{{0.0, 0.9}, {0.0, 0.8}}},
        {{{0.3, 0.3}, {0.4, 0.4}}},   {{{-0.3, 0.0}, {-0.4, 0.0}}},
    };
    const LCvtCtx ctx = OptimizerContext(false);
    SteppingClock clock;
    LPathOptimizer optimizer(ctx, clock, LTourStart::PictureOrder);
    ASSERT_TRUE(optimizer.Load(BuildPicture(strokes)));
    ResetRandom();
    optimizer.Round(0);
    std::vector<int32_t> order;
    for (int32_t k = 0; k < optimizer.GetStrokeCount(); ++k) {
        order.push_back(optimizer.GetStop(k).reversed ? -optimizer.GetStop(k).stroke - 1
                                                      : optimizer.GetStop(k).stroke);
    }
    // Stroke numbers, negative (-1 - stroke) where entered from the end.
    EXPECT_EQ(order, (Ints{1, 4, -8, 2, 6, 0, 5, -4}));
    EXPECT_NEAR(optimizer.GetCost(), 7.8852446516838883, 1e-12);
    EXPECT_EQ(optimizer.GetSweepCount(), 163);
}

TEST(LPathOptimizerTest, Directions) {
    const LCvtCtx ctx = OptimizerContext(false);
    SteppingClock clock;
    // Two open strokes side by side, drawn the same way: the short tour draws one backwards.
    const std::vector<StrokeSpec> parallel = {{{{0, 0}, {1, 0}}}, {{{0, 0.1}, {1, 0.1}}}};
    LPathOptimizer optimizer(ctx, clock);
    ASSERT_TRUE(optimizer.Load(BuildPicture(parallel)));
    optimizer.Round(0);
    EXPECT_NEAR(optimizer.GetCost(), 0.2, 1e-12);
    const LPic result = optimizer.GetResult();
    ExpectValidResult(result, parallel, false);
    const bool firstBackwards = result[0].reserved % 100 == 1;
    const bool secondBackwards = result[2].reserved % 100 == 1;
    EXPECT_NE(firstBackwards, secondBackwards) << "one of them backwards";

    // A closed stroke entered from its end is still written in its stored order; an open one
    // is written backwards.
    const std::vector<StrokeSpec> two = {{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
                                         {{{2, 0}, {3, 0}, {3, 1}}}};
    LPathOptimizer manual(ctx, clock);
    ASSERT_TRUE(manual.Load(BuildPicture(two)));
    manual.ReverseStrokes(0, 1);
    const LPic reversed = manual.GetResult();
    EXPECT_EQ(Positions(reversed),
              (std::vector<XY>{{3, 1}, {3, 0}, {2, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    EXPECT_TRUE(reversed[2].blank);
    EXPECT_TRUE(reversed[6].blank);
}

TEST(LPathOptimizerTest, StrokesFound) {
    const LCvtCtx ctx = OptimizerContext(false);
    SteppingClock clock;
    LPathOptimizer optimizer(ctx, clock);

    // One stroke: every move is neutral, the result is the input.
    const LPic one = StrokePicture({{0, 0}, {1, 0}, {1, 1}});
    ASSERT_TRUE(optimizer.Load(one));
    optimizer.Round(0);
    EXPECT_TRUE(SamePoints(optimizer.GetResult(), one));

    // Blank points in no stroke go; a lone lit point at the end too; a flagged point right after
    // a lit one ends that stroke and starts the next one's lead-in, so it is written twice.
    LPic pic = MakePicture({Pt(5, 5, 0, Rgb(255, 255, 255), true), Pt(0, 0, 0), Pt(1, 0, 0),
                            Pt(2, 0, 0), Pt(2.5, 0, 0), Pt(3, 0, 0),
                            Pt(4, 0, 0, Rgb(255, 255, 255), true), Pt(7, 7, 0)});
    pic[2].secondFlag = true;
    ASSERT_TRUE(optimizer.Load(pic));
    ASSERT_EQ(optimizer.GetStrokeCount(), 2);
    EXPECT_EQ(optimizer.GetStroke(0).first, 1);
    EXPECT_EQ(optimizer.GetStroke(0).count, 2);
    EXPECT_FALSE(optimizer.GetStroke(0).leadIn);
    EXPECT_EQ(optimizer.GetStroke(1).first, 4);
    EXPECT_EQ(optimizer.GetStroke(1).count, 3);
    EXPECT_TRUE(optimizer.GetStroke(1).leadIn);
    const LPic result = optimizer.GetResult();
    EXPECT_EQ(Positions(result),
              (std::vector<XY>{{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2.5, 0}, {3, 0}, {4, 0}}));
    EXPECT_TRUE(result[1].blank) << "the jump to the next stroke is dark";
    EXPECT_FALSE(result[2].blank) << "the lead-in as it was";

    // No strokes: cost 0, a run ends, and the result is the header alone.
    LPic blanks = MakePicture({Pt(0, 0, 0, Rgb(255, 255, 255), true)});
    blanks.SetPointEstimate(33);
    ASSERT_TRUE(optimizer.Load(blanks));
    EXPECT_EQ(optimizer.GetCost(), 0.0);
    optimizer.Round(0);
    const LPic header = optimizer.GetResult();
    EXPECT_TRUE(header.IsEmpty());
    EXPECT_EQ(header.GetPointEstimate(), 33);
}

TEST(LPathOptimizerTest, RunsEndAndStop) {
    const std::vector<StrokeSpec> strokes = RandomStrokes(3, 30, false);
    const LPic picture = BuildPicture(strokes);

    // o_optimize_fails 0: exactly one run.
    LCvtCtx ctx = OptimizerContext(false);
    ctx.o_optimize_fails = 0;
    SteppingClock still;
    LPathOptimizer once(ctx, still);
    LPic optimised = picture;
    EXPECT_EQ(RunPathOptimizer(once, optimised, ctx, kOptimizeFirst, still), 1);
    ExpectValidResult(optimised, strokes, false);

    // The time budget of a run (the smaller of the two timeouts) ends it after the sweep in
    // which it ran out.
    ctx.o_optimize_timeout_step = 5;
    ctx.o_optimize_timeout = 6000;
    SteppingClock ticking(10);
    LPathOptimizer budget(ctx, ticking);
    ASSERT_TRUE(budget.Load(picture));
    budget.Round(0);
    EXPECT_EQ(budget.GetSweepCount(), 1);

    // A raised abort flag ends the run before its first move.
    LCvtCtx aborted = OptimizerContext(false);
    aborted.SetAbort();
    LPathOptimizer stopped(aborted, still);
    ASSERT_TRUE(stopped.Load(picture));
    const double cost = stopped.GetCost();
    stopped.Round(0);
    EXPECT_EQ(stopped.GetSweepCount(), 0);
    EXPECT_EQ(stopped.GetCost(), cost);

    // A NaN coordinate makes every tour NaN: the run ends at once and nothing moves.
    LPic broken = picture;
    broken[3].x = std::numeric_limits<double>::quiet_NaN();
    LPathOptimizer nan(OptimizerContext(false), still);
    ASSERT_TRUE(nan.Load(broken));
    nan.Round(0);
    EXPECT_EQ(nan.GetSweepCount(), 0);
}

TEST(LPathOptimizerTest, ShortOfMemory) {
    const std::vector<StrokeSpec> strokes = RandomStrokes(4, 10, false);
    const LPic picture = BuildPicture(strokes);
    const LCvtCtx ctx = OptimizerContext(false);
    SteppingClock clock;

    // Load: the picture stays as it was.
    for (int32_t allowed = 0; allowed < 4; ++allowed) {
        SCOPED_TRACE(allowed);
        LPathOptimizer optimizer(ctx, clock);
        LPic kept = picture;
        ScopedAllocationLimit limit(allowed);
        EXPECT_EQ(RunPathOptimizer(optimizer, kept, ctx, kOptimizeFirst, clock), 0);
        EXPECT_TRUE(optimizer.IsOutOfMemory());
        EXPECT_TRUE(SamePoints(kept, picture));
    }

    // The result: the loaded picture comes back in its own order.
    LPathOptimizer optimizer(ctx, clock);
    ASSERT_TRUE(optimizer.Load(picture));
    optimizer.Round(0);
    LPic result;
    {
        ScopedAllocationLimit none(0);
        result = optimizer.GetResult();
    }
    EXPECT_TRUE(optimizer.IsOutOfMemory());
    EXPECT_TRUE(SamePoints(result, picture));
}

// The built pass: the pipeline's optimiser loop over the optimiser.
TEST(LPathOptimizerTest, BuiltPass) {
    const std::vector<StrokeSpec> strokes = RandomStrokes(5, 25, true);
    LPic picture = BuildPicture(strokes);
    LCvtCtx ctx = OptimizerContext(true);
    SteppingClock clock;
    const LCvtClipBox box;
    LCvtPassCall call{picture, ctx, {.mode = kOptimizeFirst}, box, true, false, clock};
    const LCvtPassFunction run =
        GetBuiltCvtPasses()[static_cast<std::size_t>(LCvtPass::OptimizePath)];
    ASSERT_NE(run, nullptr);
    EXPECT_GE(run(call), 1);
    EXPECT_FALSE(ctx.GetError().IsError());
    ExpectValidResult(picture, strokes, true);
}

} // namespace
