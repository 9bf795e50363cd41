/*
 * Splits the command line between its own --full switch and the benchmark library, then runs the
 * registered benchmarks through either the library's own reporter or the table reporter. The long
 * series have to be registered before the run starts, or they would be left out of it.
 */
#include "bench/BenchTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

// vp_bench [--full] [library options]: runs the benchmarks and prints one table (BenchTable.h).
int main(int argc, char** argv) {
    bool full = false;
    bool libraryOutput = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--full") == 0) {
            full = true;
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_format", 18) == 0) {
            libraryOutput = true;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("vp_bench [--full] [options below]\n"
                        "  --full  also runs the long series (the long end of growth series)\n"
                        "  Without --benchmark_format the program prints one table of figures,\n"
                        "  baselines and ratios.\n\n");
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // The terminator keeps the list in the form of argv; count is taken before it is added, so it
    // is not counted as an argument.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    if (full) {
        RegisterFullRunBenchmarks();
    }
    if (libraryOutput) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        const auto table = NewBenchTableReporter();
        benchmark::RunSpecifiedBenchmarks(table.get());
    }
    benchmark::Shutdown();
    return 0;
}
