#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "system/defines/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Appends: range(0) points appended one at a time to a new picture, as the line extraction and
// the passes that rebuild a picture do.
void BM_PicAppend(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    LPicPoint point;
    for (auto _ : state) {
        LPic pic;
        for (int32_t i = 0; i < count; ++i) {
            point.x = i;
            point.blank = (i & 1) != 0;
            if (!pic.Append(point)) {
                state.SkipWithError("out of memory");
                break;
            }
        }
        benchmark::DoNotOptimize(pic.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(sizeof(LPicPoint)));
}
BENCHMARK(BM_PicAppend)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Stroke walk: a picture of range(0) points in strokes of range(1) points (every stroke's ends
// apart, so none is closed), walked stroke by stroke with the stroke finder as the passes do.
void BM_PicStrokes(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t strokePoints = static_cast<int32_t>(state.range(1));
    LPic pic;
    if (!pic.SetSize(count, LPic::kDefaultGrowStep)) {
        state.SkipWithError("out of memory");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        pic[i].Init(i * 1e-5, (i % strokePoints) * 1e-3, 0, LZdvXColor(),
                    i % strokePoints == strokePoints - 1, 0, false);
    }
    for (auto _ : state) {
        pic.ResetStrokeCache();
        int64_t moves = 0;
        for (int32_t i = 0; i < count; i = pic.GetStrokeLast() + 1) {
            pic.FindStroke(i);
            moves += pic.GetStrokeLength() + (pic.IsStrokeClosed() ? 1 : 0);
        }
        benchmark::DoNotOptimize(moves);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PicStrokes)->Args({100000, 2})->Args({100000, 50})->Unit(benchmark::kMicrosecond);

} // namespace
