// The preview's read-back on Mesa's llvmpipe: a checked capture (a frame rendered and read back
// twice in guarded bands, compared and flipped) against one bare glReadPixels of the same client
// area. The checked capture renders and reads twice by design, so about half the bare speed is
// the goal.

#include "bench/BenchTable.h"
#include "platform/user/Window.h"
#include "previewwindow/LPreviewScreenshotHost.h"
#include "previewwindow/LPreviewScreenshots.h"
#include "previewwindow/LSuperPreview.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The screenshots' host over the window's public operations.
class BenchScreenshotHost final : public LPreviewScreenshotHost {
public:
    explicit BenchScreenshotHost(LSuperPreview& window) noexcept : m_window(window) {}
    [[nodiscard]] HWND ScreenshotWindow() const override { return m_window.GetSafeHwnd(); }
    [[nodiscard]] bool MakeGlCurrent() override { return m_window.MakeGlCurrent(); }
    void Render() override { m_window.Render(); }
    void RedrawNow() override { m_window.RedrawNow(); }
    [[nodiscard]] HWND TopLevelWindow() const override { return m_window.GetSafeHwnd(); }
    void ScreenshotBaseName(std::string& name) const override { name.clear(); }

private:
    LSuperPreview& m_window;
};

// A preview window asked for a 2048 x 1536 client (the screen may hold it to less), or null with
// the benchmark skipped.
std::unique_ptr<LSuperPreview> ReadBackPreview(benchmark::State& state, int& width, int& height) {
    auto preview = std::make_unique<LSuperPreview>(false);
    RECT rect{0, 0, 2048, 1536};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
    if (!preview->Open(nullptr, &rect) || !preview->Gl().IsReady() || !preview->MakeGlCurrent()) {
        state.SkipWithError("no preview window");
        return nullptr;
    }
    RECT client{};
    GetClientRect(preview->GetSafeHwnd(), &client);
    width = client.right;
    height = client.bottom;
    return preview;
}

void BM_PreviewReadPixels(benchmark::State& state) {
    int width = 0;
    int height = 0;
    const auto preview = ReadBackPreview(state, width, height);
    if (preview == nullptr) {
        return;
    }
    BenchScreenshotHost host(*preview);
    LPreviewScreenshots shots(host);
    for (auto _ : state) {
        const HBitmap picture = shots.ReadPixels(true);
        benchmark::DoNotOptimize(picture.GetHeader());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["width"] = width;
    state.counters["height"] = height;
}
BENCHMARK(BM_PreviewReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewBareReadPixels(benchmark::State& state) {
    int width = 0;
    int height = 0;
    const auto preview = ReadBackPreview(state, width, height);
    if (preview == nullptr) {
        return;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (auto _ : state) {
        glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_PreviewBareReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PreviewReadPixels, BM_PreviewBareReadPixels);

} // namespace
