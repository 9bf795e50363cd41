#include "bench/BenchTable.h"
#include "platform/gl/Wgl.h"
#include "tests/platform/gl/GlFixture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A window of the benchmark's size (state.range(0) x state.range(1)) with a context current on
// this thread; null, with the benchmark skipped, when there is none.
std::unique_ptr<GlScene> SceneFor(benchmark::State& state) {
    auto scene = std::make_unique<GlScene>(static_cast<int>(state.range(0)),
                                           static_cast<int>(state.range(1)));
    if (!scene->made) {
        state.SkipWithError("no OpenGL context");
        return nullptr;
    }
    return scene;
}

// SwapBuffers of a window of width x height (state.range(0), state.range(1)) after a clear: the
// back buffer read back and put into the window's picture (and, under the X11 backend, shown).
void BM_GlSwapBuffers(benchmark::State& state) {
    const auto scene = SceneFor(state);
    if (scene == nullptr) {
        return;
    }
    const int64_t width = state.range(0);
    const int64_t height = state.range(1);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        benchmark::DoNotOptimize(SwapBuffers(scene->dc));
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(BM_GlSwapBuffers)->Args({640, 480})->Args({1280, 1024})->UseRealTime();

// The baseline: the same clear and a bare glReadPixels(GL_BGRA) of the same size.
void BM_GlReadPixels(benchmark::State& state) {
    const auto scene = SceneFor(state);
    if (scene == nullptr) {
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(BM_GlReadPixels)->Args({640, 480})->Args({1280, 1024})->UseRealTime();
VP_BENCHMARK_BASELINE(BM_GlSwapBuffers, BM_GlReadPixels);

// A spiral of 100,000 one-pixel GL_LINES segments in immediate mode at 640 x 480, blended
// additively, to the end of the drawing (glFinish): the floor of a frame of beams drawn as
// lines. Items are segments.
void BM_GlSpiralSegments(benchmark::State& state) {
    constexpr int kSegments = 100000;
    const auto scene = SceneFor(state);
    if (scene == nullptr) {
        return;
    }
    std::vector<float> points;
    points.reserve(2 * (kSegments + 1));
    for (int i = 0; i <= kSegments; ++i) {
        const double angle = i * 0.01;
        const double radius = 230.0 * i / kSegments;
        points.push_back(static_cast<float>(320 + radius * std::cos(angle)));
        points.push_back(static_cast<float>(240 + radius * std::sin(angle)));
    }
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_LINES);
        for (int i = 0; i < kSegments; ++i) {
            glColor4f(0.2f, 1.0f, 0.3f, 0.5f);
            glVertex2f(points[2 * i], points[2 * i + 1]);
            glVertex2f(points[2 * i + 2], points[2 * i + 3]);
        }
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_GlSpiralSegments)->Args({640, 480})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
