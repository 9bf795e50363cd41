#include "conversion/passes/FindOverlaps.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/LProximityGrid.h"
#include "conversion/passes/RemoveOverlaps.h"
#include "conversion/passes/RunSearch.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/base/XRef.h"
#include "system/colours/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// A rendered picture of `count` points: a wandering path in -1 .. 1 cut into lit strokes of
// `strokePoints` points, neighbours about 0.005 apart, so that a point has a few neighbours within
// the default overlap distance (0.003) and the strokes cross each other often.
LPic WanderingPicture(int32_t count, int32_t strokePoints) {
    LPic pic;
    if (!pic.SetSize(count, LPic::kDefaultGrowStep)) {
        return pic;
    }
    for (int32_t i = 0; i < count; ++i) {
        const double a = i * 0.0021;
        pic[i].Init(0.9 * std::sin(a * 1.7) * std::cos(a * 0.13), 0.9 * std::cos(a * 1.1), 0.0,
                    LZdvXColor(), i % strokePoints == strokePoints - 1, 0, false);
    }
    return pic;
}

// A spiral polyline of `count` points with every point 0.01 from the next, drawn twice in the
// same direction (the second copy 0.001 off), as an outline emitted by two neighbouring faces.
LPic DoubledPolyline(int32_t count) {
    LPic pic;
    for (int32_t copy = 0; copy < 2; ++copy) {
        double angle = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            const double radius = 0.05 + 0.9 * i / count;
            angle += 0.01 / radius;
            LPicPoint p;
            p.Init(radius * std::cos(angle), radius * std::sin(angle) + copy * 0.001, 0.0,
                   LZdvXColor(), i == count - 1, 0, false);
            if (!pic.Append(p)) {
                return LPic();
            }
        }
    }
    return pic;
}

// A star of `count` two-point strokes from one centre, as the edges at the pole of a finely
// divided sphere: every stroke passes through the centre's cell.
LPic Star(int32_t count) {
    LPic pic;
    for (int32_t i = 0; i < count; ++i) {
        const double a = 2.0 * std::numbers::pi * i / count;
        LPicPoint centre;
        centre.Init(0.0, 0.0, 0.0, LZdvXColor(), false, 0, false);
        LPicPoint end;
        end.Init(std::cos(a), std::sin(a), 0.0, LZdvXColor(), true, 0, false);
        if (!pic.Append(centre) || !pic.Append(end)) {
            return LPic();
        }
    }
    return pic;
}

// Grid build from points: the 100k-point picture with the overlap distance as cell radius and
// entry radius, as overlap removal builds it. Items are points.
void BM_GridBuildFromPoints(benchmark::State& state) {
    const LPic pic = WanderingPicture(static_cast<int32_t>(state.range(0)), 50);
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        grid->BuildFromPoints(pic, 0.003, 0.003);
        benchmark::DoNotOptimize(grid->GetEntryCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["entries"] = grid->GetEntryCount();
}
BENCHMARK(BM_GridBuildFromPoints)->Arg(100000)->Unit(benchmark::kMillisecond);

// Grid build from segments: the same picture, every lit segment cut at the cell borders.
void BM_GridBuildFromSegments(benchmark::State& state) {
    const LPic pic = WanderingPicture(static_cast<int32_t>(state.range(0)), 50);
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        grid->BuildFromSegments(pic, 0.003);
        benchmark::DoNotOptimize(grid->GetEntryCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["entries"] = grid->GetEntryCount();
}
BENCHMARK(BM_GridBuildFromSegments)->Arg(100000)->Unit(benchmark::kMillisecond);

// Grid query: the cell of every point of the picture walked (a neighbourhood query each), in the
// grid built from the points. Items are queries.
void BM_GridQuery(benchmark::State& state) {
    const LPic pic = WanderingPicture(static_cast<int32_t>(state.range(0)), 50);
    XRef<LProximityGrid> grid;
    if (grid.New() == nullptr) {
        state.SkipWithError("out of memory");
        return;
    }
    grid->BuildFromPoints(pic, 0.003, 0.003);
    int64_t seen = 0;
    for (auto _ : state) {
        LProximityGridWalk walk(*grid);
        for (const LPicPoint& p : pic) {
            for (walk.StartAround(p, 0.0); !walk.IsDone(); walk.Next()) {
                seen += walk.GetEntry().index;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridQuery)->Arg(100000)->Unit(benchmark::kMillisecond);

// One overlap block on a copy of `input` (the copy is timed too; it is small beside the passes).
void RunOverlapBlock(benchmark::State& state, const LPic& input, bool find,
                     const LOverlapSearchTuning& tuning) {
    const LCvtCtx ctx;
    int64_t removed = 0;
    for (auto _ : state) {
        LPic pic(input);
        if (find) {
            benchmark::DoNotOptimize(FindOverlaps(pic, ctx));
        }
        removed += RemoveOverlaps(pic, ctx, tuning);
        benchmark::DoNotOptimize(pic.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * input.GetCount());
    state.counters["removed"] =
        static_cast<double>(removed) / static_cast<double>(state.iterations());
}

// The doubled polyline of range(0) points per copy through FindOverlaps and RemoveOverlaps:
// growing the two runs along each other and merging the dropped copy's anchors into the kept
// one. range(1) 1 walks every run point by point, as the searches were written (quadratic).
void BM_OverlapDoubledPolyline(benchmark::State& state) {
    const LPic input = DoubledPolyline(static_cast<int32_t>(state.range(0)));
    const LOverlapSearchTuning tuning{state.range(1) != 0 ? INT32_MAX : kMinIndexedRun};
    RunOverlapBlock(state, input, true, tuning);
}
BENCHMARK(BM_OverlapDoubledPolyline)
    ->Args({10000, 0})
    ->Args({2000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// The star of range(0) strokes: a dense cell holding every stroke. range(1) 1 runs
// FindOverlaps (every pair of strokes in the centre's cell intersected), 0 RemoveOverlaps alone
// (every centre point tested against every stroke, every pair of centres tried).
void BM_OverlapStar(benchmark::State& state) {
    const LPic input = Star(static_cast<int32_t>(state.range(0)));
    const LCvtCtx ctx;
    if (state.range(1) != 0) {
        for (auto _ : state) {
            LPic pic(input);
            benchmark::DoNotOptimize(FindOverlaps(pic, ctx));
        }
        state.SetItemsProcessed(state.iterations() * input.GetCount());
        return;
    }
    RunOverlapBlock(state, input, false, LOverlapSearchTuning());
}
BENCHMARK(BM_OverlapStar)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);

// The overlap block on a rendered picture of range(0) points in two-point strokes and in strokes
// of 50 points, as the pipeline runs it once per pass.
void BM_OverlapBlock(benchmark::State& state) {
    const LPic input = WanderingPicture(static_cast<int32_t>(state.range(0)),
                                        static_cast<int32_t>(state.range(1)));
    RunOverlapBlock(state, input, true, LOverlapSearchTuning());
}
BENCHMARK(BM_OverlapBlock)
    ->Args({2000, 2})
    ->Args({30000, 2})
    ->Args({30000, 50})
    ->Unit(benchmark::kMillisecond);

} // namespace
