// The interactive viewport rendering.
//
// BM_InteractiveRedraw: one redraw of a viewport (RenderViewportInteractive: Open, one laser frame
// extracted through the scene's camera and converted on the program's worker, Close, then the
// converted picture and the status text drawn into the viewport's graphics window) on the 100k
// scenes of the project's shared test scenes, in a 1024 x 1024 viewport, against its baseline
// BM_InteractiveRenderFrame: one frame of a final render of the same scene at the same size with
// the same record (Open, Render into a frame buffer, Close), as `vorpane render` makes it; the
// viewport should add little more than its drawing and its status. Both convert with the record's
// defaults (with which the render figures have always been measured) and the device "Bench",
// whose laser check needs no laser. One pass each (a frame of a 100k scene takes seconds); frames
// per second, wall time (the frame waits for its conversion). An absent scene is said to be
// absent.
//
// BM_DrawViewportResult: a converted picture of 100,000 points in random directions (lit moves,
// every tenth blanked, a colour change every 100th, as strokes of one object share theirs) drawn
// over a 1024 x 1024 viewport, against BM_BareViewportPolylines: the same two-point hPolyline
// calls, their pixels worked out before the timed loop. Both start from an empty record. Points per
// second.

#include "bench/BenchRender.h"
#include "bench/BenchTable.h"
#include "bench/SharedScenes.h"
#include "conversion/engine/LConvertKicker.h"
#include "platform/host/Bitmap.h"
#include "platform/host/Interface.h"
#include "platform/host/Viewport.h"
#include "plugin/InteractiveDisplay.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/files/Random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kViewportBenchPoints = 100000;

// A render of `renderer` on the started conversion globals, converted by a kicker of its own with
// conversions let through, the published record the defaults with the device "Bench".
class InteractiveBenchConversion {
public:
    explicit InteractiveBenchConversion(LVorpaneRenderer& renderer) {
        LCvtPars record;
        record.o_zdv_addr_or_name = "Bench";
        m_plugin.manager.PublishRecord(record);
        LConvertKicker& kicker = m_conversion.kicker;
        kicker.Register();
        kicker.GetJob().context.o_zdv_addr_or_name = "Bench";
        renderer.SetConversion(&kicker, nullptr);
        renderer.SetDeviceConnectionCheck([](CError*) { return true; });
    }
    InteractiveBenchConversion(const InteractiveBenchConversion&) = delete;
    InteractiveBenchConversion& operator=(const InteractiveBenchConversion&) = delete;

private:
    BenchConversion m_conversion;
    StartedPlugin m_plugin;
};

const RenderBenchScene* InteractiveBenchScene(benchmark::State& state) {
    const char* name = kRenderBenchScenes[state.range(0)];
    const RenderBenchScene& loaded =
        SharedSceneNamed<RenderBenchScene>(name, [](RenderBenchScene&) {});
    if (!loaded.error.empty()) {
        state.SkipWithError(loaded.error.c_str());
        return nullptr;
    }
    state.SetLabel(std::string(name) + ", frames per second");
    return &loaded;
}

// One redraw of the active viewport, looking through the scene's camera.
void BM_InteractiveRedraw(benchmark::State& state) {
    const RenderBenchScene* loaded = InteractiveBenchScene(state);
    if (loaded == nullptr) {
        return;
    }
    Interface* core = GetCOREInterface();
    ViewExp& viewport = core->GetActiveViewExp();
    if (viewport.SetView(VIEW_CAMERA, loaded->scene.FirstCamera()) == FALSE) {
        state.SkipWithError("the viewport cannot look through the camera");
        return;
    }
    viewport.getGW()->SetSize(kRenderBenchFrame, kRenderBenchFrame);
    core->SetRootNode(loaded->scene.Root());
    {
        LVorpaneRenderer renderer;
        InteractiveBenchConversion conversion(renderer);
        LVorpaneRenderer::ViewportStatus status;
        for (auto _ : state) {
            viewport.getGW()->ClearCalls();
            RenderViewportInteractive(renderer, 0, viewport, status);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["points"] = renderer.GetRenderResult().resultPointCount;
        state.counters["lines"] = static_cast<double>(viewport.getGW()->Calls().size());
    }
    core->SetRootNode(nullptr);
    core->ResetScene();
}

// One frame of a final render into a frame buffer, through the scene's camera.
void BM_InteractiveRenderFrame(benchmark::State& state) {
    const RenderBenchScene* loaded = InteractiveBenchScene(state);
    if (loaded == nullptr) {
        return;
    }
    BitmapInfo info;
    info.SetWidth(kRenderBenchFrame);
    info.SetHeight(kRenderBenchFrame);
    const std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                            [](Bitmap* b) { b->DeleteThis(); });
    if (!bitmap) {
        state.SkipWithError("out of memory");
        return;
    }
    GetCOREInterface()->SetRendTimeType(REND_TIMESINGLE);
    LVorpaneRenderer renderer;
    InteractiveBenchConversion conversion(renderer);
    RendParams rp;
    rp.width = kRenderBenchFrame;
    rp.height = kRenderBenchFrame;
    FrameRendParams frp;
    for (auto _ : state) {
        if (renderer.Open(loaded->scene.Root(), loaded->scene.FirstCamera(), nullptr, rp,
                          nullptr) != 1 ||
            renderer.Render(0, bitmap.get(), frp, nullptr) != 1) {
            state.SkipWithError("the frame failed");
            break;
        }
        renderer.Close(nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["points"] = renderer.GetRenderResult().resultPointCount;
}

BENCHMARK(BM_InteractiveRedraw)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InteractiveRenderFrame)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
VP_BENCHMARK_BASELINE(BM_InteractiveRedraw, BM_InteractiveRenderFrame);

// The picture of BM_DrawViewportResult.
LPic ViewportBenchPicture() {
    LPic picture;
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    SeedRandomState(4711, &s1, &s2);
    const auto coordinate = [&] { return RandomBelowState(20001, &s1, &s2) / 10000.0 - 1.0; };
    for (int i = 0; i < kViewportBenchPoints; ++i) {
        LPicPoint point;
        point.x = coordinate();
        point.y = coordinate();
        point.blank = i % 10 == 9;
        point.color.SetRGB(i / 100 % 2 == 0 ? 255 : 0, 128, 64);
        if (!picture.Append(point)) {
            return LPic();
        }
    }
    return picture;
}

// DrawViewportResult into a 1024 x 1024 viewport drawn by a frame of the same size.
void BM_DrawViewportResult(benchmark::State& state) {
    const LPic picture = ViewportBenchPicture();
    if (picture.GetCount() != kViewportBenchPoints) {
        state.SkipWithError("out of memory");
        return;
    }
    GraphicsWindow gw;
    gw.SetSize(kRenderBenchFrame, kRenderBenchFrame);
    LVorpaneRenderer renderer;
    renderer.frameWidth = kRenderBenchFrame;
    renderer.frameHeight = kRenderBenchFrame;
    renderer.cvtPars.o_max_display_in_views = true;
    renderer.cvtPars.o_max_clear_bg = false;
    renderer.SetCurrentGraphicsWindow(&gw);
    for (auto _ : state) {
        gw.ClearCalls();
        renderer.DrawViewportResult(&picture);
        benchmark::DoNotOptimize(gw.Calls().data());
    }
    renderer.SetCurrentGraphicsWindow(nullptr);
    state.SetItemsProcessed(state.iterations() * kViewportBenchPoints);
    state.SetLabel("points per second");
}

// The same lines as bare hPolyline calls.
void BM_BareViewportPolylines(benchmark::State& state) {
    const LPic picture = ViewportBenchPicture();
    if (picture.GetCount() != kViewportBenchPoints) {
        state.SkipWithError("out of memory");
        return;
    }
    const double half = kRenderBenchFrame / 2.0;
    std::vector<IPoint3> lines;
    for (int32_t i = 0; i + 1 < picture.GetCount(); ++i) {
        if (!picture[i].blank) {
            for (const LPicPoint* p : {&picture[i], &picture[i + 1]}) {
                lines.emplace_back(static_cast<int>(half + half * p->x),
                                   static_cast<int>(half - half * p->y), 0);
            }
        }
    }
    GraphicsWindow gw;
    gw.SetSize(kRenderBenchFrame, kRenderBenchFrame);
    for (auto _ : state) {
        gw.ClearCalls();
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            gw.hPolyline(2, &lines[i], nullptr, FALSE, nullptr);
        }
        benchmark::DoNotOptimize(gw.Calls().data());
    }
    state.SetItemsProcessed(state.iterations() * kViewportBenchPoints);
    state.SetLabel("points per second");
}

BENCHMARK(BM_DrawViewportResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareViewportPolylines)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_DrawViewportResult, BM_BareViewportPolylines);

} // namespace
