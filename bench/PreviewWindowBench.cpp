// The Super Preview window on Mesa's llvmpipe: building the glyph atlas against FreeType rendering
// the same glyphs bare, one empty frame with the overlay against a bare clear and swap, drawing a
// laser image against a bare draw of the same lines, and the live picture's take-over (encoding
// and the two simulations of a frame).

#include "bench/BenchTable.h"
#include "conversion/picture/LPic.h"
#include "platform/gl/Wgl.h"
#include "platform/user/Window.h"
#include "previewwindow/LPreviewBeamPainter.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "previewwindow/LSuperPreview.h"
#include "stream/LLaserPreviewImage.h"
#include "tests/platform/gl/GlFixture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A preview window whose client is 640 x 480, or null with the benchmark skipped.
std::unique_ptr<LSuperPreview> PreviewFor(benchmark::State& state) {
    auto preview = std::make_unique<LSuperPreview>(false);
    RECT rect{0, 0, 640, 480};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
    if (!preview->Open(nullptr, &rect) || !preview->Gl().IsReady()) {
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
        preview->Textures().ForgetGlyphBitmap();
        benchmark::DoNotOptimize(preview->Textures().BuildTexture(1));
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
    preview->FrameClock().ShowInfos(true, true, false);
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

// A laser image of `points` points along a rosette: strokes of 100 positions, each after a blank
// move, every position held so that the points fit the image (at most 7000 positions).
std::unique_ptr<LLaserPreviewImage> PreviewBenchImage(int points) {
    auto image = std::make_unique<LLaserPreviewImage>();
    const int positions = points < 7000 ? points : 7000;
    const int per = points / positions;
    int n = 0;
    const auto word = [&](uint32_t w) { image->words[n++] = w & 0xFFFFFFU; };
    const auto coordinate = [](double v) {
        return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v * 30000.0)));
    };
    for (int i = 0; i < positions; ++i) {
        const double a = 6.283185307 * i / positions;
        const double r = 0.5 + 0.4 * std::cos(7.0 * a);
        const uint32_t x = coordinate(r * std::cos(a));
        const uint32_t y = coordinate(r * std::sin(a));
        if (i % 100 == 0) {
            word(x << 8 | 0x12U); // a blank move to the stroke's start
            word(y << 8 | 0x40U);
            word(0);
            word(x << 8 | 0x12U); // then lit
            word(y << 8);
            word(0xFFC040);
        } else {
            word(x << 8 | 0x11U);
            word(y << 8);
        }
        const int hold = (i + 1 == positions ? points - per * (positions - 1) : per) - 1;
        for (int left = hold; left > 0; left -= 255) {
            word(static_cast<uint32_t>(left > 255 ? 255 : left) << 8);
        }
    }
    image->wordCount = n;
    return image;
}

// The preview's switches of the drawing benchmarks: simulation on with the oversampling asked
// for, plain lines, no fog.
void PreviewBenchSwitches(LSuperPreviewPars& pars, int oversampling) {
    pars.o_simulate = true;
    pars.o_sim_pos = true;
    pars.o_sim_o = oversampling;
    pars.o_fog_force = 0;
    pars.o_enhanced_lines = false;
    pars.o_line_width = 1.0F;
}

// DrawImages of one image (points, oversampling) at 640 x 480, finished by the driver.
void BM_PreviewDrawImages(benchmark::State& state) {
    const auto preview = PreviewFor(state);
    if (preview == nullptr) {
        return;
    }
    PreviewBenchSwitches(preview->Pars(), static_cast<int>(state.range(1)));
    preview->InitGlState();
    // A painter like the window's, on its view, clock and texture slots, with its record.
    LPreviewParameterLink parameters;
    parameters.Current() = preview->Pars();
    LPreviewBeamPainter beams(parameters, preview->GetView(), preview->FrameClock(), preview->Gl());
    const auto image = PreviewBenchImage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The model transform of a frame: the picture plane at distance 1.
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0F, 0.0F, -1.0F);
        beams.DrawImages(*image, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreviewDrawImages)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The baseline: the same image simulated once beforehand, its lit samples drawn as coloured
// lines in one immediate-mode bracket.
void BM_PreviewBareLines(benchmark::State& state) {
    const auto preview = PreviewFor(state);
    if (preview == nullptr) {
        return;
    }
    PreviewBenchSwitches(preview->Pars(), static_cast<int>(state.range(1)));
    preview->InitGlState();
    const LSuperPreviewPars& pars = preview->Pars();
    const auto image = PreviewBenchImage(static_cast<int>(state.range(0)));
    std::vector<LLaserPreviewSample> samples(LPreviewBeamPainter::kMaxSamples);
    const int32_t count = image->Simulate(
        samples.data(), LPreviewBeamPainter::kMaxSamples, nullptr, true, true, pars.o_sim_freqf,
        pars.o_sim_color_delayf, pars.o_sim_af, pars.o_sim_bf, pars.o_sim_o, nullptr, nullptr);
    // The same view as the window's drawing: 3/7 of the way to the eye.
    const float scale = 0.75F * 4.0F / 7.0F / 32768.0F;
    const float depth = 3.0F / 7.0F;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0F, 0.0F, -1.0F);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBegin(GL_LINES);
        for (int32_t i = 1; i < count; ++i) {
            const LLaserPreviewSample& a = samples[static_cast<size_t>(i - 1)];
            const LLaserPreviewSample& b = samples[static_cast<size_t>(i)];
            if (b.endIntensity <= 0.0F) {
                continue;
            }
            glColor3f(b.red / 255.0F, b.green / 255.0F, b.blue / 255.0F);
            glVertex3f(a.x * scale, a.y * scale, depth);
            glVertex3f(b.x * scale, b.y * scale, depth);
        }
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreviewBareLines)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PreviewDrawImages, BM_PreviewBareLines);

// What a frame does with a live picture of 10,000 points before drawing: the encoding into an
// image and the two simulations (fog: positions as given; lines: the scanner with oversampling
// 4). The goal is the 10 ms timer period.
void BM_PreviewLivePictureTakeOver(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    LPic picture;
    for (int i = 0; i < points; ++i) {
        const double a = 6.283185307 * i / points;
        LPicPoint point;
        point.Init(0.8 * std::cos(a), 0.8 * std::sin(3.0 * a), 0.0, 255, 128, 0, 0, i % 200 == 0, 0,
                   false);
        if (!picture.Append(point)) {
            state.SkipWithError("out of memory");
            return;
        }
    }
    const auto image = std::make_unique<LLaserPreviewImage>();
    std::vector<LLaserPreviewSample> samples(LPreviewBeamPainter::kMaxSamples);
    LSuperPreviewPars pars;
    for (auto _ : state) {
        image->Clear();
        image->EncodePicture(picture, 0, 30000.0F, 3, 0.0F, 0.0F, 0, 0);
        benchmark::DoNotOptimize(image->Simulate(samples.data(), LPreviewBeamPainter::kMaxSamples,
                                                 nullptr, false, false, pars.o_sim_freqf,
                                                 pars.o_sim_color_delayf, pars.o_sim_af,
                                                 pars.o_sim_bf, 1, nullptr, nullptr));
        benchmark::DoNotOptimize(image->Simulate(
            samples.data(), LPreviewBeamPainter::kMaxSamples, nullptr, true, true, pars.o_sim_freqf,
            pars.o_sim_color_delayf, pars.o_sim_af, pars.o_sim_bf, 4, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_PreviewLivePictureTakeOver)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
