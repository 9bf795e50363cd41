#include "bench/BenchTable.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/BigEndian.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The baseline: memcpy moving the same 64 MiB between a block of range(0) bytes and a 64 MiB
// buffer in memory, out of the block (range(1) = 0) or into it (1), as the file's cache pages
// are written and read.
void BM_MemcpyChunks(benchmark::State& state) {
    const auto chunk = static_cast<size_t>(state.range(0));
    const bool reading = state.range(1) == 1;
    std::vector<char> block(chunk, 'r');
    std::vector<char> file(static_cast<size_t>(kFileBytes), 'f');
    for (auto _ : state) {
        for (size_t done = 0; done < file.size(); done += chunk) {
            if (reading) {
                std::memcpy(block.data(), file.data() + done, chunk);
            } else {
                std::memcpy(file.data() + done, block.data(), chunk);
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_MemcpyChunks)
    ->ArgsProduct({{4096, 1024 * 1024}, {0, 1}})
    ->ArgNames({"chunk", "read"})
    ->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_FileArchiveRaw, BM_MemcpyChunks);

// 16 MiB of text as counted strings of range(0) bytes each (32: a name; 65536: a text block),
// written by a memory archive.
constexpr int64_t kStringTextBytes = 16 * 1024 * 1024;

XAString<char> CountedStrings(int32_t length) {
    const std::string text(static_cast<size_t>(length), 'n');
    const XAString<char> one(text.c_str());
    MemoryArchive out(0);
    for (int64_t done = 0; done < kStringTextBytes; done += length) {
        out.WriteString(one);
    }
    return out.GetString();
}

// Reading those strings back one by one with ReadString into an XAString, each a new string.
void BM_MemoryArchiveReadStrings(benchmark::State& state) {
    const auto length = static_cast<int32_t>(state.range(0));
    const XAString<char> data = CountedStrings(length);
    const int64_t count = kStringTextBytes / length;
    for (auto _ : state) {
        MemoryArchive in(data, -1);
        XAString<char> text;
        int64_t total = 0;
        for (int64_t i = 0; i < count; ++i) {
            total += in.ReadString(text, INT_MAX);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kStringTextBytes);
}
BENCHMARK(BM_MemoryArchiveReadStrings)->Arg(32)->Arg(65536)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes read with the count forms written out, each string a new
// std::string.
void BM_StdStringReadStrings(benchmark::State& state) {
    const auto length = static_cast<int32_t>(state.range(0));
    const XAString<char> data = CountedStrings(length);
    const int64_t count = kStringTextBytes / length;
    for (auto _ : state) {
        const auto* p = reinterpret_cast<const uint8_t*>(data.CStr());
        std::string text;
        int64_t total = 0;
        for (int64_t i = 0; i < count; ++i) {
            uint32_t n = *p++;
            if (n == 0xFE) {
                n = LoadBigEndian16(p);
                p += 2;
            } else if (n == 0xFF) {
                n = LoadBigEndian32(p);
                p += 4;
            }
            text = std::string(reinterpret_cast<const char*>(p), n);
            p += n;
            total += static_cast<int64_t>(text.size());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * kStringTextBytes);
}
BENCHMARK(BM_StdStringReadStrings)->Arg(32)->Arg(65536)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_MemoryArchiveReadStrings, BM_StdStringReadStrings);

} // namespace
