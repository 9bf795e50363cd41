#include "system/colours/ColorCubes.h"
#include "system/colours/LZdvXColor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Every benchmark takes the cube as range(0): 0 and 1 the 64-colour palette's cubes (levels,
// hue only), 2 the 256-colour cube, 3 the 65-row cube.
ColorCubeKind KindOf(const benchmark::State& state) {
    return static_cast<ColorCubeKind>(state.range(0));
}

const char* NameOf(ColorCubeKind kind) {
    switch (kind) {
    case ColorCubeKind::Nearest16:
        return "16 levels";
    case ColorCubeKind::Nearest16HueOnly:
        return "16 hue only";
    case ColorCubeKind::Nearest256:
        return "256";
    case ColorCubeKind::Nearest65:
        return "65";
    }
    return "";
}

int64_t CellsOf(ColorCubeKind kind) {
    return kind == ColorCubeKind::Nearest16 || kind == ColorCubeKind::Nearest16HueOnly
               ? 16 * 16 * 16
               : 32 * 32 * 32;
}

// Building one cube from scratch; items are cells.
void BM_ColorCubeBuild(benchmark::State& state) {
    const ColorCubeKind kind = KindOf(state);
    for (auto _ : state) {
        XRef<uint8_t> cube = BuildColorCube(kind);
        if (cube.IsNull()) {
            state.SkipWithError("out of memory");
            break;
        }
        benchmark::DoNotOptimize(cube.Get());
    }
    state.SetItemsProcessed(state.iterations() * CellsOf(kind));
    state.SetLabel(NameOf(kind));
}
BENCHMARK(BM_ColorCubeBuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The first lookup of a colour on an empty slot: build, install and one read.
void BM_ColorFirstLookup(benchmark::State& state) {
    const ColorCubeKind kind = KindOf(state);
    LColorCubeSlot slot;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookUpColorCube(kind, slot, 200, 100, 50));
        state.PauseTiming();
        slot.Release();
        state.ResumeTiming();
    }
    state.SetLabel(NameOf(kind));
}
BENCHMARK(BM_ColorFirstLookup)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Nearest palette colour of each point of a picture-sized run of 65536 pseudo-random colours,
// through the colour record (index and palette colour set), with the global cube in place.
void BM_ColorNearestPerPoint(benchmark::State& state) {
    const ColorCubeKind kind = KindOf(state);
    constexpr int32_t kPoints = 1 << 16;
    std::vector<LZdvXColor> input(kPoints);
    uint32_t seed = 1;
    for (LZdvXColor& color : input) {
        seed = seed * 1664525u + 1013904223u;
        color.SetRGB(static_cast<int32_t>(seed >> 24), static_cast<int32_t>((seed >> 16) & 0xFF),
                     static_cast<int32_t>((seed >> 8) & 0xFF));
    }
    auto apply = [kind](LZdvXColor& color) {
        switch (kind) {
        case ColorCubeKind::Nearest16:
            color.SetNearestPalette16(false, true);
            break;
        case ColorCubeKind::Nearest16HueOnly:
            color.SetNearestPalette16(true, true);
            break;
        case ColorCubeKind::Nearest256:
            color.SetNearestPalette256(true);
            break;
        case ColorCubeKind::Nearest65:
            color.SetNearestPalette65(true);
            break;
        }
    };
    LZdvXColor warm;
    apply(warm);
    std::vector<LZdvXColor> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        for (LZdvXColor& color : work) {
            apply(color);
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel(NameOf(kind));
}
BENCHMARK(BM_ColorNearestPerPoint)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
