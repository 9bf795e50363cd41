#include "bench/BenchTable.h"
#include "system/base/FormatText.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

// A status line of the conversion worker: frame, grouped point count, a time in fixed point,
// a scale in the automatic form and the device name in a cut field, with colour markup.
constexpr const char* kStatusFormat =
    "Frame %d: $$c1%k$$c0 points in %.^f ms, scale %u, device %.l";

void FormatStatusVa(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatTextV(buffer, format, args);
    va_end(args);
}

// range(0) status lines per iteration; range(1) selects how the arguments travel: 0 through the
// checked front end, 1 through a va_list.
void BM_FormatStatusLine(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const bool viaVaList = state.range(1) != 0;
    char buffer[kFormatBufferSize];
    for (auto _ : state) {
        for (int64_t i = 0; i < lines; ++i) {
            const int32_t frame = static_cast<int32_t>(i);
            const int32_t points = 1000 + static_cast<int32_t>(i % 250000);
            const double milliseconds = 0.125 * static_cast<double>(i % 4096);
            const double scale = 1.0 + static_cast<double>(i % 1000) / 3.0;
            if (viaVaList) {
                FormatStatusVa(buffer, kStatusFormat, frame, points, milliseconds, 6, 2, 12, scale,
                               "Merovantis ZDV 1", 12);
            } else {
                FormatText(buffer, kStatusFormat, frame, points, milliseconds, 6, 2, 12, scale,
                           "Merovantis ZDV 1", 12);
            }
            benchmark::DoNotOptimize(buffer);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_FormatStatusLine)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// The baseline: the C library's snprintf writing the nearest line it can (no grouping, "%g" for
// the automatic form), range(0) lines per iteration.
void BM_SnprintfStatusLine(benchmark::State& state) {
    const int64_t lines = state.range(0);
    char buffer[kFormatBufferSize];
    for (auto _ : state) {
        for (int64_t i = 0; i < lines; ++i) {
            const int32_t frame = static_cast<int32_t>(i);
            const int32_t points = 1000 + static_cast<int32_t>(i % 250000);
            const double milliseconds = 0.125 * static_cast<double>(i % 4096);
            const double scale = 1.0 + static_cast<double>(i % 1000) / 3.0;
            std::snprintf(buffer, sizeof buffer,
                          "Frame %d: $$c1%d$$c0 points in %.2f ms, scale %g, device %-12.12s",
                          frame, points, milliseconds, scale, "Merovantis ZDV 1");
            benchmark::DoNotOptimize(buffer);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_SnprintfStatusLine)->Arg(1000000)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_FormatStatusLine, BM_SnprintfStatusLine);

} // namespace
