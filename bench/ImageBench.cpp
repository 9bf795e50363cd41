/*
 * Measures decoding of an in-memory PNG and JPEG made from the same kind of synthetic picture.
 * Each benchmark encodes its input before its timed loop. The two reader benchmarks pass a lambda
 * to one shared loop, while the libjpeg baseline runs its own loop on an identical JPEG.
 * Throughput counts bytes of the compressed file, not of the decoded pixels.
 */
#include "bench/BenchTable.h"
#include "system/archive/LArchiveXString.h"
#include "system/images/LJPegReader.h"
#include "system/images/LPngReader.h"
#include "tests/support/ImageFixtures.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// range(0) x range(1) RGB pixels: smooth gradients with some noise, like a photograph used as a
// background image.
ImageBytes Photo(int width, int height) {
    ImageBytes rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    // The fixed start value gives the same noise on every call, so benchmarks that encode the same
    // size at the same quality time the same input.
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top two bits of the seed add noise of 0 to 3; at x = 1919 the sum is at most 239
            // + 3 = 242, which fits a byte.
            rgb.push_back(static_cast<uint8_t>(x / 8 + (seed >> 30)));
            rgb.push_back(static_cast<uint8_t>(y / 4));
            rgb.push_back(static_cast<uint8_t>((x + y) / 12));
        }
    }
    return rgb;
}

// Decodes `file` from a memory archive with `read` once per iteration.
template <class Read>
void DecodeLoop(benchmark::State& state, const ImageBytes& file, Read read) {
    for (auto _ : state) {
        // A new archive per iteration makes each read start at the first byte; its construction is
        // timed too.
        LArchiveXString<XAString<char>> archive(file.data(), static_cast<int32_t>(file.size()),
                                                false);
        HBitmap bitmap;
        const CError error = read(bitmap, archive);
        if (error.IsError()) {
            // Leaving right after the skip matters: a range-for loop over the state must not go on
            // once an error is reported.
            state.SkipWithError(error.GetErrorText().CStr());
            return;
        }
        benchmark::DoNotOptimize(bitmap.GetRow(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}

// LPngReader of a range(0) x range(1) 8-bit RGB PNG from memory.
void BM_ReadPng(benchmark::State& state) {
    PngSpec spec;
    spec.width = static_cast<png_uint_32>(state.range(0));
    spec.height = static_cast<png_uint_32>(state.range(1));
    spec.rows = Photo(static_cast<int>(spec.width), static_cast<int>(spec.height));
    const ImageBytes file = EncodePng(spec);
    DecodeLoop(state, file, [](HBitmap& bitmap, LArchiveBase& archive) {
        LPngReader reader(false);
        return reader.Read(bitmap, nullptr, &archive);
    });
}
BENCHMARK(BM_ReadPng)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// LJPegReader of a range(0) x range(1) JPEG (quality 90) from memory, at full size.
void BM_ReadJpeg(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const ImageBytes file = EncodeJpeg(width, height, Photo(width, height), 90);
    DecodeLoop(state, file, [](HBitmap& bitmap, LArchiveBase& archive) {
        LJPegReader reader;
        return reader.Read(bitmap, nullptr, &archive, INT_MAX, INT_MAX);
    });
}
BENCHMARK(BM_ReadJpeg)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The baseline: libjpeg-turbo alone decoding the same file from memory into RGB rows, as a
// program that calls it directly does.
void BM_LibjpegDecode(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const ImageBytes file = EncodeJpeg(width, height, Photo(width, height), 90);
    // Allocated once and reused, so the baseline's timing leaves out this buffer: 1920 * 1080 * 3
    // = 6,220,800 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (auto _ : state) {
        jpeg_decompress_struct decoder{};
        jpeg_error_mgr errors{};
        // The error manager must be in place before the decoder is created, as creation can
        // already report through it.
        decoder.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decoder);
        jpeg_mem_src(&decoder, file.data(), static_cast<unsigned long>(file.size()));
        static_cast<void>(jpeg_read_header(&decoder, TRUE));
        // Reading the header sets a default output colour space, so the override belongs after it
        // and before decompression starts.
        decoder.out_color_space = JCS_RGB;
        static_cast<void>(jpeg_start_decompress(&decoder));
        const size_t stride = static_cast<size_t>(decoder.output_width) * 3;
        while (decoder.output_scanline < decoder.output_height) {
            // jpeg_read_scanlines advances output_scanline, which both moves this row pointer and
            // ends the loop.
            JSAMPROW row = pixels.data() + decoder.output_scanline * stride;
            static_cast<void>(jpeg_read_scanlines(&decoder, &row, 1));
        }
        // Finishing is valid only once every scanline has been read.
        static_cast<void>(jpeg_finish_decompress(&decoder));
        jpeg_destroy_decompress(&decoder);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_LibjpegDecode)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_ReadJpeg, BM_LibjpegDecode);

} // namespace
