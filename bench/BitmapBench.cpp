#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/BmpFile.h"
#include "system/bitmaps/BmpRle.h"
#include "system/bitmaps/HBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Fills a 32-bit bitmap with a smooth gradient and some noise, like a rendered frame.
HBitmap Frame32(int width, int height) {
    HBitmap bitmap = HBitmap::CreateRGB32("frame", width, height, false, false);
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[4 * x] = static_cast<uint8_t>(x + (seed >> 29));
            row[4 * x + 1] = static_cast<uint8_t>(y);
            row[4 * x + 2] = static_cast<uint8_t>(x ^ y);
            row[4 * x + 3] = 0;
        }
    }
    return bitmap;
}

// An 8-bit image of range(0) x range(1) pixels made of runs of 1 to 16 equal bytes over 16
// palette indices, as a laser preview with flat areas and edges has.
std::vector<uint8_t> Indexed(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    uint32_t seed = 7;
    size_t i = 0;
    while (i < pixels.size()) {
        seed = seed * 1664525u + 1013904223u;
        const size_t run = 1 + ((seed >> 16) & 15);
        const auto value = static_cast<uint8_t>((seed >> 24) & 15);
        for (size_t k = 0; k < run && i < pixels.size(); ++k) {
            pixels[i++] = value;
        }
    }
    return pixels;
}

// LoadBMP of a range(0) x range(1) 24-bit file (stored bottom row first) from memory, into a
// 32-bit bitmap.
void BM_LoadBmp24(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    LArchiveXString<XAString<char>> writer(width * height * 3 + 1024);
    if (!Frame32(width, height).WriteBMP(writer)) {
        state.SkipWithError("WriteBMP failed");
        return;
    }
    const XAString<char> file = writer.GetString();
    for (auto _ : state) {
        LArchiveXString<XAString<char>> reader(file, -1);
        HBitmap bitmap;
        benchmark::DoNotOptimize(LoadBMP(bitmap, reader, nullptr, true, false));
        benchmark::DoNotOptimize(bitmap.GetHeader());
    }
    state.SetBytesProcessed(state.iterations() * file.GetLength());
}
BENCHMARK(BM_LoadBmp24)->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// EncodeRLE8 of every row of a range(0) x range(1) 8-bit image.
void BM_EncodeRle8(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> pixels = Indexed(width, height);
    std::vector<uint8_t> out(RLE8EncodeBound(width));
    for (auto _ : state) {
        size_t total = 0;
        for (int y = 0; y < height; ++y) {
            total += EncodeRLE8(pixels.data() + static_cast<size_t>(y) * width, width, out.data(),
                                y == height - 1);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_EncodeRle8)->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// DecodeRLE8 of the same image encoded as one BI_RLE8 stream.
void BM_DecodeRle8(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> pixels = Indexed(width, height);
    std::vector<uint8_t> code;
    std::vector<uint8_t> row(RLE8EncodeBound(width));
    for (int y = 0; y < height; ++y) {
        const size_t n = EncodeRLE8(pixels.data() + static_cast<size_t>(y) * width, width,
                                    row.data(), y == height - 1);
        code.insert(code.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::vector<uint8_t> out(pixels.size());
    for (auto _ : state) {
        DecodeRLE8(code.data(), code.size(), out.data(), width, height);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_DecodeRle8)->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// HBitmap::Scale of a 32-bit 3840 x 2160 frame to range(0) x range(1).
void BM_Scale32(benchmark::State& state) {
    const HBitmap frame = Frame32(3840, 2160);
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const HBitmap scaled = frame.Scale(width, height);
        benchmark::DoNotOptimize(scaled.GetHeader());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
}
BENCHMARK(BM_Scale32)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace
