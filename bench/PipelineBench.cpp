#include "bench/BenchTable.h"
#include "bench/HeapPeak.h"
#include "conversion/LCvtPars.h"
#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/picture/LPic.h"
#include "system/archive/CError.h"
#include "system/files/Random.h"
#include "system/files/XAFsName.h"
#include "tests/conversion/engine/PipelinePictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using pipeline_pictures::DefaultSet;
using pipeline_pictures::SteppingCvtClock;

// Adds up the time of every pass the pipeline runs, per pass.
class PassTimer final : public LCvtPassObserverInterface {
public:
    void BeforePass(LCvtPass /*pass*/, const LCvtPassArgs& /*args*/) override {
        m_start = std::chrono::steady_clock::now();
    }
    void AfterPass(LCvtPass pass, const LCvtPassArgs& /*args*/) override {
        m_total[static_cast<std::size_t>(pass)] += std::chrono::steady_clock::now() - m_start;
    }

    void Reset() { m_total.fill({}); }

    // "Recombine 0.120, ToDot 0.031, ...": milliseconds per frame of each pass that took at
    // least 1 % of the passes' time, the slowest first.
    std::string Breakdown(int64_t frames) const {
        std::vector<std::pair<double, LCvtPass>> passes;
        double all = 0.0;
        for (std::size_t i = 0; i < m_total.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(m_total[i]).count() /
                              static_cast<double>(std::max<int64_t>(frames, 1));
            all += ms;
            passes.emplace_back(ms, static_cast<LCvtPass>(i));
        }
        std::erase_if(passes, [all](const auto& p) { return p.first < 0.01 * all; });
        std::sort(passes.begin(), passes.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string text;
        for (const auto& [ms, pass] : passes) {
            char figure[32];
            std::snprintf(figure, sizeof figure, " %.3f", ms);
            text += (text.empty() ? "" : ", ") + std::string(GetCvtPassName(pass)) + figure;
        }
        return text;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    std::array<std::chrono::steady_clock::duration, kCvtPassCount> m_total{};
};

// Frames of an animation: the renderer's wireframe of a torus, turning 0.01 rad per frame.
constexpr int32_t kFrames = 8;

std::vector<LPic> AnimationFrames(int32_t points) {
    std::vector<LPic> frames;
    for (int32_t k = 0; k < kFrames; ++k) {
        frames.push_back(pipeline_pictures::WireframeOfPoints(points, 0.3 + 0.01 * k));
    }
    return frames;
}

enum class FrameKind {
    // Frame after frame of the animation: with the render set each one is correlated with the
    // one before it.
    Animation,
    // Every frame as if it were the first (no previous picture): with the render set the path
    // optimiser orders it, with a clock that stands still until it gives up improving.
    First,
    // As First, with the path optimiser left out (its pass changes nothing): the frame's work
    // outside the optimiser, whose figure is its own.
    FirstWithoutOptimizer,
};

int32_t SkipOptimizer(LCvtPassCall& /*call*/) {
    return 0;
}

// The whole pipeline, output step included (to a null sink: the controller display goes to no
// Send Task), with default set `set` over frames of about range(0) points. Items are input
// points. Counters: milliseconds per frame, the heap's peak during one frame (MiB) and the input
// points of a frame; the label holds the milliseconds per frame of the passes that took at least
// 1 % of the passes' time, the slowest first.
void RunPipeline(benchmark::State& state, int32_t set, FrameKind kind) {
    const std::vector<LPic> frames = AnimationFrames(static_cast<int32_t>(state.range(0)));
    LCvtCtxResult ctx;
    ctx.Assign(DefaultSet(set), LCvtPars::AllGroups);
    SteppingCvtClock clock;
    PassTimer timer;
    LCvtJobEnvironment env;
    env.clock = &clock;
    env.observer = &timer;
    LCvtPassTable passes = GetBuiltCvtPasses();
    if (kind == FrameKind::FirstWithoutOptimizer) {
        passes[static_cast<std::size_t>(LCvtPass::OptimizePath)] = &SkipOptimizer;
        env.passes = &passes;
    }
    const XAFsName<char> name;
    const auto convert = [&](std::size_t k) {
        if (kind != FrameKind::Animation) {
            ctx.SetPreviousPicture({});
        }
        return ConvertAndOutput(ctx, frames[k % frames.size()], name, env);
    };

    // One frame before (so that the render set has a previous picture), one for the peak.
    ResetRandom();
    CError error = convert(0);
    int64_t peak = 0;
    if (!error.IsError()) {
        const HeapPeakScope heap;
        error = convert(1);
        peak = heap.GetPeakBytes();
    }
    if (error.IsError()) {
        state.SkipWithError(error.GetErrorText().CStr());
        return;
    }
    timer.Reset();
    std::size_t k = 2;
    int64_t points = 0;
    for (auto _ : state) {
        points += frames[k % frames.size()].GetCount();
        error = convert(k++);
        if (error.IsError()) {
            state.SkipWithError(error.GetErrorText().CStr());
            return;
        }
    }
    state.SetItemsProcessed(points);
    state.counters["ms/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["points"] = static_cast<double>(frames[0].GetCount());
    state.SetLabel(timer.Breakdown(state.iterations()));
}

void BM_PipelineRealTime(benchmark::State& state) {
    RunPipeline(state, 0, FrameKind::Animation);
}
BENCHMARK(BM_PipelineRealTime)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_PipelineRealTime, BM_PipelineRealTime);

void BM_PipelineRender(benchmark::State& state) {
    RunPipeline(state, 1, FrameKind::Animation);
}
BENCHMARK(BM_PipelineRender)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// Seconds per frame: its overlap removal grows faster than the picture (see the architecture).
VP_BENCHMARK_FULL(BM_PipelineRender, ->Arg(100000)->Unit(benchmark::kMillisecond));
VP_BENCHMARK_BASELINE(BM_PipelineRender, BM_PipelineRender);

void BM_PipelineRenderFirstFrame(benchmark::State& state) {
    RunPipeline(state, 1, FrameKind::First);
}
BENCHMARK(BM_PipelineRenderFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_FULL(BM_PipelineRenderFirstFrame, ->Arg(10000)->Unit(benchmark::kMillisecond));

// The render set's frame outside the optimiser: overlap removal and the passes after it.
void BM_PipelineRenderWithoutOptimizer(benchmark::State& state) {
    RunPipeline(state, 1, FrameKind::FirstWithoutOptimizer);
}
BENCHMARK(BM_PipelineRenderWithoutOptimizer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_FULL(BM_PipelineRenderWithoutOptimizer, ->Arg(100000)->Unit(benchmark::kMillisecond));

} // namespace

namespace {

// The hostile pictures of the pipeline's tests (PipelinePictures.h) at their full size: case
// range(0) of kHostileCases, converted with its set as the tests do (the path optimiser one
// sweep per round, two rounds). Items are input points; counter: the heap's peak (MiB).
void BM_PipelineHostile(benchmark::State& state) {
    const pipeline_pictures::HostileCase& c =
        pipeline_pictures::kHostileCases[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.name);
    const LPic input = c.picture(c.fullSize);
    const LPic next = pipeline_pictures::NextFrame(input, 0.002, 5);
    LCvtCtxResult ctx;
    ctx.Assign(DefaultSet(c.set), LCvtPars::AllGroups);
    if (c.tune != nullptr) {
        c.tune(ctx);
    }
    SteppingCvtClock clock(ctx.o_optimize_timeout_step);
    LCvtJobEnvironment env;
    env.clock = &clock;
    const XAFsName<char> name;
    const bool correlated = c.check == pipeline_pictures::HostileCheck::Correlated;
    for (auto _ : state) {
        ResetRandom();
        ctx.SetPreviousPicture({});
        CError error = ConvertAndOutput(ctx, input, name, env);
        if (!error.IsError() && correlated) {
            error = ConvertAndOutput(ctx, next, name, env);
        }
        if (error.IsError()) {
            state.SkipWithError(error.GetErrorText().CStr());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() *
                            (input.GetCount() + (correlated ? next.GetCount() : 0)));
}
// A second or so each: full runs only.
VP_BENCHMARK_FULL(
    BM_PipelineHostile,
        ->DenseRange(0, static_cast<int64_t>(std::size(pipeline_pictures::kHostileCases)) - 1)
        ->Unit(benchmark::kMillisecond));

} // namespace
