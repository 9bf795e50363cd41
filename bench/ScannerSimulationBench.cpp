#include "conversion/passes/LCvtCtx.h"
#include "conversion/passes/ScalingAndClipping.h"
#include "conversion/passes/ScannerSimulationAnchors.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// A closed contour of `points` points (the last repeats the first): a twelve-pointed star in
// -0.9 .. 0.9, so that sharp tips alternate with shallow stretches, without repeats.
LPic StarContour(int32_t points) {
    LPic pic;
    LPicPoint p;
    for (int32_t i = 0; i < points; ++i) {
        const double a = 2.0 * 3.141592653589793 * (i % (points - 1)) / (points - 1);
        const double r = 0.9 * (0.55 + 0.45 * std::abs(std::cos(6.0 * a)));
        p.Init(r * std::cos(a), r * std::sin(a), 0.0, LZdvXColor(), i == points - 1, 0, false);
        static_cast<void>(pic.Append(p));
    }
    return pic;
}

// Scanner-simulation anchors as the pipeline runs them with the default parameters on a
// range(0)-point closed contour: for each of the two classes the picture is scaled by the class's
// scale, anchored forwards and over the reversed picture, and scaled back. Counter: repeats
// added.
void BM_AnchorByScannerSimulation(benchmark::State& state) {
    const LPic input = StarContour(static_cast<int32_t>(state.range(0)));
    const LCvtCtx ctx;
    int64_t added = 0;
    for (auto _ : state) {
        LPic pic = input;
        for (int32_t i = 0; i < 2; ++i) {
            const double scale = *ctx.anchor_s_scale[i];
            const double h = *ctx.anchor_s_h[i];
            const double l = *ctx.anchor_s_l[i];
            const int32_t r = *ctx.anchor_s_r[i];
            Scale(pic, scale);
            added += AnchorByScannerSimulation(pic, ctx, h, l, r, r);
            pic.ReverseRange(0, pic.GetCount() - 1);
            added += AnchorByScannerSimulation(pic, ctx, h, l, r, r);
            pic.ReverseRange(0, pic.GetCount() - 1);
            Scale(pic, 1.0 / scale);
        }
        benchmark::DoNotOptimize(pic.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["repeats"] =
        benchmark::Counter(static_cast<double>(added), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnchorByScannerSimulation)->Arg(5000)->Unit(benchmark::kMillisecond);

// One simulation of the whole range(0)-point contour into a picture of simulated points.
void BM_SimulateScanner(benchmark::State& state) {
    LPic input = StarContour(static_cast<int32_t>(state.range(0)));
    const LCvtCtx ctx;
    input.SetClosedEpsilon(ctx);
    input.FindStroke(0);
    int64_t simulated = 0;
    for (auto _ : state) {
        bool ok = false;
        const LPic sim =
            SimulateScanner(input, ctx, 0, input.GetCount() - 1, LScanSimDwell::NoSwitchDwell, ok);
        simulated += sim.GetCount();
        benchmark::DoNotOptimize(sim.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["simulated"] =
        benchmark::Counter(static_cast<double>(simulated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SimulateScanner)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
