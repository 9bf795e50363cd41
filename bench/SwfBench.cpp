#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LSwfOut.h"
#include "system/colours/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t kFramesPerMovie = 64;

// AddFrame of one picture of 32767 points in one stroke on a 1920 x 1080 stage: with range(0)
// 1, every segment has a colour of its own (32766 line styles, looked up and written); with 0,
// one colour for all. The movie is built in memory and started afresh every 64 frames, outside
// the timing.
void BM_SwfAddFrame(benchmark::State& state) {
    const bool distinctColours = state.range(0) != 0;
    constexpr int32_t kPoints = 32767;
    LPic pic;
    if (!pic.SetSize(kPoints, LPic::kDefaultGrowStep)) {
        state.SkipWithError("out of memory");
        return;
    }
    for (int32_t i = 0; i < kPoints; ++i) {
        LZdvXColor color;
        if (distinctColours) {
            color.SetRGB(i & 0xFF, (i >> 8) & 0xFF, 128);
        }
        pic[i].Init((i % 181) / 90.0 - 1.0, (i / 181) / 90.0 - 1.0, 0.0, color, i == kPoints - 1, 0,
                    false);
    }
    LSwfOut out;
    int32_t frames = kFramesPerMovie;
    int64_t points = 0;
    for (auto _ : state) {
        if (frames == kFramesPerMovie) {
            state.PauseTiming();
            if (!out.Open(nullptr, false, 1920, 1080, 25.0, nullptr, false)) {
                state.SkipWithError("cannot open the movie");
                break;
            }
            frames = 0;
            state.ResumeTiming();
        }
        if (!out.AddFrame(pic, 1.5)) {
            state.SkipWithError("AddFrame failed");
            break;
        }
        ++frames;
        points += kPoints;
    }
    state.SetItemsProcessed(points);
}
BENCHMARK(BM_SwfAddFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
