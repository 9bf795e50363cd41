// The Super Preview window on Mesa's llvmpipe: building the glyph atlas against FreeType rendering
// the same glyphs bare, and one empty frame with the overlay against a bare clear and swap.

#include "bench/BenchTable.h"
#include "platform/gl/Wgl.h"
#include "platform/ui/Window.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/platform/gl/GlFixture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace {

// A preview window whose client is 640 x 480, or null with the benchmark skipped.
std::unique_ptr<LSuperPreview> PreviewFor(benchmark::State& state) {
    auto preview = std::make_unique<LSuperPreview>(false);
    RECT rect{0, 0, 640, 480};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
    if (!preview->Open(nullptr, &rect) || !preview->IsGlReady()) {
        state.SkipWithError("no preview window");
        return nullptr;
    }
    return preview;
}

// The atlas: the font, 224 glyphs measured, drawn plain and with their halo (seven times each)
// into a 512 x 512 bitmap, and uploaded as an alpha texture.
void BM_PreviewGlyphAtlas(benchmark::State& state) {
    const auto preview = PreviewFor(state);
    if (preview == nullptr) {
        return;
    }
    for (auto _ : state) {
        preview->ForgetGlyphBitmap();
        benchmark::DoNotOptimize(preview->BuildTexture(1));
    }
    state.SetItemsProcessed(state.iterations() * 224);
}
BENCHMARK(BM_PreviewGlyphAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bare FreeType: the same 224 characters rendered once each at the atlas's size.
void BM_PreviewFreeTypeGlyphs(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    for (auto _ : state) {
        for (int code = 32; code < 256; ++code) {
            benchmark::DoNotOptimize(
                FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER));
        }
    }
    state.SetItemsProcessed(state.iterations() * 224);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_PreviewFreeTypeGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PreviewGlyphAtlas, BM_PreviewFreeTypeGlyphs);

// One frame of an empty preview at 640 x 480 with the overlay: the edit display's text and the
// PC rate, painted and swapped.
void BM_PreviewEmptyFrame(benchmark::State& state) {
    const auto preview = PreviewFor(state);
    if (preview == nullptr) {
        return;
    }
    preview->SetDisplayInfos(true, true, false);
    preview->Pars().o_fog_force = 0;
    for (auto _ : state) {
        // The edit display stays on: every frame draws the client size and the rate.
        preview->SetViewport(640, 480);
        preview->RedrawNow();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewEmptyFrame)->UseRealTime();

// The baseline: a clear and a swap of a bare GL window of the same size.
void BM_PreviewBareClearSwap(benchmark::State& state) {
    GlScene scene(640, 480);
    if (!scene.made) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        benchmark::DoNotOptimize(SwapBuffers(scene.dc));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewBareClearSwap)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PreviewEmptyFrame, BM_PreviewBareClearSwap);

} // namespace
