#include "bench/BenchTable.h"
#include "platform/gdi/Gdi.h"
#include "platform/gl/Wgl.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "tests/platform/gl/GlFixture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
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

// Runs `body` on a thread of its own. The window layer starts on the calling thread first, so
// that under the X11 backend (scripts/bench runs the program under an Xvfb) that one reads the X
// connection and the windows `body` makes are not shown on the server: they draw into pbuffers,
// as every window does without a display.
template <class Body>
void OffScreen(benchmark::State& state, Body body) {
    static_cast<void>(UiBackendName());
    std::thread drawer([&state, &body] { body(state); });
    drawer.join();
}

// SwapBuffers of an off-screen window of width x height (state.range(0), state.range(1)) after
// a clear: the back buffer read back into the window's surface. Timed in the process's processor
// time, llvmpipe's thread included: each frame hands work to that thread and back, and on a
// shared machine the wall time of those hand-offs is the load's, not the read-back's.
void BM_GlSwapBuffers(benchmark::State& state) {
    OffScreen(state, [](benchmark::State& s) {
        const auto scene = SceneFor(s);
        if (scene == nullptr) {
            return;
        }
        for (auto _ : s) {
            glClear(GL_COLOR_BUFFER_BIT);
            benchmark::DoNotOptimize(SwapBuffers(scene->dc));
        }
        s.SetBytesProcessed(s.iterations() * s.range(0) * s.range(1) * 4);
    });
}
BENCHMARK(BM_GlSwapBuffers)->Args({640, 480})->Args({1280, 1024})->MeasureProcessCPUTime();

// The baseline: the same clear and a bare glReadPixels(GL_BGRA) of the same size, off-screen
// too.
void BM_GlReadPixels(benchmark::State& state) {
    OffScreen(state, [](benchmark::State& s) {
        const auto scene = SceneFor(s);
        if (scene == nullptr) {
            return;
        }
        const int width = static_cast<int>(s.range(0));
        const int height = static_cast<int>(s.range(1));
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (auto _ : s) {
            glClear(GL_COLOR_BUFFER_BIT);
            glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
        s.SetBytesProcessed(s.iterations() * width * height * 4);
    });
}
BENCHMARK(BM_GlReadPixels)->Args({640, 480})->Args({1280, 1024})->MeasureProcessCPUTime();
VP_BENCHMARK_BASELINE(BM_GlSwapBuffers, BM_GlReadPixels);

// SwapBuffers of a window shown on the X server (under VORPANE_UI=x11 with a display): the
// read-back into the window's surface, then the driver's swap of the window surface, which puts
// the frame to the server over the connection, and a round trip.
void BM_GlSwapBuffersShown(benchmark::State& state) {
    if (std::strcmp(UiBackendName(), "x11") != 0) {
        state.SkipWithError("needs VORPANE_UI=x11 and an X display");
        return;
    }
    const auto scene = SceneFor(state);
    if (scene == nullptr) {
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        benchmark::DoNotOptimize(SwapBuffers(scene->dc));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 4);
}
BENCHMARK(BM_GlSwapBuffersShown)->Args({640, 480})->Args({1280, 1024})->UseRealTime();

// The baseline: the window layer putting a window's whole surface of the same size to the server
// and waiting for it (XPutImage and a round trip), as it shows what the GDI drew.
void BM_WindowSurfacePut(benchmark::State& state) {
    if (std::strcmp(UiBackendName(), "x11") != 0) {
        state.SkipWithError("needs VORPANE_UI=x11 and an X display");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    GlWindow window(width, height);
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        DispatchMessageA(&message);
    }
    // One pixel drawn in each corner makes the whole surface the part to put.
    const RECT first{0, 0, 1, 1};
    const RECT last{width - 1, height - 1, width, height};
    for (auto _ : state) {
        FillRect(window.dc, &first, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(window.dc, &last, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FlushWindowSurfaces();
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(BM_WindowSurfacePut)->Args({640, 480})->Args({1280, 1024})->UseRealTime();
VP_BENCHMARK_BASELINE(BM_GlSwapBuffersShown, BM_WindowSurfacePut);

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
