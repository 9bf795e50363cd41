#include "system/defines/LArchiveFile.h"
#include "system/defines/LArchiveXString.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

constexpr int32_t kPrimitives = 10'000'000;

enum class Kind : int64_t { Integer = 0, Double = 1 };

void WritePrimitives(LArchiveBase& out, Kind kind) {
    if (kind == Kind::Integer) {
        for (int32_t i = 0; i < kPrimitives; ++i) {
            out.WriteU32(static_cast<uint32_t>(i) * 2654435761u);
        }
    } else {
        for (int32_t i = 0; i < kPrimitives; ++i) {
            out.WriteDouble(i * 0.5);
        }
    }
}

// Writing: range(0) selects 10^7 32-bit integers (0) or doubles (1), written one primitive at a
// time into a memory archive that starts empty and grows as it goes.
void BM_MemoryArchiveWritePrimitives(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    for (auto _ : state) {
        MemoryArchive out(0);
        WritePrimitives(out, kind);
        benchmark::DoNotOptimize(out.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * kPrimitives);
}
BENCHMARK(BM_MemoryArchiveWritePrimitives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading: the same 10^7 integers (0) or doubles (1), read back one primitive at a time from a
// memory archive over the written string.
void BM_MemoryArchiveReadPrimitives(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    MemoryArchive out(0);
    WritePrimitives(out, kind);
    const XAString<char> data = out.GetString();
    for (auto _ : state) {
        MemoryArchive in(data, -1);
        uint64_t sum = 0;
        double total = 0.0;
        if (kind == Kind::Integer) {
            for (int32_t i = 0; i < kPrimitives; ++i) {
                sum += in.ReadU32();
            }
        } else {
            for (int32_t i = 0; i < kPrimitives; ++i) {
                total += in.ReadDouble();
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kPrimitives);
}
BENCHMARK(BM_MemoryArchiveReadPrimitives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr int32_t kFileBytes = 64 * 1024 * 1024;

std::string BenchFilePath() {
    return (std::filesystem::temp_directory_path() / "vp-archive-bench.bin").string();
}

// Raw file transfer: 64 MiB written (range(1) = 0) or read (1) through a file archive in chunks
// of range(0) bytes (4 KiB, 1 MiB); chunks of at least the archive's buffer bypass it.
void BM_FileArchiveRaw(benchmark::State& state) {
    const auto chunk = static_cast<int32_t>(state.range(0));
    const bool reading = state.range(1) == 1;
    const std::string path = BenchFilePath();
    std::vector<char> block(static_cast<size_t>(chunk), 'r');
    if (reading) {
        LArchiveFile out(path.c_str(), LArchiveFile::kModeCreate, true);
        for (int32_t done = 0; done < kFileBytes; done += chunk) {
            out.WriteRaw(block.data(), chunk);
        }
        if (!out.Close(false)) {
            state.SkipWithError(out.GetErrorText().CStr());
            return;
        }
    }
    for (auto _ : state) {
        if (reading) {
            LArchiveFile in(path.c_str(), LArchiveFile::kModeRead, true);
            for (int32_t done = 0; done < kFileBytes; done += chunk) {
                benchmark::DoNotOptimize(in.ReadRaw(block.data(), chunk, chunk));
            }
            benchmark::DoNotOptimize(in.Close(false));
        } else {
            LArchiveFile out(path.c_str(), LArchiveFile::kModeCreate, true);
            for (int32_t done = 0; done < kFileBytes; done += chunk) {
                out.WriteRaw(block.data(), chunk);
            }
            benchmark::DoNotOptimize(out.Close(false));
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_FileArchiveRaw)
    ->ArgsProduct({{4096, 1024 * 1024}, {0, 1}})
    ->ArgNames({"chunk", "read"})
    ->Unit(benchmark::kMillisecond);

} // namespace
