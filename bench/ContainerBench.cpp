#include "bench/BenchTable.h"
#include "system/base/XArray.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A 64-byte plain record, the size of a laser point.
struct Record64 {
    double position[3];
    int32_t colour[4];
    int32_t flags[4];
    int32_t key;
    int32_t id;
};
static_assert(sizeof(Record64) == 64);

// Appends: range(0) records appended one at a time to an array with reserve range(1).
void BM_XArrayAppend(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t reserve = static_cast<int32_t>(state.range(1));
    Record64 record{};
    for (auto _ : state) {
        XArray<Record64> array;
        if (!array.SetReserve(reserve)) {
            state.SkipWithError("out of memory");
            break;
        }
        for (int32_t i = 0; i < count; ++i) {
            record.id = i;
            if (!array.Append(record)) {
                state.SkipWithError("out of memory");
                break;
            }
        }
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(sizeof(Record64)));
}
// Reserve 0 reallocates on every append (quadratic), so it runs on a smaller count. A reserve of
// 4096 grows the block by 2048 slots at a time, so 1M appends copy and fault in some 16 GB: more
// than two minutes, in full runs only.
BENCHMARK(BM_XArrayAppend)->Args({1 << 14, 0})->Unit(benchmark::kMillisecond);
VP_BENCHMARK_FULL(BM_XArrayAppend, ->Args({1 << 20, 4096})->Unit(benchmark::kMillisecond));

// QuickSort: range(0) records whose keys take range(1) distinct values (many ties when small).
void BM_QuickSort(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t distinct = static_cast<int32_t>(state.range(1));
    std::vector<Record64> input(static_cast<size_t>(count));
    uint32_t seed = 1;
    for (int32_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        input[static_cast<size_t>(i)].key = static_cast<int32_t>((seed >> 8) % distinct);
        input[static_cast<size_t>(i)].id = i;
    }
    std::vector<Record64> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        Record64 tmp{};
        QuickSort(work.data(), tmp, 0, count - 1,
                  [](const Record64& a, const Record64& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QuickSort)
    ->Args({1 << 20, 4})
    ->Args({1 << 20, 1})
    ->Args({1 << 20, 1 << 20})
    ->Unit(benchmark::kMillisecond);

} // namespace
