// The fog noise of the Super Preview: generating the volume of side n (64 or 256) with the base
// frequency 8 and 6 octaves, then its bytes, as a window does when no cache file exists. The
// figure is voxel-octaves a second; the peak heap of one generation is set against what it must
// hold, three float planes of (n + 4) cubed cells and the byte volume (about 228 MB at 256).

#include "bench/HeapPeak.h"
#include "preview/LPerlinNoise.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

constexpr int kFogBenchBaseFrequency = 8;
constexpr int kFogBenchOctaves = 6;

void BM_FogNoiseGenerate(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const double bordered = static_cast<double>(side + 4) * (side + 4) * (side + 4);
    const double voxels = static_cast<double>(side) * side * side;
    const double need = 3.0 * bordered * sizeof(float) + voxels;
    int64_t peak = 0;
    double seconds = 0.0; // of the generations alone, for the figure per voxel and octave
    for (auto _ : state) {
        const HeapPeakScope heap;
        const auto start = std::chrono::steady_clock::now();
        LPerlinNoiseFloat noise;
        LPerlinNoiseUChar bytes;
        if (!noise.Generate(side, side, side, kFogBenchBaseFrequency, kFogBenchOctaves, 0.5F, 0) ||
            !bytes.FromFloat(noise)) {
            state.SkipWithError("the generation failed");
            return;
        }
        benchmark::DoNotOptimize(bytes.GetData());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = heap.GetPeakBytes();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(voxels) * kFogBenchOctaves);
    state.counters["nsPerVoxelOctave"] =
        seconds * 1e9 / (static_cast<double>(state.iterations()) * voxels * kFogBenchOctaves);
    state.counters["peakHeapMiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["needMiB"] = need / (1024.0 * 1024.0);
    state.counters["peakOverNeed"] = static_cast<double>(peak) / need;
}

// The 256 cube once: a generation holds a quarter of a gigabyte.
BENCHMARK(BM_FogNoiseGenerate)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FogNoiseGenerate)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
