#include "conversion/passes/AnimationCorrelation.h"

#include "conversion/passes/ClosedContourOverlap.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/SmartInterpolation.h"
#include "conversion/passes/SoftBlanking.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Frame `frame` of an animation of `strokes` strokes of 2 to 4 points about 0.04 long, scattered
// over the stage and turning slowly about the centre (0.01 rad per frame); each frame lists the
// strokes in its own order (shuffled with the frame number), as a renderer that walks the scene
// anew does.
LPic AnimationFrame(int32_t strokes, int32_t frame) {
    std::mt19937 shapes(1);
    std::uniform_real_distribution<double> stage(-0.9, 0.9);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    std::uniform_int_distribution<int32_t> points(2, 4);
    std::vector<std::vector<LPicPoint>> list(static_cast<std::size_t>(strokes));
    const double a = 0.01 * frame;
    for (std::vector<LPicPoint>& s : list) {
        double x = stage(shapes);
        double y = stage(shapes);
        const int32_t n = points(shapes);
        for (int32_t k = 0; k < n; ++k) {
            LPicPoint p;
            p.Init(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0.0,
                   LZdvXColor(), k + 1 == n, 0, false);
            s.push_back(p);
            x += step(shapes);
            y += step(shapes);
        }
    }
    std::mt19937 order(static_cast<uint32_t>(frame) + 2);
    std::shuffle(list.begin(), list.end(), order);
    LPic pic;
    for (const std::vector<LPicPoint>& s : list) {
        for (const LPicPoint& p : s) {
            if (!pic.Append(p)) {
                return LPic();
            }
        }
    }
    return pic;
}

// Consecutive frames of range(0) strokes through the correlation with the default parameters:
// frame 1 ordered after frame 0. Items are strokes.
void BM_AnimationCorrelation(benchmark::State& state) {
    const int32_t strokes = static_cast<int32_t>(state.range(0));
    const LPic previous = AnimationFrame(strokes, 0);
    const LPic input = AnimationFrame(strokes, 1);
    const LCvtCtx ctx;
    int64_t matched = 0;
    for (auto _ : state) {
        LPic pic(input);
        matched += MatchPreviousFrame(pic, ctx, &previous, ctx.o_animation_korr_max_grp,
                                      ctx.o_animation_maxdist_d, ctx.o_animation_epsilon_grp,
                                      ctx.o_animation_epsilon_pts, ctx.o_animation_korr_thresh)
                       ? 1
                       : 0;
        benchmark::DoNotOptimize(pic.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * strokes);
    state.counters["matched"] =
        static_cast<double>(matched) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimationCorrelation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The closing passes on frame 0 of range(0) strokes with the default parameters: closed-contour
// overlap (mode 1), smart interpolation and soft blanking (every end allowed). Items are points.
void BM_ClosingPasses(benchmark::State& state) {
    LPic input = AnimationFrame(static_cast<int32_t>(state.range(0)), 0);
    for (LPicPoint& p : input) {
        p.attributes |= LPicPoint::kAttrAllowSoftblank;
    }
    const LCvtCtx ctx;
    for (auto _ : state) {
        LPic pic(input);
        benchmark::DoNotOptimize(ClosedContourOverlap(pic, LContourOverlapMode::Overlap, ctx));
        benchmark::DoNotOptimize(
            SmartInterpolate(pic, LSmartInterpolation::FromPars(ctx), nullptr));
        benchmark::DoNotOptimize(SoftBlank(pic, ctx, LSoftBlankPars::FromPars(ctx)));
        benchmark::DoNotOptimize(pic.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * input.GetCount());
}
BENCHMARK(BM_ClosingPasses)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
