// A render's frames end to end and the frame buffer's drawing.
//
// BM_RenderFrameEndToEnd: one laser frame through the renderer as a final render makes it
// (RenderLaserFrame: extraction through the scene's camera, the conversion on the program's
// worker, the frame buffer, an SWF frame) and its frame buffer written as a PNG file, on the 100k
// scenes of the project's shared test scenes, 1024 x 1024, default parameters; without a laser
// (the SWF movie and the PNG only), and with each frame written for the controller, which sends
// it to the fake controller on loopback and writes its picture file. Frames per second, wall
// time (the frame waits for the conversion on its worker). With range(2) 1 the frame is
// extracted and converted with the render set, each frame as the first of a render (no previous
// frame to follow: the path optimiser orders it), as `vorpane render` renders one frame (the
// record's defaults otherwise, with which these figures have always been measured); the
// counters then say where the time goes, in seconds of the last frame: the extraction and the
// conversion. An absent scene is said to be absent.
//
// BM_DrawToFrameBuffer: a converted picture of 2000 lines in random directions drawn into a
// 1024 x 1024 frame buffer (cleared first, as every frame is); the rate counts the pixels the
// lines cover, 2.5 per pixel of length along the line's major axis (a 1.5-pixel line touches two
// or three pixels across).

#include "bench/BenchRender.h"
#include "bench/BenchTable.h"
#include "bench/FakeCvtLink.h"
#include "bench/SharedScenes.h"
#include "controller/LCvtConnectionLink.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/engine/LCvtLink.h"
#include "platform/host/Bitmap.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/files/Random.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

using BitmapHolder = std::unique_ptr<Bitmap, void (*)(Bitmap*)>;

BitmapHolder NewFrameBitmap() {
    BitmapInfo info;
    info.SetWidth(kRenderBenchFrame);
    info.SetHeight(kRenderBenchFrame);
    return BitmapHolder(Bitmap::Create(info), [](Bitmap* b) { b->DeleteThis(); });
}

// A folder of its own below the system's temporary folder, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ignored;
        m_path = std::filesystem::temp_directory_path(ignored) /
                 ("vp-bench-render-" + std::to_string(NextRandom()));
        std::filesystem::create_directories(m_path, ignored);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] std::string PathOf(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// RenderLaserFrame and the PNG of scene range(0), with the controller when range(1) is 1, with
// the render set when range(2) is 1.
void BM_RenderFrameEndToEnd(benchmark::State& state) {
    const char* name = kRenderBenchScenes[state.range(0)];
    const bool controller = state.range(1) != 0;
    const bool renderSet = state.range(2) != 0;
    const RenderBenchScene& loaded =
        SharedSceneNamed<RenderBenchScene>(name, [](RenderBenchScene&) {});
    if (!loaded.error.empty()) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    state.SetLabel(std::string(name) + (controller ? ", to the fake controller" : ", no laser") +
                   (renderSet ? ", render set" : "") + ", frames per second");
    std::unique_ptr<FakeCvtLink> link;
    LCvtLinkInterface* previousLink = nullptr;
    if (controller) {
        link = std::make_unique<FakeCvtLink>();
        if (!link->installed) {
            state.SkipWithError(link->fake.GetSetupError().c_str());
            return;
        }
        previousLink = SetCvtLink(&GetCvtConnectionLink());
    }
    ScratchFolder folder;
    {
        BenchConversion conversion;
        LVorpaneRenderer renderer;
        renderer.SetConversion(&conversion.kicker, nullptr);
        // Frames at a fixed rate of 25 into the SWF movie, and with the controller each one
        // written for it.
        LRendererOutputSettings& settings = renderer.outputSettings;
        settings.dynamicRendering = 0;
        settings.customFrameRateOn = 1;
        settings.customFrameRate = 25.0;
        settings.swfOutput = 1;
        settings.swfFile = folder.PathOf("bench.swf").c_str();
        settings.controllerFileOutput = controller ? 1 : 0;
        settings.controllerFile = folder.PathOf("bench.ani").c_str();
        const BenchRender render(renderer, loaded.scene.Root(), loaded.scene.FirstCamera(),
                                 kRenderBenchFrame);
        if (!render.IsOpen()) {
            state.SkipWithError("the render did not open");
            return;
        }
        // As the plug-in's start-up does, the kicker takes up the published record before it
        // converts (its first kick would, over the first frame's fields); then the set and the
        // device, which the renderer's own record takes too.
        conversion.kicker.Register();
        if (renderSet) {
            conversion.kicker.GetJob().context.Assign(
                LCvtParManager().GetDefaultSet(LCvtParManager::kRenderSet), LCvtPars::AllGroups);
        }
        conversion.kicker.GetJob().context.o_zdv_addr_or_name = "Bench";
        if (renderSet) {
            renderer.cvtPars = conversion.kicker.GetJob().context;
        }
        BitmapHolder bitmap = NewFrameBitmap();
        const FrameRendParams frp;
        const std::string png = folder.PathOf("frame.png");
        std::string error;
        // The first frame makes the stores and the files; it is not timed.
        if (!bitmap || !renderer.RenderLaserFrame(true, true, 0, bitmap.get(), frp, nullptr,
                                                  nullptr, nullptr)) {
            state.SkipWithError("the frame failed");
            return;
        }
        for (auto _ : state) {
            // The kick takes the flag back after each job.
            conversion.kicker.GetJob().resetHistory = renderSet;
            if (!renderer.RenderLaserFrame(true, true, 0, bitmap.get(), frp, nullptr, nullptr,
                                           nullptr) ||
                !bitmap->WritePng(png, error)) {
                state.SkipWithError(error.empty() ? "a frame failed" : error.c_str());
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
        const LRenderResult& result = renderer.GetRenderResult();
        state.counters["points"] = result.resultPointCount;
        if (renderSet) {
            state.counters["extractionSeconds"] =
                (result.extractionEndTicks - result.frameStartTicks) / 100.0;
            state.counters["conversionSeconds"] =
                (result.frameEndTicks - result.extractionEndTicks) / 100.0;
        }
        if (controller) {
            state.counters["sent"] = static_cast<double>(link->fake.GetRequests().size());
        }
    }
    if (controller) {
        SetCvtLink(previousLink);
    }
}

BENCHMARK(BM_RenderFrameEndToEnd)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0}})
    ->ArgsProduct({{0, 1, 2, 3}, {0}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Lines of a converted picture into the frame buffer.
void BM_DrawToFrameBuffer(benchmark::State& state) {
    constexpr int kLines = 2000;
    LPic picture;
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    SeedRandomState(12345, &s1, &s2);
    const auto coordinate = [&] { return RandomBelowState(20001, &s1, &s2) / 10000.0 - 1.0; };
    double columns = 0.0;
    for (int i = 0; i < kLines; ++i) {
        LPicPoint a;
        a.x = coordinate();
        a.y = coordinate();
        a.color.r = static_cast<uint8_t>(RandomBelowState(256, &s1, &s2));
        a.color.g = 200;
        a.color.b = 100;
        LPicPoint b = a;
        b.x = coordinate();
        b.y = coordinate();
        b.blank = true;
        if (!picture.Append(a) || !picture.Append(b)) {
            state.SkipWithError("out of memory");
            return;
        }
        columns +=
            std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)) * kRenderBenchFrame / 2.0 + 1.0;
    }
    BitmapHolder bitmap = NewFrameBitmap();
    if (!bitmap) {
        state.SkipWithError("out of memory");
        return;
    }
    const bool palette = LVorpaneRenderer::UsesPaletteColors(LCvtPars());
    for (auto _ : state) {
        LVorpaneRenderer::DrawToFrameBuffer(*bitmap, kRenderBenchFrame, kRenderBenchFrame, &picture,
                                            palette);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(
        static_cast<int64_t>(static_cast<double>(state.iterations()) * columns * 2.5));
    state.SetLabel("line pixels per second");
}

BENCHMARK(BM_DrawToFrameBuffer)->Unit(benchmark::kMillisecond);

} // namespace
