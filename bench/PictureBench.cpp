#include "bench/BenchFolder.h"
#include "conversion/passes/ScalingAndClipping.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/PicRecord.h"
#include "conversion/record/LCvtPars.h"
#include "system/archive/CError.h"
#include "system/base/XRef.h"
#include "system/colours/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// A converted picture as the passes leave it: `count` points on a wandering path in -1 .. 1, in
// lit strokes of `strokePoints` points joined by blank moves, every fourth point with a repeat,
// colours changing along the way.
LPic ConvertedPicture(int32_t count, int32_t strokePoints) {
    LPic pic;
    if (!pic.SetSize(count, LPic::kDefaultGrowStep)) {
        return pic;
    }
    for (int32_t i = 0; i < count; ++i) {
        const double a = i * 0.37;
        LZdvXColor color;
        color.SetRGB(i * 7 % 256, 255 - i * 3 % 256, i % 128);
        pic[i].Init(0.9 * std::sin(a), 0.9 * std::cos(a * 1.3), 0.0, color,
                    i % strokePoints == strokePoints - 1, i % 4 == 0 ? 2 : 0, false);
    }
    return pic;
}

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

// Output expansion: a converted picture of range(0) points in strokes of 20, expanded with the
// default output parameters (travel points every 0.08, blanking points at every switch), as the
// Super Preview does for every live picture. Items are output points.
void BM_MakeOutputPoints(benchmark::State& state) {
    const LPic pic = ConvertedPicture(static_cast<int32_t>(state.range(0)), 20);
    const LCvtPars pars;
    int64_t points = 0;
    for (auto _ : state) {
        const LPic stream = pic.MakeOutputPoints(pars);
        points += stream.GetCount();
        benchmark::DoNotOptimize(stream.GetPoints());
    }
    state.SetItemsProcessed(points);
    state.counters["stream"] =
        static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MakeOutputPoints)->Arg(2000)->Arg(32767)->Unit(benchmark::kMicrosecond);

// Output count: the same pictures counted. Items are source points.
void BM_CountOutputPoints(benchmark::State& state) {
    const LPic pic = ConvertedPicture(static_cast<int32_t>(state.range(0)), 20);
    const LCvtPars pars;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pic.CountOutputPoints(pars));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountOutputPoints)->Arg(32767)->Unit(benchmark::kMicrosecond);

// Export records: a picture of the most points one export takes (32767), with colour values when
// range(0) is 1, as every frame sent to the controller is converted.
void BM_MakePicRecords(benchmark::State& state) {
    const LPic pic = ConvertedPicture(kMaxPicRecords, 20);
    const bool colors = state.range(0) != 0;
    for (auto _ : state) {
        CError error;
        XRef<PicRecord> records;
        XRef<PicColorValue> values;
        benchmark::DoNotOptimize(pic.MakePicRecords(error, records, colors ? &values : nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kMaxPicRecords);
}
BENCHMARK(BM_MakePicRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Picture file export: the 32767-point picture with colours written as a picture file, replaced
// each time (a new file beside it, synced to the disk and renamed over it).
void BM_ExportToFile(benchmark::State& state) {
    BenchFolder folder;
    LPic pic = ConvertedPicture(kMaxPicRecords, 20);
    pic.SetPointEstimate(50000);
    const std::string path = folder.Windows("frame.PIC");
    for (auto _ : state) {
        const CError error = pic.ExportToFile(path.c_str(), true);
        if (error.IsError()) {
            state.SkipWithError(error.GetErrorText().CStr());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMaxPicRecords);
    state.SetBytesProcessed(state.iterations() *
                            (14 + 8 + 4 * kMaxPicRecords + 14 + 8 * kMaxPicRecords));
}
BENCHMARK(BM_ExportToFile)->Unit(benchmark::kMillisecond);

// Clipping: range(0) points on the wandering path (reaching 0.9) clipped to a box of +-0.5 in x
// and y, so that most strokes leave and enter it.
void BM_ClipToBox(benchmark::State& state) {
    const LPic pic = ConvertedPicture(static_cast<int32_t>(state.range(0)), 20);
    for (auto _ : state) {
        LPic clipped(pic);
        benchmark::DoNotOptimize(ClipToBox(clipped, -0.5, 0.5, -0.5, 0.5, -1e99, 1e99));
        benchmark::DoNotOptimize(clipped.GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClipToBox)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
