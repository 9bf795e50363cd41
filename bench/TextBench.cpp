/*
 * Times a natural-order sort of generated file names: the names are made once from a fixed seed,
 * and each iteration sorts a fresh copy of them.
 */
#include "system/base/StrHelpers.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Natural sort: range(0) file names of the shape "Show7\take12_Frame00042.png", with random
// numbers (some with leading zeros) and mixed letter case, sorted by StrCompareNatural with the
// system's quicksort.
void BM_NaturalSortFileNames(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const char* const stems[] = {"take", "Take", "TAKE", "shot", "Shot"};
    std::vector<XAString<char>> input;
    input.reserve(static_cast<size_t>(count));
    uint32_t seed = 1;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the remainder is taken
        // from the bits above the lowest eight.
        return (seed >> 8) % below;
    };
    for (int32_t i = 0; i < count; ++i) {
        std::string name = "Show" + std::to_string(next(20)) + "\\" + stems[next(5)] +
                           std::to_string(next(200)) + "_Frame";
        const std::string frame = std::to_string(next(100000));
        // Half the names are padded to five digits: 42 becomes 00042. The number stays below
        // 100000, and the min keeps the unsigned subtraction from wrapping.
        name += std::string(next(2) == 0 ? 5 - std::min<size_t>(frame.size(), 5) : 0, '0');
        name += frame + ".png";
        input.emplace_back(name.c_str());
    }
    std::vector<XAString<char>> work;
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so without this untimed copy later iterations would sort names
        // already in order.
        work = input;
        state.ResumeTiming();
        XAString<char> tmp;
        QuickSort(work.data(), tmp, 0, count - 1,
                  [](const XAString<char>& a, const XAString<char>& b) {
                      return StrCompareNatural(a.CStr(), b.CStr()) < 0;
                  });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NaturalSortFileNames)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
