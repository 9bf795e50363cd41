#include "bench/BenchFolder.h"
#include "platform/win/RegistryBackend.h"
#include "system/defines/LRegKey.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The file store in a fresh folder behind the registry calls for one benchmark, with range(0)
// values in the program's key; the previous store comes back at the end.
class FileStore {
public:
    explicit FileStore(int64_t values)
        : m_previous(SetRegistryBackend(MakeFileRegistryBackend(m_folder.Path().string()))) {
        LRegKey key("OpenGL", true);
        for (int64_t i = 0; i < values; ++i) {
            (void)key.WriteInt(("Value" + std::to_string(i)).c_str(), static_cast<int32_t>(i));
        }
    }
    ~FileStore() { (void)SetRegistryBackend(std::move(m_previous)); }
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

private:
    BenchFolder m_folder;
    std::unique_ptr<RegistryBackend> m_previous;
};

// Opening a key for reading and reading one truth value, as the preview does for each of its
// switches: every call reads the hive's file again (to see other processes' changes).
void BM_RegistryOpenAndReadBool(benchmark::State& state) {
    const FileStore store(state.range(0));
    bool value = false;
    for (auto _ : state) {
        LRegKey key("OpenGL", false);
        benchmark::DoNotOptimize(key.ReadBool("Value1", &value));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryOpenAndReadBool)->Arg(6)->Arg(1000);

// Writing one changed value: the hive's text through a temporary file, flushed and renamed.
void BM_RegistryWriteInt(benchmark::State& state) {
    const FileStore store(state.range(0));
    LRegKey key("OpenGL", true);
    int32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key.WriteInt("Counter", ++n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryWriteInt)->Arg(6)->Arg(1000);

} // namespace
