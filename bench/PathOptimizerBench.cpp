#include "conversion/engine/ConversionPipeline.h"
#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/passes/LPathOptimizer.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// A picture of `strokes` strokes as the line extraction and the recombiner leave them: short
// open strokes of 2 to 4 points (lengths up to 0.1) and, one in eight, small closed contours,
// spread at random over -1 .. 1 in x and y (fixed seed).
LPic Scattered(int32_t strokes) {
    std::mt19937 rng(20240611u + static_cast<uint32_t>(strokes));
    std::uniform_real_distribution<double> place(-0.95, 0.95);
    std::uniform_real_distribution<double> step(-0.05, 0.05);
    LPic pic;
    for (int32_t s = 0; s < strokes; ++s) {
        const double x = place(rng);
        const double y = place(rng);
        const bool closed = s % 8 == 0;
        const int32_t n = closed ? 4 : 2 + s % 3;
        LPicPoint p;
        for (int32_t k = 0; k < n; ++k) {
            p.Init(x + (k == 0 ? 0.0 : step(rng)), y + (k == 0 ? 0.0 : step(rng)), 0.0,
                   LZdvXColor(), false, 0, false);
            static_cast<void>(pic.Append(p));
        }
        p.Init(x, y, 0.0, LZdvXColor(), true, 0, false);
        if (!closed) {
            p.x += step(rng);
        }
        static_cast<void>(pic.Append(p));
    }
    return pic;
}

// The ends of the strokes of a picture whose strokes all end with the blank flag.
struct Ends {
    LVector3Dt<double> head;
    LVector3Dt<double> tail;
};

std::vector<Ends> StrokeEnds(const LPic& pic) {
    std::vector<Ends> ends;
    int32_t first = 0;
    for (int32_t i = 0; i < pic.GetCount(); ++i) {
        if (pic[i].blank) {
            ends.push_back({pic[first], pic[i]});
            first = i + 1;
        }
    }
    return ends;
}

// The blanked travel of a tour of strokes (each entered at `head` unless reversed), the jump
// from the last back to the first included, as the optimiser counts it.
double TourTravel(const std::vector<Ends>& ends,
                  const std::vector<std::pair<int32_t, bool>>& tour) {
    double travel = 0.0;
    for (std::size_t k = 0; k < tour.size(); ++k) {
        const auto& [from, fromReversed] = tour[k == 0 ? tour.size() - 1 : k - 1];
        const auto& [to, toReversed] = tour[k];
        travel += Distance(fromReversed ? ends[from].head : ends[from].tail,
                           toReversed ? ends[to].tail : ends[to].head);
    }
    return travel;
}

double PictureTravel(const LPic& pic) {
    const std::vector<Ends> ends = StrokeEnds(pic);
    std::vector<std::pair<int32_t, bool>> tour;
    for (int32_t s = 0; s < static_cast<int32_t>(ends.size()); ++s) {
        tour.emplace_back(s, false);
    }
    return TourTravel(ends, tour);
}

// Greedy nearest neighbour from stroke 0: the next stroke is the one with the nearest end, entered
// there.
std::vector<std::pair<int32_t, bool>> GreedyTour(const std::vector<Ends>& ends) {
    const int32_t n = static_cast<int32_t>(ends.size());
    std::vector<bool> used(n, false);
    std::vector<std::pair<int32_t, bool>> tour;
    tour.emplace_back(0, false);
    used[0] = true;
    LVector3Dt<double> at = ends[0].tail;
    for (int32_t step = 1; step < n; ++step) {
        int32_t best = -1;
        bool bestReversed = false;
        double bestDistance = 0.0;
        for (int32_t s = 0; s < n; ++s) {
            if (used[s]) {
                continue;
            }
            for (const bool reversed : {false, true}) {
                const double d = DistanceSq(at, reversed ? ends[s].tail : ends[s].head);
                if (best < 0 || d < bestDistance) {
                    best = s;
                    bestReversed = reversed;
                    bestDistance = d;
                }
            }
        }
        used[best] = true;
        tour.emplace_back(best, bestReversed);
        at = bestReversed ? ends[best].head : ends[best].tail;
    }
    return tour;
}

// 2-opt from the greedy tour: the run i .. j is reversed (each stroke entered from its other
// end) when that shortens the tour, first improvement, until a sweep finds none or after
// kTwoOptSweeps sweeps.
constexpr int32_t kTwoOptSweeps = 25;

std::vector<std::pair<int32_t, bool>> TwoOptTour(const std::vector<Ends>& ends) {
    std::vector<std::pair<int32_t, bool>> tour = GreedyTour(ends);
    const int32_t n = static_cast<int32_t>(tour.size());
    const auto entry = [&](int32_t k) {
        return tour[k].second ? ends[tour[k].first].tail : ends[tour[k].first].head;
    };
    const auto exit = [&](int32_t k) {
        return tour[k].second ? ends[tour[k].first].head : ends[tour[k].first].tail;
    };
    for (int32_t sweep = 0; sweep < kTwoOptSweeps; ++sweep) {
        bool improved = false;
        for (int32_t i = 1; i < n - 1; ++i) {
            for (int32_t j = i + 1; j < n; ++j) {
                const int32_t after = j + 1 < n ? j + 1 : 0;
                const double before =
                    Distance(exit(i - 1), entry(i)) + Distance(exit(j), entry(after));
                const double reversed =
                    Distance(exit(i - 1), exit(j)) + Distance(entry(i), entry(after));
                if (reversed < before - 1e-12) {
                    std::reverse(tour.begin() + i, tour.begin() + j + 1);
                    for (int32_t k = i; k <= j; ++k) {
                        tour[k].second = !tour[k].second;
                    }
                    improved = true;
                }
            }
        }
        if (!improved) {
            break;
        }
    }
    return tour;
}

// The travel of the input order, of the greedy tour and of 2-opt, per stroke count (computed
// once, outside the timing).
struct Baselines {
    double input;
    double greedy;
    double twoOpt;
};

const Baselines& BaselinesFor(int32_t strokes) {
    static std::map<int32_t, Baselines> cache;
    auto it = cache.find(strokes);
    if (it == cache.end()) {
        const std::vector<Ends> ends = StrokeEnds(Scattered(strokes));
        std::vector<std::pair<int32_t, bool>> input;
        for (int32_t s = 0; s < strokes; ++s) {
            input.emplace_back(s, false);
        }
        it = cache
                 .emplace(strokes,
                          Baselines{TourTravel(ends, input), TourTravel(ends, GreedyTour(ends)),
                                    TourTravel(ends, TwoOptTour(ends))})
                 .first;
    }
    return it->second;
}

// The pipeline's path optimisation of range(0) scattered strokes within a budget of range(1)
// ticks (o_optimize_timeout and o_optimize_timeout_step; o_optimize_fails high, so the budget
// ends it) on the program's clock. Counters: the blanked travel of the input, after the
// optimiser, of a greedy nearest-neighbour tour and of 2-opt from it; the optimiser's sweeps
// (3 moves per stroke each) per second.
void BM_PathOptimizer(benchmark::State& state) {
    const int32_t strokes = static_cast<int32_t>(state.range(0));
    const int32_t budget = static_cast<int32_t>(state.range(1));
    const Baselines& baselines = BaselinesFor(strokes);
    const LPic input = Scattered(strokes);
    LCvtCtx ctx;
    ctx.o_check_grp = false;
    ctx.o_optimize_timeout = budget;
    ctx.o_optimize_timeout_step = budget;
    ctx.o_optimize_fails = 9999;
    LCvtClockInterface& clock = GetProgramCvtClock();
    double after = 0.0;
    int64_t sweeps = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        LPic picture = input;
        LPathOptimizer optimizer(ctx, clock);
        const auto start = std::chrono::steady_clock::now();
        RunPathOptimizer(optimizer, picture, ctx, kOptimizeFirst, clock);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sweeps += optimizer.GetSweepCount();
        after = PictureTravel(picture);
        benchmark::DoNotOptimize(picture.GetPoints());
    }
    state.counters["input"] = baselines.input;
    state.counters["optimised"] = after;
    state.counters["greedy"] = baselines.greedy;
    state.counters["2-opt"] = baselines.twoOpt;
    state.counters["sweeps/s"] = seconds > 0.0 ? static_cast<double>(sweeps) / seconds : 0.0;
}
BENCHMARK(BM_PathOptimizer)
    ->ArgsProduct({{100, 1000, 10000}, {10, 100, 1000}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One optimisation run of range(0) scattered strokes with a budget too large to end it: the run
// ends when its threshold has fallen, so its time is the cost of a whole run.
void BM_PathOptimizerRun(benchmark::State& state) {
    const int32_t strokes = static_cast<int32_t>(state.range(0));
    const LPic input = Scattered(strokes);
    LCvtCtx ctx;
    ctx.o_check_grp = false;
    ctx.o_optimize_timeout = 60000;
    ctx.o_optimize_timeout_step = 60000;
    LCvtClockInterface& clock = GetProgramCvtClock();
    int64_t sweeps = 0;
    for (auto _ : state) {
        LPathOptimizer optimizer(ctx, clock);
        if (!optimizer.Load(input)) {
            state.SkipWithError("out of memory");
            break;
        }
        optimizer.Round(0);
        sweeps += optimizer.GetSweepCount();
        benchmark::DoNotOptimize(optimizer.GetCost());
    }
    state.counters["sweeps"] =
        benchmark::Counter(static_cast<double>(sweeps), benchmark::Counter::kAvgIterations);
    state.counters["sweeps/s"] =
        benchmark::Counter(static_cast<double>(sweeps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathOptimizerRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
