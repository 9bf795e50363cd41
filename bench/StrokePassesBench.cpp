#include "conversion/engine/CvtPassTable.h"
#include "conversion/passes/Dots.h"
#include "conversion/passes/LCvtClock.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/ThinningAndStraightening.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace {

void AddSegment(LPic& pic, double ax, double ay, double bx, double by) {
    LPicPoint p;
    p.Init(ax, ay, 0.0, LZdvXColor(), false, 0, false);
    static_cast<void>(pic.Append(p));
    p.Init(bx, by, 0.0, LZdvXColor(), true, 0, false);
    static_cast<void>(pic.Append(p));
}

// A wireframe mesh as the renderer delivers it: about `points` points of two-point strokes, the
// edges of an m x m grid of vertices bulged like a dome seen from above, face by face (each
// interior edge listed by both its faces, as a renderer clipping faces would, so ends meet in
// fours and strokes lie twice), in -0.9 .. 0.9.
LPic WireframeMesh(int32_t points) {
    // Each cell lists its four edges: 8 points per cell.
    const auto m = static_cast<int32_t>(std::sqrt(points / 8.0)) + 1;
    const auto vertex = [m](int32_t i, int32_t j, double& x, double& y) {
        const double u = 2.0 * i / (m - 1) - 1.0;
        const double v = 2.0 * j / (m - 1) - 1.0;
        const double bulge = 0.9 / (1.0 + 0.3 * (1.0 - u * u) * (1.0 - v * v));
        x = u * bulge;
        y = v * bulge;
    };
    LPic pic;
    for (int32_t i = 0; i + 1 < m; ++i) {
        for (int32_t j = 0; j + 1 < m; ++j) {
            double x[4];
            double y[4];
            vertex(i, j, x[0], y[0]);
            vertex(i + 1, j, x[1], y[1]);
            vertex(i + 1, j + 1, x[2], y[2]);
            vertex(i, j + 1, x[3], y[3]);
            for (int32_t k = 0; k < 4; ++k) {
                AddSegment(pic, x[k], y[k], x[(k + 1) % 4], y[(k + 1) % 4]);
            }
        }
    }
    return pic;
}

// The mesh without the doubled edges: every edge once, rows of horizontal edges, then columns.
LPic WireframeEdges(int32_t points) {
    // 2 m (m - 1) edges of two points.
    const auto m = static_cast<int32_t>(std::sqrt(points / 4.0)) + 1;
    const auto at = [m](int32_t i) { return 1.8 * i / (m - 1) - 0.9; };
    LPic pic;
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t i = 0; i + 1 < m; ++i) {
            AddSegment(pic, at(i), at(j) + 0.0001 * i, at(i + 1), at(j) + 0.0001 * (i + 1));
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = 0; j + 1 < m; ++j) {
            AddSegment(pic, at(i) + 0.0001 * j, at(j), at(i) + 0.0001 * (j + 1), at(j + 1));
        }
    }
    return pic;
}

// The pipeline's recombiner runs with the default parameters (run 2, 0.0001 without keeping
// strokes, then run 3, 0.0031 keeping them) over a wireframe picture of range(0) points:
// range(1) 0 is the edges once each, 1 the mesh face by face. Items are input points; counter:
// strokes out.
void BM_Recombine(benchmark::State& state) {
    const auto points = static_cast<int32_t>(state.range(0));
    const LPic input = state.range(1) == 0 ? WireframeEdges(points) : WireframeMesh(points);
    LCvtCtx ctx;
    // The stroke passes do not read the clock.
    LCvtClockInterface& clock = GetProgramCvtClock();
    const LCvtClipBox box;
    const LCvtPassFunction run = GetBuiltCvtPasses()[static_cast<std::size_t>(LCvtPass::Recombine)];
    int64_t strokes = 0;
    for (auto _ : state) {
        LPic pic = input;
        for (const int32_t mode : {kRecombineFirst, kRecombineSecond}) {
            LCvtPassCall call{pic, ctx, {.mode = mode}, box, true, false, clock};
            benchmark::DoNotOptimize(run(call));
        }
        for (const LPicPoint& p : pic) {
            strokes += p.blank ? 1 : 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * input.GetCount());
    state.counters["strokes"] =
        benchmark::Counter(static_cast<double>(strokes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Recombine)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// Dots with the default parameters over range(0) tiny strokes (up to 0.003 long, below the dot
// size 0.005) scattered over -1 .. 1, so that some touch others and stay strokes, and dots near
// the remaining strokes are deleted. Items are strokes; counter: dots made and kept.
void BM_ToDot(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    LPic input;
    uint32_t seed = 29;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 8388608.0 - 1.0;
    };
    for (int32_t k = 0; k < count; ++k) {
        const double x = next();
        const double y = next();
        AddSegment(input, x, y, x + 0.002 * next(), y + 0.002 * next());
    }
    const LCvtCtx ctx;
    int64_t kept = 0;
    for (auto _ : state) {
        LPic pic = input;
        int32_t dots = 0;
        int32_t deleted = 0;
        benchmark::DoNotOptimize(ToDot(pic, ctx, dots, deleted));
        kept += dots;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["dots"] =
        benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ToDot)->Arg(50000)->Unit(benchmark::kMillisecond);

// Straightening with the default epsilon (0.001) over a spiral of range(0) points wound inwards
// about three points per turn, whose splits nest about two thirds as deep as it is long (the
// worst case of the scheme: every split peels off a point or two). Items are points.
void BM_StraightenSpiral(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    LPic input;
    for (int32_t k = 0; k < count; ++k) {
        const double r = 1.0 - 0.9 * k / count;
        const double a = k * (2.0 * std::numbers::pi / 3.0 + 0.001);
        LPicPoint p;
        p.Init(r * std::cos(a), r * std::sin(a), 0.0, LZdvXColor(), k == count - 1, 0, false);
        static_cast<void>(input.Append(p));
    }
    const LCvtCtx ctx;
    for (auto _ : state) {
        LPic pic = input;
        benchmark::DoNotOptimize(Straighten(pic, 1, ctx, ctx.o_straighten_epsilon, true, 16, 0.01));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StraightenSpiral)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
