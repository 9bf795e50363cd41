#include "bench/BenchFolder.h"
#include "platform/win/RegistryBackend.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Recording a stream file: range(0) raw images of range(1) words each (a dense laser frame at
// 8,000 words, 32 KB a record) on one channel at 25 images a second, written through the
// enciphered container to a file in a folder of the benchmark's own, index and close included.
// The key setting comes from a registry store in memory.
void BM_StreamRecordRawImages(benchmark::State& state) {
    const auto images = static_cast<int32_t>(state.range(0));
    const auto words = static_cast<int32_t>(state.range(1));
    std::unique_ptr<RegistryBackend> previous = SetRegistryBackend(MakeMemoryRegistryBackend());
    const BenchFolder folder;
    const std::string path = folder.Windows("record.lpv");

    auto image = std::make_unique<LLaserPreviewImage>();
    for (int32_t i = 0; i < words; ++i) {
        image->words[i] = static_cast<uint32_t>(i % 255 + 1) << 8; // Hold commands
    }
    image->wordCount = words;

    LLaserPreviewStream stream;
    for (auto _ : state) {
        if (!stream.CreateFile(path.c_str())) {
            state.SkipWithError("the file cannot be created");
            break;
        }
        for (int32_t i = 0; i < images; ++i) {
            const int64_t time = LLaserPreviewStream::kTimeOrigin + int64_t{40000} * i;
            if (!stream.WriteImage(0, 0, time, image.get(), 0, i + 1)) {
                state.SkipWithError("an image was not written");
                break;
            }
        }
        benchmark::DoNotOptimize(stream.Close(false));
    }
    state.SetBytesProcessed(state.iterations() * images * int64_t{words} * 4);
    static_cast<void>(SetRegistryBackend(std::move(previous)));
}
BENCHMARK(BM_StreamRecordRawImages)->Args({10000, 8000})->Unit(benchmark::kMillisecond);

} // namespace
