#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LLaserPreviewImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// A picture of `count` points on a five-pointed star traced `laps` times, each point output
// `dwell` times, a colour that changes along the path, a blank move every 100 points and a
// soft-blank mark on every 50th point.
LPic StarPicture(int32_t count, int32_t dwell) {
    LPic picture;
    const int32_t distinct = count / dwell;
    for (int32_t i = 0; i < distinct; ++i) {
        const double t = 2.0 * std::numbers::pi * i / 997.0;
        const double radius = 0.6 + 0.3 * std::cos(5.0 * t);
        LPicPoint point;
        point.Init(radius * std::cos(t), radius * std::sin(t), 0.0, i % 256, 255 - i % 256,
                   (i * 7) % 256, i % 64, i % 100 == 99, 0, false);
        point.softBlankOnMark = i % 50 == 0;
        point.softBlankOffMark = i % 50 == 25;
        for (int32_t d = 0; d < dwell; ++d) {
            if (!picture.Append(point)) {
                return picture;
            }
        }
    }
    return picture;
}

// EncodePicture of a 32,767-point picture (the most a picture exports), without repeats: the
// encoder fills the record and stops. Items are pictures.
void BM_LaserImageEncodePicture(benchmark::State& state) {
    const LPic picture = StarPicture(32767, 1);
    auto image = std::make_unique<LLaserPreviewImage>();
    for (auto _ : state) {
        image->EncodePicture(picture, 0, 30000.0F, 3, 0.1F, 0.1F, 0, 0);
        benchmark::DoNotOptimize(image->words);
    }
    state.counters["words"] = image->wordCount;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LaserImageEncodePicture)->Unit(benchmark::kMicrosecond);

// Simulate with the preview's drawing settings (scanner and position on, factors 1.0, 0.85,
// 1.05, 1.11, oversampling range(0)) into its buffer of 131,072 samples, from an image of points
// output six times each that fills the buffer. Items are samples.
void BM_LaserImageSimulate(benchmark::State& state) {
    constexpr int32_t kCapacity = 131072;
    const auto oversampling = static_cast<int32_t>(state.range(0));
    auto image = std::make_unique<LLaserPreviewImage>();
    image->EncodePicture(StarPicture(48000, 6), 0, 30000.0F, 3, 0.1F, 0.1F, 0, 0);
    std::vector<LLaserPreviewSample> samples(kCapacity);
    LLaserPreviewImageInfo info;
    int32_t count = 0;
    for (auto _ : state) {
        count = image->Simulate(samples.data(), kCapacity, &info, true, true, 1.0F, 0.85F, 1.05F,
                                1.11F, oversampling, nullptr, nullptr);
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["samples"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LaserImageSimulate)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
