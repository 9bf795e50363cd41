// The path optimiser: the pipeline's run loop on random strokes and on the render set's pictures
// of two shared scenes, its tour against a greedy order and 2-opt, and its time to the end of its
// rules against the array implementation it replaced (the tests' oracle).

#include "bench/BenchRender.h"
#include "bench/BenchTable.h"
#include "bench/SharedScenes.h"
#include "conversion/engine/ConversionPipeline.h"
#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/passes/LPathOptimizer.h"
#include "conversion/passes/NearEndTwoOpt.h"
#include "conversion/passes/NearestEndOrder.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/files/Random.h"
#include "system/files/XAFsName.h"
#include "tests/conversion/engine/PipelinePictures.h"
#include "tests/conversion/passes/ArrayPathOptimizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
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

using Tour = std::vector<std::pair<int32_t, bool>>;

// Greedy nearest neighbour from stroke 0: the next stroke is the one with the nearest end, entered
// there (the library's nearest-end order, where the optimiser starts).
Tour GreedyTour(const std::vector<Ends>& ends) {
    XArray<LOrderStroke> strokes;
    XArray<LOrderStop> order;
    Tour tour;
    if (!strokes.SetSize(static_cast<int32_t>(ends.size()))) {
        return tour;
    }
    for (std::size_t s = 0; s < ends.size(); ++s) {
        strokes[static_cast<int32_t>(s)] = LOrderStroke{ends[s].head, ends[s].tail, 0};
    }
    if (NearestEndOrder(strokes, order)) {
        for (const LOrderStop& stop : order) {
            tour.emplace_back(stop.stroke, stop.reversed);
        }
    }
    return tour;
}

// 2-opt from the greedy tour: the run i .. j is reversed (each stroke entered from its other
// end) when that shortens the tour, first improvement, until a sweep finds none or after
// kTwoOptSweeps sweeps.
constexpr int32_t kTwoOptSweeps = 25;

Tour TwoOptTour(const std::vector<Ends>& ends) {
    Tour tour = GreedyTour(ends);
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

// 2-opt over the nearest ends (the library's, which shortens the optimiser's start) from the
// greedy tour, for tours too long for the full 2-opt above.
Tour NeighbourTwoOptTour(const std::vector<Ends>& ends) {
    XArray<LOrderStroke> strokes;
    XArray<LOrderStop> order;
    Tour tour;
    for (const Ends& e : ends) {
        if (!strokes.Append(LOrderStroke{e.head, e.tail, 0})) {
            return tour;
        }
    }
    if (NearestEndOrder(strokes, order) && NearEndTwoOpt(strokes, order)) {
        for (const LOrderStop& stop : order) {
            tour.emplace_back(stop.stroke, stop.reversed);
        }
    }
    return tour;
}

// The optimiser's starting order alone on range(0) scattered strokes: the greedy nearest-end
// order, then the 2-opt over the nearest ends; counters the length of each and the seconds of the
// 2-opt.
void BM_NearEndTwoOpt(benchmark::State& state) {
    const std::vector<Ends> ends = StrokeEnds(Scattered(static_cast<int32_t>(state.range(0))));
    XArray<LOrderStroke> strokes;
    for (const Ends& e : ends) {
        if (!strokes.Append(LOrderStroke{e.head, e.tail, 0})) {
            state.SkipWithError("out of memory");
            return;
        }
    }
    Tour greedy;
    Tour shortened;
    for (auto _ : state) {
        state.PauseTiming();
        XArray<LOrderStop> order;
        if (!NearestEndOrder(strokes, order)) {
            state.SkipWithError("no order");
            return;
        }
        greedy.clear();
        for (const LOrderStop& stop : order) {
            greedy.emplace_back(stop.stroke, stop.reversed);
        }
        state.ResumeTiming();
        if (!NearEndTwoOpt(strokes, order)) {
            state.SkipWithError("out of memory");
            return;
        }
        shortened.clear();
        for (const LOrderStop& stop : order) {
            shortened.emplace_back(stop.stroke, stop.reversed);
        }
    }
    state.counters["greedy"] = TourTravel(ends, greedy);
    state.counters["2-opt"] = TourTravel(ends, shortened);
}
BENCHMARK(BM_NearEndTwoOpt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_FULL(BM_NearEndTwoOpt, ->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond));

// The full 2-opt up to this many strokes, the nearest-end 2-opt above.
constexpr std::size_t kFullTwoOptStrokes = 10000;

// The travel of the input order, of the greedy tour and of 2-opt for the strokes' ends
// (computed once per picture, outside the timing).
struct Baselines {
    double input = 0.0;
    double greedy = 0.0;
    double twoOpt = 0.0;
};

Baselines MeasureBaselines(const std::vector<Ends>& ends) {
    Tour input;
    for (int32_t s = 0; s < static_cast<int32_t>(ends.size()); ++s) {
        input.emplace_back(s, false);
    }
    return Baselines{TourTravel(ends, input), TourTravel(ends, GreedyTour(ends)),
                     TourTravel(ends, ends.size() <= kFullTwoOptStrokes
                                          ? TwoOptTour(ends)
                                          : NeighbourTwoOptTour(ends))};
}

const Baselines& BaselinesFor(int32_t strokes) {
    static std::map<int32_t, Baselines> cache;
    auto it = cache.find(strokes);
    if (it == cache.end()) {
        it = cache.emplace(strokes, MeasureBaselines(StrokeEnds(Scattered(strokes)))).first;
    }
    return it->second;
}

void SetBaselineCounters(benchmark::State& state, const Baselines& baselines) {
    state.counters["input"] = baselines.input;
    state.counters["greedy"] = baselines.greedy;
    state.counters["2-opt"] = baselines.twoOpt;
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
    SetBaselineCounters(state, baselines);
    state.counters["optimised"] = after;
    state.counters["sweeps/s"] = seconds > 0.0 ? static_cast<double>(sweeps) / seconds : 0.0;
}
// The budgets of 10 and 100 ms; 1000 ms (ten seconds a run: the optimiser works to its budget)
// in full runs only.
BENCHMARK(BM_PathOptimizer)
    ->ArgsProduct({{100, 1000, 10000}, {10, 100}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
VP_BENCHMARK_FULL(BM_PathOptimizer, ->ArgsProduct({{100, 1000, 10000}, {1000}})
                                        ->Iterations(1)
                                        ->UseRealTime()
                                        ->Unit(benchmark::kMillisecond));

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

// The array implementation the optimiser replaced (the tests' oracle) behind the pipeline's
// loop: loaded through an optimiser, so that it starts from the same tour.
class ArrayLoop final : public LCvtPathOptimizerInterface {
public:
    ArrayLoop(const LCvtCtx& context, LCvtClockInterface& clock)
        : m_context(context), m_clock(clock), m_loader(context, clock) {}

    bool Load(const LPic& picture) override {
        if (!m_loader.Load(picture)) {
            return false;
        }
        m_array.emplace(m_loader, m_context, m_clock);
        return true;
    }
    void Round(int32_t) override { m_array->RunThresholdAccepting(); }
    double GetCost() const override { return m_array->GetCost(); }
    LPic GetResult() override { return LPic(); }
    int64_t GetSweepCount() const { return m_array->GetSweepCount(); }

private:
    const LCvtCtx& m_context;
    LCvtClockInterface& m_clock;
    LPathOptimizer m_loader;
    std::optional<ArrayPathOptimizer> m_array;
};

// What one run of the pipeline's loop did.
struct LoopFigures {
    double travel = 0.0;
    double seconds = 0.0;
    int64_t moves = 0;
    int32_t rounds = 0;
    int32_t strokes = 0;
};

// The pipeline's loop over `optimizer` on `picture` (the generator reset first).
template <class Optimizer>
LoopFigures RunLoop(Optimizer& optimizer, const LPic& picture, const LCvtCtx& ctx,
                    LCvtClockInterface& clock) {
    LoopFigures figures;
    LPic working = picture;
    ResetRandom();
    const auto start = std::chrono::steady_clock::now();
    figures.rounds = RunPathOptimizer(optimizer, working, ctx, kOptimizeSecond, clock);
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.travel = optimizer.GetCost();
    return figures;
}

void ReportLoop(benchmark::State& state, const LoopFigures& figures, const Baselines& baselines) {
    SetBaselineCounters(state, baselines);
    state.counters["optimised"] = figures.travel;
    state.counters["strokes"] = figures.strokes;
    state.counters["rounds"] = figures.rounds;
    state.counters["seconds"] = figures.seconds;
    state.counters["ns/move"] =
        figures.moves > 0 ? figures.seconds * 1e9 / static_cast<double>(figures.moves) : 0.0;
    state.SetItemsProcessed(figures.moves);
}

// The render set's rules without their time limits (o_optimize_fails 2 runs without 1 %
// improvement end the loop; each run ends when its threshold has fallen) on range(0) scattered
// strokes, the tour starting from the nearest-end order (range(1) 0) or from picture order (1):
// the tour at the end of the loop against the greedy order and 2-opt, and the time it takes;
// beside them the tour the loop starts from and the time of loading it (the starting order made).
// The rate counts moves.
LCvtCtx ToTheEndContext() {
    LCvtCtx ctx;
    ctx.Assign(pipeline_pictures::DefaultSet(1), LCvtPars::AllGroups);
    ctx.o_check_grp = false;
    ctx.o_optimize_timeout = 60000;
    ctx.o_optimize_timeout_step = 60000;
    return ctx;
}

void BM_PathOptimizerToTheEnd(benchmark::State& state) {
    const int32_t strokes = static_cast<int32_t>(state.range(0));
    const LPic input = Scattered(strokes);
    const LCvtCtx ctx = ToTheEndContext();
    LCvtClockInterface& clock = GetProgramCvtClock();
    LoopFigures figures;
    const LTourStart start =
        state.range(1) == 0 ? LTourStart::NearestEnds : LTourStart::PictureOrder;
    for (auto _ : state) {
        LPathOptimizer optimizer(ctx, clock, start);
        figures = RunLoop(optimizer, input, ctx, clock);
        figures.moves = optimizer.GetSweepCount() * kOptimizerMovesPerStroke * strokes;
        figures.strokes = optimizer.GetStrokeCount();
        state.PauseTiming();
        LPathOptimizer loaded(ctx, clock, start);
        const auto loading = std::chrono::steady_clock::now();
        if (loaded.Load(input)) {
            state.counters["load s"] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - loading).count();
            state.counters["start"] = loaded.GetCost();
        }
        state.ResumeTiming();
    }
    ReportLoop(state, figures, BaselinesFor(strokes));
}
BENCHMARK(BM_PathOptimizerToTheEnd)
    ->ArgsProduct({{1000, 10000}, {0}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// range(1) 1: from picture order, as the optimiser started before the nearest-end order.
VP_BENCHMARK_FULL(BM_PathOptimizerToTheEnd, ->Args({100000, 0})
                                                ->Args({1000, 1})
                                                ->Args({10000, 1})
                                                ->Iterations(1)
                                                ->UseRealTime()
                                                ->Unit(benchmark::kMillisecond));

// The same moves made by the array implementation: the ratio of the rows is the ratio of the
// times to the end of the rules.
void BM_PathOptimizerToTheEndArray(benchmark::State& state) {
    const int32_t strokes = static_cast<int32_t>(state.range(0));
    const LPic input = Scattered(strokes);
    const LCvtCtx ctx = ToTheEndContext();
    LCvtClockInterface& clock = GetProgramCvtClock();
    LoopFigures figures;
    for (auto _ : state) {
        ArrayLoop optimizer(ctx, clock);
        figures = RunLoop(optimizer, input, ctx, clock);
        figures.moves = optimizer.GetSweepCount() * kOptimizerMovesPerStroke * strokes;
        figures.strokes = strokes;
    }
    ReportLoop(state, figures, BaselinesFor(strokes));
}
BENCHMARK(BM_PathOptimizerToTheEndArray)
    ->Args({1000, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
VP_BENCHMARK_FULL(BM_PathOptimizerToTheEndArray, ->Args({10000, 0})
                                                     ->Iterations(1)
                                                     ->UseRealTime()
                                                     ->Unit(benchmark::kMillisecond));
VP_BENCHMARK_BASELINE(BM_PathOptimizerToTheEnd, BM_PathOptimizerToTheEndArray);

// The render set's pictures that reach the path optimiser in a render of two shared scenes.
const char* const kOptimizerScenes[] = {"boxes_100k", "planes_100k"};

struct OptimizerScene {
    host::HostScene scene;
    std::string error;
    LPic picture;
};

// Keeps the picture the optimiser would get, and leaves it as it is.
LPic* g_capture = nullptr;
int32_t CaptureOptimizerInput(LCvtPassCall& call) {
    if (g_capture != nullptr) {
        *g_capture = call.picture;
    }
    return 0;
}

// The scene's frame (1024 x 1024, its camera) as the renderer extracts it, converted with the
// render set up to the path optimiser.
void PrepareOptimizerScene(OptimizerScene& loaded) {
    LVorpaneRenderer renderer;
    const BenchRender render(renderer, loaded.scene.Root(), loaded.scene.FirstCamera(), 1024);
    const FrameRendParams frp;
    if (!render.IsOpen() ||
        !renderer.RenderLaserFrame(true, false, 0, nullptr, frp, nullptr, nullptr, nullptr) ||
        !renderer.GetRenderResult().resultPictures[0]) {
        loaded.error = "the frame failed";
        return;
    }
    LCvtPassTable passes = GetBuiltCvtPasses();
    passes[static_cast<std::size_t>(LCvtPass::OptimizePath)] = &CaptureOptimizerInput;
    LCvtCtxResult ctx;
    ctx.Assign(pipeline_pictures::DefaultSet(1), LCvtPars::AllGroups);
    ctx.o_time_limit_en = false;
    pipeline_pictures::SteppingCvtClock clock;
    LCvtJobEnvironment env;
    env.clock = &clock;
    env.passes = &passes;
    g_capture = &loaded.picture;
    const CError error =
        ConvertAndOutput(ctx, *renderer.GetRenderResult().resultPictures[0], XAFsName<char>(), env);
    g_capture = nullptr;
    if (error.IsError() || loaded.picture.IsEmpty()) {
        loaded.error = "the conversion failed";
    }
}

// The render set's path optimisation of scene range(0)'s picture with the set's budgets (runs of
// at most 10 s, 60 s in all), on the program's clock, as a render makes it: the tour at the end,
// where it started (`start`: the nearest-end order with the scene's groups kept together), the
// time and moves per second; beside them the greedy order and 2-opt of the same strokes with
// the groups ignored, which the optimiser may not do.
void BM_PathOptimizerScene(benchmark::State& state) {
    const char* name = kOptimizerScenes[state.range(0)];
    const OptimizerScene& loaded = SharedSceneNamed<OptimizerScene>(name, PrepareOptimizerScene);
    if (!loaded.error.empty()) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    state.SetLabel(name);
    LCvtCtx ctx;
    ctx.Assign(pipeline_pictures::DefaultSet(1), LCvtPars::AllGroups);
    LCvtClockInterface& clock = GetProgramCvtClock();
    LoopFigures figures;
    Baselines baselines;
    for (auto _ : state) {
        LPathOptimizer optimizer(ctx, clock);
        figures = RunLoop(optimizer, loaded.picture, ctx, clock);
        figures.strokes = optimizer.GetStrokeCount();
        figures.moves = optimizer.GetSweepCount() * kOptimizerMovesPerStroke * figures.strokes;
        state.counters["groups"] = optimizer.GetSpanCount();
        state.PauseTiming();
        LPathOptimizer start(ctx, clock);
        if (start.Load(loaded.picture)) {
            state.counters["start"] = start.GetCost();
        }
        LPathOptimizer loader(ctx, clock, LTourStart::PictureOrder);
        if (loader.Load(loaded.picture)) {
            std::vector<Ends> ends;
            for (int32_t s = 0; s < loader.GetStrokeCount(); ++s) {
                ends.push_back({loader.GetStroke(s).head, loader.GetStroke(s).tail});
            }
            baselines = MeasureBaselines(ends);
        }
        state.ResumeTiming();
    }
    ReportLoop(state, figures, baselines);
}
BENCHMARK(BM_PathOptimizerScene)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
