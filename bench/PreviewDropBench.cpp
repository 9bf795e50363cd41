// Dropping a tree of 10,000 files on the Super Preview window: collecting the files of the
// dropped folder and putting them in natural order, against a plain recursive walk of the same
// tree that only lists the names.

#include "bench/BenchFolder.h"
#include "bench/BenchTable.h"
#include "previewwindow/LSuperPreview.h"
#include "system/base/StrHelpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// 100 folders of 100 stream files each, made once.
const BenchFolder& DropBenchTree() {
    static const BenchFolder folder;
    static const bool made = [] {
        for (int d = 0; d < 100; ++d) {
            for (int f = 0; f < 100; ++f) {
                folder.MakeFile("tree/d" + std::to_string(d) + "/s" + std::to_string(f) + ".lpv");
            }
        }
        return true;
    }();
    static_cast<void>(made);
    return folder;
}

void BM_PreviewDropTree(benchmark::State& state) {
    const std::string root = DropBenchTree().PathOf("tree");
    LSuperPreview preview(false);
    for (auto _ : state) {
        XArray<XAString<char>> list;
        std::set<std::string> visited;
        if (!preview.Player().CollectDroppedPath(root.c_str(), list, visited) ||
            list.GetCount() != 10000) {
            state.SkipWithError("the tree was not collected");
            break;
        }
        std::sort(list.begin(), list.begin() + list.GetCount(),
                  [](const XAString<char>& a, const XAString<char>& b) {
                      return StrCompareNatural(a.CStr(), b.CStr()) < 0;
                  });
        benchmark::DoNotOptimize(list[0].CStr());
    }
}
BENCHMARK(BM_PreviewDropTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drop of many single names (as a file manager hands over a selection): the list takes them in
// linear time.
void BM_PreviewDropNames(benchmark::State& state) {
    const std::string folder = DropBenchTree().Path().string();
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.push_back(folder + "/dropped" + std::to_string(i) + ".lpv");
    }
    LSuperPreview preview(false);
    for (auto _ : state) {
        XArray<XAString<char>> list;
        std::set<std::string> visited;
        for (const std::string& name : names) {
            if (!preview.Player().CollectDroppedPath(name.c_str(), list, visited)) {
                state.SkipWithError("a name was not collected");
                break;
            }
        }
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_PreviewDropNames)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlainRecursiveWalk(benchmark::State& state) {
    const std::filesystem::path root = DropBenchTree().Path() / "tree";
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                names.push_back(entry.path().string());
            }
        }
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_PlainRecursiveWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PreviewDropTree, BM_PlainRecursiveWalk);

} // namespace
