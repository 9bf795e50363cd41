#include "bench/BenchFolder.h"
#include "bench/BenchTable.h"
#include "platform/win/Path.h"
#include "system/files/CDirItor.h"
#include "system/files/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Translating a name of a folder that holds range(0) files: range(1) 0 types the names as they
// are on disk (one lstat), 1 types them in another case (a look-up in the folder).
void BM_TranslatePath(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BenchFolder folder;
    fs::create_directory(folder.Path() / "Media");
    for (int i = 0; i < count; ++i) {
        std::ofstream(folder.Path() / "Media" / ("Frame" + std::to_string(i) + ".png"));
    }
    const std::string name =
        folder.Windows(state.range(1) == 0 ? "Media/Frame7.png" : "MEDIA/frame7.PNG");
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TranslatePath(name.c_str(), out));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslatePath)->Args({100, 0})->Args({100, 1})->Args({10000, 1});

// A walk of a tree of range(0) folders of 100 files each, folders before their contents.
void BM_WalkTree(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    BenchFolder folder;
    for (int f = 0; f < folders; ++f) {
        const fs::path sub = folder.Path() / ("sub" + std::to_string(f));
        fs::create_directory(sub);
        for (int i = 0; i < 100; ++i) {
            std::ofstream(sub / ("file" + std::to_string(i) + ".dat"));
        }
    }
    const std::string pattern = folder.Windows("*.*");
    int64_t entries = 0;
    for (auto _ : state) {
        for (CDirItor walk(pattern.c_str(), 0x103); walk.IsCurrent(); walk.Skip()) {
            ++entries;
        }
    }
    state.SetItemsProcessed(entries);
}
BENCHMARK(BM_WalkTree)->Arg(10)->Unit(benchmark::kMillisecond);

// The CRC-32 of a block of range(0) bytes.
void BM_Crc32(benchmark::State& state) {
    const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0xA5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc32(data.data(), static_cast<int32_t>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1460)->Arg(1 << 20);

// The baseline: zlib's crc32 called directly on the same block.
void BM_ZlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0xA5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(1460)->Arg(1 << 20);
VP_BENCHMARK_BASELINE(BM_Crc32, BM_ZlibCrc32);

} // namespace
