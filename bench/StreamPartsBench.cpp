#include "stream/HArray.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// The time of one image at 60 images a second, in microseconds.
constexpr int64_t kFrameUs = 1000000 / 60;

// Query orders: playback asks for every frame's time in turn; a seeking user anywhere.
enum Order : int64_t { kSequential = 0, kRandom = 1 };

// FindByTime on an index list of range(0) images at 60 a second, over range(0) query times in
// the order range(1) names (a time inside each image, so every query finds an entry).
void BM_HArrayFindByTime(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    HArray list;
    for (int32_t i = 0; i < count; ++i) {
        if (!list.Append(static_cast<uint32_t>(64 + 4096 * i), kFrameUs * i)) {
            state.SkipWithError("out of memory");
            return;
        }
    }
    std::vector<int64_t> times(static_cast<size_t>(count));
    uint32_t seed = 1;
    for (int32_t i = 0; i < count; ++i) {
        seed = seed * 1664525U + 1013904223U;
        const int64_t image = state.range(1) == kSequential
                                  ? int64_t{i}
                                  : int64_t{(seed >> 8) % static_cast<uint32_t>(count)};
        times[static_cast<size_t>(i)] = kFrameUs * image + kFrameUs / 2;
    }
    for (auto _ : state) {
        for (const int64_t time : times) {
            benchmark::DoNotOptimize(list.FindByTime(time));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HArrayFindByTime)
    ->Args({30000, kSequential})
    ->Args({30000, kRandom})
    ->Unit(benchmark::kMicrosecond);

} // namespace
