#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LSymbolHistogram.h"
#include "system/archive/LArchiveXString.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// The colour range of the image codec: 24-bit colours.
constexpr int32_t kColourRange = 1 << 24;
constexpr int32_t kMessageSymbols = 1'000'000;

// A message of kMessageSymbols symbols drawn from `distinct` symbols spread over the colour
// range, skewed so that low ranks come far more often (the square of a uniform rank), the
// histogram of that message and its table, built and prepared (empty when that failed).
struct Message {
    std::vector<int32_t> symbols;
    LSymbolHistogram histogram;
    LHuffTable table;
};

Message MakeMessage(int32_t distinct) {
    std::mt19937 random(7);
    std::vector<int32_t> alphabet(static_cast<size_t>(distinct));
    for (int32_t& symbol : alphabet) {
        symbol = static_cast<int32_t>(random() % kColourRange);
    }
    Message message;
    static_cast<void>(message.histogram.Init(0, kColourRange - 1));
    message.symbols.reserve(kMessageSymbols);
    for (int32_t i = 0; i < kMessageSymbols; ++i) {
        const uint64_t u = random() % static_cast<uint64_t>(distinct);
        const int32_t symbol =
            alphabet[static_cast<size_t>(u * u / static_cast<uint64_t>(distinct))];
        message.symbols.push_back(symbol);
        message.histogram.Add(symbol, 1);
    }
    if (!message.table.Build(message.histogram) || !message.table.PrepareEncode()) {
        message.table.Reset();
    }
    return message;
}

// Build: one table from a histogram of the 2^24 colour range holding range(0) distinct symbols
// (10^5 as a stream of many colours gives); items are distinct symbols.
void BM_HuffTableBuild(benchmark::State& state) {
    const Message message = MakeMessage(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        LHuffTable table;
        benchmark::DoNotOptimize(table.Build(message.histogram));
        benchmark::DoNotOptimize(table.GetRoot());
    }
    state.SetItemsProcessed(state.iterations() * message.histogram.GetDistinct());
}
BENCHMARK(BM_HuffTableBuild)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The message coded with its table in a memory archive.
XAString<char> Encoded(Message& message) {
    MemoryArchive out(0);
    {
        LBitLArchive bits(&out);
        for (const int32_t symbol : message.symbols) {
            message.table.Encode(symbol, bits);
        }
    }
    return out.GetString();
}

// Encode: 10^6 symbols of the skewed message over range(0) distinct colours into a memory
// archive; items are symbols.
void BM_HuffTableEncode(benchmark::State& state) {
    Message message = MakeMessage(static_cast<int32_t>(state.range(0)));
    if (!message.table.HasNodes()) {
        state.SkipWithError("no table");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Encoded(message).GetLength());
    }
    state.SetItemsProcessed(state.iterations() * kMessageSymbols);
}
BENCHMARK(BM_HuffTableEncode)->Arg(256)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Decode: the same message read back from the coded bytes; items are symbols.
void BM_HuffTableDecode(benchmark::State& state) {
    Message message = MakeMessage(static_cast<int32_t>(state.range(0)));
    if (!message.table.HasNodes()) {
        state.SkipWithError("no table");
        return;
    }
    const XAString<char> coded = Encoded(message);
    for (auto _ : state) {
        MemoryArchive in(coded, -1);
        LBitLArchive bits(&in);
        int64_t sum = 0;
        int32_t symbol = 0;
        for (int32_t i = 0; i < kMessageSymbols; ++i) {
            message.table.Decode(symbol, bits);
            sum += symbol;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMessageSymbols);
    state.SetBytesProcessed(state.iterations() * coded.GetLength());
}
BENCHMARK(BM_HuffTableDecode)->Arg(256)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
