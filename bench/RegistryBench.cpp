#include "bench/BenchFolder.h"
#include "bench/BenchTable.h"
#include "platform/win/RegistryBackend.h"
#include "system/files/LRegKey.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A store folder whose hive holds `values` values "Value<i>" in the program's key "OpenGL",
// made once per count for the whole run (a large hive written value by value would take
// minutes). The first value is written through the registry calls; the others copy its line in
// the hive's file, so the set-up knows nothing of the file's format but that a value is a line.
const BenchFolder& HiveFolder(int64_t values) {
    static std::map<int64_t, std::unique_ptr<BenchFolder>> folders;
    std::unique_ptr<BenchFolder>& folder = folders[values];
    if (folder != nullptr) {
        return *folder;
    }
    folder = std::make_unique<BenchFolder>();
    {
        auto previous = SetRegistryBackend(MakeFileRegistryBackend(folder->Path().string()));
        static_cast<void>(LRegKey("OpenGL", true).WriteInt("Value0", 0));
        static_cast<void>(SetRegistryBackend(std::move(previous)));
    }
    const std::string file = folder->PathOf("HKEY_CURRENT_USER.txt");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string hive = text.str();
    const size_t name = hive.find("\"Value0\"");
    const size_t start = hive.rfind('\n', name) + 1;
    const size_t end = hive.find('\n', name) + 1;
    const std::string line = hive.substr(start, end - start);
    std::string more;
    for (int64_t i = 1; i < values; ++i) {
        std::string copy = line;
        copy.replace(name - start + 1, 6, "Value" + std::to_string(i));
        more += copy;
    }
    hive.insert(end, more);
    std::ofstream(file, std::ios::trunc) << hive;
    return *folder;
}

// The file store of HiveFolder(values) behind the registry calls for one benchmark; the previous
// store comes back at the end.
class FileStore {
public:
    explicit FileStore(int64_t values)
        : m_previous(SetRegistryBackend(MakeFileRegistryBackend(HiveFolder(values).Path()))) {}
    ~FileStore() { static_cast<void>(SetRegistryBackend(std::move(m_previous))); }
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

private:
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
VP_BENCHMARK_FULL(BM_RegistryOpenAndReadBool, ->Arg(10000));

// Writing one changed value: the hive's text through a temporary file, flushed to the disk and
// renamed. Waiting for the disk is the cost, so the rate is per second of wall time.
void BM_RegistryWriteInt(benchmark::State& state) {
    const FileStore store(state.range(0));
    LRegKey key("OpenGL", true);
    int32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key.WriteInt("Counter", ++n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryWriteInt)->Arg(6)->Arg(1000)->UseRealTime();
VP_BENCHMARK_FULL(BM_RegistryWriteInt, ->Arg(10000)->UseRealTime());

} // namespace
