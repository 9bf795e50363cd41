// Contexts, pbuffers, SwapBuffers and the driver behind them, judged by what the real driver
// (Mesa's llvmpipe) drew and answers.

#include "platform/gl/Wgl.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/win/LastError.h"
#include "tests/platform/gl/GlFixture.h"
#include "tests/platform/gl/KnownFrame.h"
#include "tests/support/Gate.h"
#include "tests/support/StaleHandles.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using known_frame::kHeight;
using known_frame::kWidth;

// The known frame, read back in bands of 16 rows, is the frame worked out by hand.
TEST(WglFrame, ReadPixelsInBandsGivesTheFrameWorkedOutByHand) {
    GlScene scene(kWidth, kHeight);
    ASSERT_TRUE(scene.made);
    const GLuint texture = known_frame::MakeTexture();
    known_frame::Draw(texture);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> pixels = known_frame::ReadInBands(kWidth, kHeight, 16);
    std::string report;
    EXPECT_EQ(known_frame::CountDifferences(pixels.data(), false, 1, report), 0) << report;
    // The texture is what was uploaded.
    std::vector<uint8_t> texels(known_frame::kTexels * known_frame::kTexels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    for (int t = 0; t < known_frame::kTexels; ++t) {
        for (int s = 0; s < known_frame::kTexels; ++s) {
            EXPECT_EQ(texels[static_cast<size_t>(t * known_frame::kTexels + s)],
                      known_frame::TexelAlpha(s, t));
        }
    }
    glDeleteTextures(1, &texture);
}

// After SwapBuffers the window's picture is the frame, top row first; the caller's pack state
// and read buffer are kept.
TEST(WglFrame, SwapBuffersPutsTheFrameIntoTheWindowsPicture) {
    GlScene scene(kWidth, kHeight);
    ASSERT_TRUE(scene.made);
    const GLuint texture = known_frame::MakeTexture();
    known_frame::Draw(texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glReadBuffer(GL_FRONT);
    ASSERT_TRUE(SwapBuffers(scene.dc));
    GLint alignment = 0;
    GLint rowLength = 0;
    GLint readBuffer = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(rowLength, 7);
    EXPECT_EQ(readBuffer, GL_FRONT);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> picture = Picture(scene.window, width, height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::string report;
    EXPECT_EQ(known_frame::CountDifferences(picture.data(), true, 1, report), 0) << report;
    glDeleteTextures(1, &texture);
}

// SwapBuffers into a child window: where the child lies inside its parent the frame is read
// straight into the top-level window's surface, where the parent's edge cuts it the visible part
// is copied there; either way the frame shows at the child's place, top row first, the parent's
// picture around it, and every pixel's fourth byte stays 0.
TEST(WglFrame, SwapBuffersIntoAChildShowsTheFrameAtItsPlace) {
    constexpr int kParentWidth = kWidth + 60;
    constexpr int kParentHeight = kHeight + 40;
    const struct {
        const char* name;
        int x;
        int shownColumns; // The frame's columns within the parent.
    } rows[] = {
        {"inside the parent", 30, kWidth},
        {"cut off at the parent's right edge", kParentWidth - 20, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GlWindow parent(kParentWidth, kParentHeight);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
        const RECT all{0, 0, kParentWidth, kParentHeight};
        FillRect(parent.dc, &all, blue);
        DeleteObject(blue);
        HWND child = CreateWindowExA(0, GlWindowClass(), "child", WS_CHILD | WS_VISIBLE, row.x, 20,
                                     kWidth, kHeight, parent.window, nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        HDC dc = GetDC(child);
        ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
        HGLRC context = wglCreateContext(dc);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        const GLuint texture = known_frame::MakeTexture();
        known_frame::Draw(texture);
        ASSERT_TRUE(SwapBuffers(dc));
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> picture = Picture(parent.window, width, height);
        ASSERT_EQ(width, kParentWidth);
        ASSERT_EQ(height, kParentHeight);
        // The frame's columns within the parent, its top row at the child's top (y of the frame
        // counts from the bottom).
        int differences = 0;
        for (int y = 0; y < kHeight; ++y) {
            const size_t top = static_cast<size_t>(20 + kHeight - 1 - y);
            for (int x = 0; x < row.shownColumns; ++x) {
                if (known_frame::Unjudged(x, y)) {
                    continue;
                }
                const uint8_t* p = &picture[(top * kParentWidth + row.x + x) * 4];
                const std::array<int, 3> want = known_frame::Expected(x, y);
                const int got[3] = {p[2], p[1], p[0]};
                for (int c = 0; c < 3; ++c) {
                    differences += std::abs(got[c] - want[c]) > 1 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differences, 0);
        EXPECT_EQ(picture[(static_cast<size_t>(10) * kParentWidth + 10) * 4], 200)
            << "the parent's picture around the child";
        bool fourthBytesZero = true;
        for (size_t i = 3; i < picture.size(); i += 4) {
            fourthBytesZero = fourthBytesZero && picture[i] == 0;
        }
        EXPECT_TRUE(fourthBytesZero);
        glDeleteTextures(1, &texture);
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context);
    }
}

// One vertex as feedback mode gives it: window coordinates and colour.
using FeedbackVertex = std::tuple<float, float, float, float, float, float>;

// The same frame in feedback mode gives each vertex's window coordinates exactly.
TEST(WglFrame, FeedbackGivesTheVerticesWindowCoordinates) {
    GlScene scene(kWidth, kHeight);
    ASSERT_TRUE(scene.made);
    const GLuint texture = known_frame::MakeTexture();
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    known_frame::Draw(texture);
    const GLint count = glRenderMode(GL_RENDER);
    ASSERT_GT(count, 0);
    std::set<FeedbackVertex> polygonVertices;
    std::vector<FeedbackVertex> lineVertices;
    int polygons = 0;
    for (GLint i = 0; i < count;) {
        const auto token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
        const auto vertex = [&] {
            const GLfloat* v = &buffer[static_cast<size_t>(i)];
            i += 7; // x, y, z, red, green, blue, alpha
            return FeedbackVertex{v[0], v[1], v[3], v[4], v[5], v[6]};
        };
        if (token == GL_POLYGON_TOKEN) {
            ++polygons;
            const auto n = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
            for (GLint k = 0; k < n; ++k) {
                polygonVertices.insert(vertex());
            }
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            lineVertices.push_back(vertex());
            lineVertices.push_back(vertex());
        } else {
            FAIL() << "unexpected feedback token " << token;
        }
    }
    const auto corners = [](const known_frame::Quad& q) {
        std::set<FeedbackVertex> four;
        for (const auto& [x, y] : {std::pair{q.left, q.bottom}, std::pair{q.right, q.bottom},
                                   std::pair{q.right, q.top}, std::pair{q.left, q.top}}) {
            four.insert({x, y, q.colour[0], q.colour[1], q.colour[2], q.colour[3]});
        }
        return four;
    };
    std::set<FeedbackVertex> want = corners(known_frame::kQuadA);
    want.merge(corners(known_frame::kQuadB));
    EXPECT_GE(polygons, 2);
    EXPECT_EQ(polygonVertices, want);
    const std::vector<FeedbackVertex> line{
        {known_frame::kLineFrom, known_frame::kLineY, 1, 1, 1, 1},
        {known_frame::kLineTo, known_frame::kLineY, 1, 1, 1, 1}};
    EXPECT_EQ(lineVertices, line);
    glDeleteTextures(1, &texture);
}

// The pbuffer follows the client size: at once while the context is current, 1 x 1 for an empty
// client, and unchanged (the resize fails cleanly) beyond the driver's maximum.
TEST(WglFrame, PbufferFollowsTheClientSize) {
    GlScene scene(40, 30);
    ASSERT_TRUE(scene.made);
    int maxWidth = 0;
    int maxHeight = 0;
    gl::test::MaxSurfaceSize(maxWidth, maxHeight);
    ASSERT_GT(maxWidth, 0);
    struct Row {
        int width, height;
        int wantWidth, wantHeight;
    };
    const Row rows[] = {
        {100, 70, 100, 70}, {0, 0, 1, 1},
        {33, 1, 33, 1},     {maxWidth + 1, 10, 33, 1}, // beyond the maximum: the old buffer stays
        {64, 48, 64, 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        ASSERT_TRUE(SetWindowPos(scene.window, nullptr, 0, 0, row.width, row.height,
                                 SWP_NOMOVE | SWP_NOZORDER));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(gl::test::SurfaceSize(scene.dc, width, height));
        EXPECT_EQ(width, row.wantWidth);
        EXPECT_EQ(height, row.wantHeight);
        // What is drawn at the new size reaches the window.
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(SwapBuffers(scene.dc));
    }
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> picture = Picture(scene.window, width, height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_EQ(picture[1], 255);
    EXPECT_EQ(picture[picture.size() - 3], 255);
}

// The driver behind the layer: its identity, the 3-D entry point and proxies, GLU's mipmaps.
TEST(WglDriver, AnswersAsTheRealDriver) {
    EXPECT_EQ(wglGetProcAddress("glTexImage3D"), nullptr); // no current context
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    GlScene scene(16, 16);
    ASSERT_TRUE(scene.made);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
    EXPECT_NE(version.find("Compatibility Profile"), std::string::npos) << version;
    EXPECT_NE(glGetString(GL_VENDOR), nullptr);
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    EXPECT_NE(std::strstr(extensions, "GL_ARB_"), nullptr);
    GLfloat widths[2] = {0, 0};
    glGetFloatv(GL_LINE_WIDTH_RANGE, widths);
    EXPECT_GE(widths[1], 1.0f);

    using TexImage3D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum,
                                GLenum, const void*);
    const auto texImage3D = reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3D"));
    ASSERT_NE(texImage3D, nullptr);
    GLint max3d = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
    for (const GLsizei n : {64, 256, 2 * max3d}) {
        SCOPED_TRACE(n);
        texImage3D(GL_PROXY_TEXTURE_3D, 0, GL_ALPHA8, n, n, n, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                   nullptr);
        GLint size[3] = {-1, -1, -1};
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &size[0]);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &size[1]);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &size[2]);
        const GLint want = n <= max3d ? n : 0;
        EXPECT_EQ(size[0], want);
        EXPECT_EQ(size[1], want);
        EXPECT_EQ(size[2], want);
    }

    // GLU scales a 300 x 200 alpha image to powers of two and builds every level to 1 x 1.
    std::vector<uint8_t> image(300 * 200, 200);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_ALPHA8, 300, 200, GL_ALPHA, GL_UNSIGNED_BYTE,
                                image.data()),
              0);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    EXPECT_EQ(width & (width - 1), 0);
    EXPECT_EQ(height & (height - 1), 0);
    int levels = 0;
    while ((width >> levels) > 1 || (height >> levels) > 1) {
        ++levels;
    }
    GLint lastWidth = 0;
    GLint lastHeight = 0;
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &lastWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_HEIGHT, &lastHeight);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(lastWidth, 1);
    EXPECT_EQ(lastHeight, 1);
    EXPECT_EQ(format, GL_ALPHA8);
    uint8_t texel = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, levels, GL_ALPHA, GL_UNSIGNED_BYTE, &texel);
    EXPECT_NEAR(texel, 200, 1);
    glDeleteTextures(1, &texture);
}

// A solid colour drawn and swapped into the window of `dc` with the current context.
void Fill(HDC dc, float red, float green, float blue) {
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(dc);
}

// The blue, green and red of the window picture's first pixel.
std::vector<int> FirstPixel(HWND window) {
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> picture = Picture(window, width, height);
    return picture.empty() ? std::vector<int>{}
                           : std::vector<int>{picture[0], picture[1], picture[2]};
}

TEST(WglContext, MakeCurrentReleaseAndDelete) {
    GlWindow window(8, 8);
    ASSERT_TRUE(SetPixelFormat(window.dc, 1, nullptr));
    HGLRC context = wglCreateContext(window.dc);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    ASSERT_TRUE(wglMakeCurrent(window.dc, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglGetCurrentDC(), window.dc);
    ASSERT_TRUE(wglMakeCurrent(window.dc, context)); // again: still current
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr)); // nothing current: still TRUE
    // Deleting the current context releases it first.
    ASSERT_TRUE(wglMakeCurrent(window.dc, context));
    ASSERT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(wglMakeCurrent(window.dc, context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Two windows, each with its context, switched on one thread: each window shows its own colour.
TEST(WglContext, TwoWindowsDrawApart) {
    GlScene red(8, 8);
    ASSERT_TRUE(red.made);
    GlScene blue(8, 8, 5);
    ASSERT_TRUE(blue.made);
    Fill(blue.dc, 0, 0, 1);
    ASSERT_TRUE(wglMakeCurrent(red.dc, red.context));
    Fill(red.dc, 1, 0, 0);
    EXPECT_EQ(FirstPixel(red.window), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(FirstPixel(blue.window), (std::vector<int>{255, 0, 0}));
    // A context is made for a format: a window of another refuses it.
    EXPECT_FALSE(wglMakeCurrent(blue.dc, red.context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    // SwapBuffers needs the calling thread's context to draw into that window.
    EXPECT_FALSE(SwapBuffers(blue.dc));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_OPERATION);
}

// Calls refused, with their last error.
TEST(WglContext, RefusesBadHandlesAndOrder) {
    GlWindow plain(8, 8);
    EXPECT_EQ(wglCreateContext(plain.dc), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    EXPECT_FALSE(SwapBuffers(plain.dc));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    ASSERT_TRUE(SetPixelFormat(plain.dc, 2, nullptr));
    EXPECT_FALSE(SetPixelFormat(plain.dc, 3, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    EXPECT_EQ(GetPixelFormat(plain.dc), 2);
    const auto madeUp = reinterpret_cast<HGLRC>(static_cast<uintptr_t>(0x1234560));
    EXPECT_FALSE(wglMakeCurrent(plain.dc, madeUp));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(wglDeleteContext(madeUp));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(wglDeleteContext(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(wglCreateContext(memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetPixelFormat(memory, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DeleteDC(memory);
}

// A device context or a context of a destroyed window is refused, also while the context was
// current: it then draws nothing, and the layer never touches the freed pbuffer.
TEST(WglContext, DestroyedWindowsAreRefused) {
    GlScene scene(8, 8);
    ASSERT_TRUE(scene.made);
    HDC staleDc = scene.dc;
    ASSERT_TRUE(DestroyWindow(scene.window));
    EXPECT_EQ(wglGetCurrentContext(), scene.context);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT); // no surface: draws nothing, and nothing breaks
    EXPECT_FALSE(SwapBuffers(staleDc));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    GlWindow other(8, 8);
    ASSERT_TRUE(SetPixelFormat(other.dc, 1, nullptr));
    EXPECT_FALSE(wglMakeCurrent(other.dc, scene.context));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    for (const auto& [name, result] :
         {std::pair{"wglCreateContext", wglCreateContext(staleDc) != nullptr},
          std::pair{"SetPixelFormat", SetPixelFormat(staleDc, 1, nullptr) != FALSE},
          std::pair{"ChoosePixelFormat", ChoosePixelFormat(staleDc, nullptr) != 0},
          std::pair{"wglMakeCurrent", wglMakeCurrent(staleDc, scene.context) != FALSE}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(result);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // Its context can still be deleted.
    EXPECT_TRUE(wglDeleteContext(scene.context));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    scene.context = nullptr;
}

// A context current on another thread can be neither made current here nor deleted; once the
// other thread releases it, both work.
TEST(WglContext, ContextOfAnotherThreadIsBusy) {
    GlWindow window(8, 8);
    ASSERT_TRUE(SetPixelFormat(window.dc, 1, nullptr));
    HGLRC context = wglCreateContext(window.dc);
    ASSERT_NE(context, nullptr);
    Gate made;
    Gate release;
    Gate released;
    BOOL madeThere = FALSE;
    std::thread other([&] {
        madeThere = wglMakeCurrent(window.dc, context);
        made.Open();
        release.Wait();
        wglMakeCurrent(nullptr, nullptr);
        released.Open();
    });
    made.Wait();
    EXPECT_TRUE(madeThere);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(wglMakeCurrent(window.dc, context));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    release.Open();
    released.Wait();
    other.join();
    EXPECT_TRUE(wglMakeCurrent(window.dc, context));
    EXPECT_TRUE(wglDeleteContext(context));
}

// Handles of destroyed windows and deleted contexts stay refused however often the tables use
// their slots again.
TEST(WglContext, StaleHandlesStayRefused) {
    const auto dcs = MakeAndCloseMany(
        10000,
        [] {
            HWND window = CreateWindowExA(0, GlWindowClass(), "gl", WS_POPUP, 0, 0, 4, 4, nullptr,
                                          nullptr, nullptr, nullptr);
            HDC dc = GetDC(window);
            return std::pair{window, SetPixelFormat(dc, 1, nullptr) != FALSE ? dc : nullptr};
        },
        [](std::pair<HWND, HDC> made) {
            return made.second != nullptr && DestroyWindow(made.first) != FALSE;
        });
    ASSERT_EQ(dcs.size(), 10000u);
    GlWindow window(4, 4);
    ASSERT_TRUE(SetPixelFormat(window.dc, 1, nullptr));
    const auto contexts = MakeAndCloseMany(
        20, [&] { return wglCreateContext(window.dc); },
        [](HGLRC context) { return wglDeleteContext(context) != FALSE; });
    HGLRC live = wglCreateContext(window.dc);
    ASSERT_NE(live, nullptr);
    int accepted = 0;
    for (const auto& [staleWindow, staleDc] : dcs) {
        accepted += GetPixelFormat(staleDc) != 0 ? 1 : 0;
        accepted += wglMakeCurrent(staleDc, live) != FALSE ? 1 : 0;
    }
    for (HGLRC context : contexts) {
        accepted += wglMakeCurrent(window.dc, context) != FALSE ? 1 : 0;
    }
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(wglDeleteContext(live));
}

} // namespace
