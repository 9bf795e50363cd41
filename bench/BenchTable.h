#pragma once

// The one table that vp_bench (and so scripts/bench) prints, and what a benchmark declares for
// it. Every benchmark of the program gets a row; nothing has to be listed anywhere else.
//
//   benchmark                                figure  unit          baseline  ratio  note
//   BM_SocketArchiveFrameThroughput/262144    2.913  GB/s             4.210  0.69x  vs BM_RawTcp...
//   BM_RawTcpThroughput/262144                4.210  GB/s
//   BM_BatchOfValues/3560                     1.071  M items/s        1.102  0.97x  vs .../356
//
// - Rows come in the order the benchmarks were registered, the instances of one benchmark
//   together (the long series of a full run join their benchmark's rows).
// - The figure is a rate, so that higher is better in every row: bytes per second when the
//   benchmark counts bytes (SetBytesProcessed), else items per second (SetItemsProcessed), else
//   runs of the timed loop per second. Every rate is per second of wall time, also where the
//   library measured the main thread's CPU time (a benchmark whose work runs on worker threads
//   would otherwise read faster than the clock on the wall shows); the rate counters among the
//   further counters alike. The unit carries the prefix (k, M, G) that keeps the figure
//   readable; the baseline is given in the row's unit.
// - A benchmark names its baseline with VP_BENCHMARK_BASELINE. The baseline is measured in the
//   same run; the ratio is the figure divided by the baseline's (above 1: faster). A benchmark
//   without a baseline, and one whose baseline did not run, leaves both columns empty.
// - The note holds the benchmark's label, its further counters and the name of its baseline; a
//   benchmark that failed (SkipWithError) has no figure and its error in the note.
//
// A default run leaves out the long series (VP_BENCHMARK_FULL); `--full` runs them as well.
// With `--benchmark_format=...` the program prints the library's own output instead.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

/// A benchmark function as BENCHMARK takes it.
using BenchFunction = void (*)(benchmark::State&);

/// Makes `baseline` the benchmark that the rows of `family` are compared with: each instance of
/// `family` with the instance of `baseline` that has the same arguments, else with the first
/// instance of `baseline`. A benchmark that names itself is a growth series: each instance is
/// compared with the first instance of the same benchmark. Returns true (for a static
/// initialiser).
bool AddBenchBaseline(const char* family, BenchFunction familyFunction, const char* baseline,
                      BenchFunction baselineFunction);

/// Instances of `function` (registered under `name`) made by `configure` in full runs only.
/// Returns true (for a static initialiser).
bool AddFullRunBenchmark(const char* name, BenchFunction function,
                         std::function<void(benchmark::internal::Benchmark*)> configure);

/// Registers the instances that AddFullRunBenchmark collected; the full run calls it once before
/// the benchmarks run.
void RegisterFullRunBenchmarks();

/// The display reporter that prints the table when the run is over.
std::unique_ptr<benchmark::BenchmarkReporter> NewBenchTableReporter();

#define VP_BENCH_JOIN2(a, b) a##b
#define VP_BENCH_JOIN(a, b) VP_BENCH_JOIN2(a, b)

/// VP_BENCHMARK_BASELINE(BM_SocketArchiveFrameThroughput, BM_RawTcpThroughput): the rows of the
/// first benchmark are compared with the second (see AddBenchBaseline).
#define VP_BENCHMARK_BASELINE(family, baseline)                                                    \
    [[maybe_unused]] static const bool VP_BENCH_JOIN(vpBenchBaseline, __LINE__) =                  \
        AddBenchBaseline(#family, family, #baseline, baseline)

/// VP_BENCHMARK_FULL(BM_BatchOfValues, ->Arg(35600)->Unit(benchmark::kMicrosecond)): instances
/// that only a full run makes (the long end of a series), configured as after BENCHMARK(...).
#define VP_BENCHMARK_FULL(function, ...)                                                           \
    [[maybe_unused]] static const bool VP_BENCH_JOIN(vpBenchFull, __LINE__) = AddFullRunBenchmark( \
        #function, function, [](benchmark::internal::Benchmark* b) { b __VA_ARGS__; })
