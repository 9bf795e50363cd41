// One laser frame through the renderer's per-frame driver (RenderLaserFrame: the frame's set-up,
// ExtractLaserFrame through the scene's camera, the depth step; no conversion, as no kicker is
// installed: RenderOutputBench.cpp times the frame end to end) on the 100k scenes of the project's
// shared test scenes, 1024 x 1024, default parameters, all cores. Frames per second is the
// benchmark's rate; the seconds of each phase the user sees in the progress window ("Pass 1...",
// "Prepare Tree...", "Rendering...", "Surface Intersections...") are counters, as the progress
// display's titles divide the frame. The scenes are read from the folder VORPANE_SCENES names, else
// `shared/scenes` beside the project; an absent scene is said to be absent. Importing is not timed.

#include "bench/BenchRender.h"
#include "bench/SharedScenes.h"
#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The four phase titles in the order a frame shows them.
// The edge pass names each node it walks ("Rendering 'Box'..."): a phase is known by the start of
// its title.
const char* const kPhases[] = {"Pass 1", "Prepare Tree", "Rendering", "Surface Intersections"};
constexpr int kPhaseCount = 4;

const RenderBenchScene& SceneNamed(const std::string& name) {
    return SharedSceneNamed<RenderBenchScene>(name, [](RenderBenchScene&) {});
}

// Progress that adds up the time from each phase title to the next (the last phase ends when
// the frame ends, Stop).
class PhaseClock final : public RendProgressCallback {
public:
    void SetTitle(const char* title) override {
        const std::string text = title;
        for (int i = 0; i < kPhaseCount; ++i) {
            if (text.starts_with(kPhases[i]) && i != m_current) {
                Stop();
                m_current = i;
                m_start = std::chrono::steady_clock::now();
            }
        }
    }
    int Progress(int, int) override { return RENDPROG_CONTINUE; }
    void SetSceneStats(int, int, int, int, int) override {}

    void Stop() {
        if (m_current >= 0) {
            seconds[m_current] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        }
        m_current = -1;
    }

    double seconds[kPhaseCount] = {};

private:
    int m_current = -1;
    std::chrono::steady_clock::time_point m_start;
};

// RenderLaserFrame on scene range(0), after a frame that warms the stores up.
void BM_RenderLaserFrame(benchmark::State& state) {
    const char* name = kRenderBenchScenes[state.range(0)];
    const RenderBenchScene& loaded = SceneNamed(name);
    if (!loaded.error.empty()) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    state.SetLabel(std::string(name) + ", frames per second");
    LVorpaneRenderer renderer;
    const BenchRender render(renderer, loaded.scene.Root(), loaded.scene.FirstCamera(),
                             kRenderBenchFrame);
    if (!render.IsOpen()) {
        state.SkipWithError("the render did not open");
        return;
    }
    const FrameRendParams frp;
    PhaseClock warmUp;
    if (!renderer.RenderLaserFrame(true, false, 0, nullptr, frp, nullptr, &warmUp, nullptr)) {
        state.SkipWithError("the frame failed");
        return;
    }
    PhaseClock phases;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            renderer.RenderLaserFrame(true, false, 0, nullptr, frp, nullptr, &phases, nullptr));
        phases.Stop();
    }
    state.SetItemsProcessed(state.iterations());
    const char* const counters[] = {"pass1Seconds", "treeSeconds", "renderingSeconds",
                                    "intersectionsSeconds"};
    for (int i = 0; i < kPhaseCount; ++i) {
        state.counters[counters[i]] =
            benchmark::Counter(phases.seconds[i], benchmark::Counter::kAvgIterations);
    }
    const XRef<LPic>& picture = renderer.GetRenderResult().resultPictures[0];
    state.counters["points"] = picture ? picture->GetCount() : -1;
    state.counters["triangles"] = renderer.geometry.faceData.GetCount() - 1;
}

BENCHMARK(BM_RenderLaserFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
