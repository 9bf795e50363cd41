// The GL layer under the X11 backend on a real X server (tests/scripts/with-xvfb.sh runs this
// program under an Xvfb of its own): windows with a pixel format draw into X subwindows through
// EGL on Mesa's X11 platform, and what the server shows after SwapBuffers is the frame.

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gl/Wgl.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "tests/platform/gl/GlFixture.h"
#include "tests/platform/gl/KnownFrame.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace {

using known_frame::kHeight;
using known_frame::kWidth;

class WglX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    // What the server shows at a screen rectangle, as 32-bit BGRA rows, top first.
    std::vector<uint8_t> Shown(int x, int y, int width, int height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            return pixels;
        }
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                uint8_t* p = &pixels[(static_cast<size_t>(row) * width + column) * 4];
                p[0] = pixel & 0xFF;
                p[1] = (pixel >> 8) & 0xFF;
                p[2] = (pixel >> 16) & 0xFF;
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // Draws the known frame with the current context and swaps it into the window of `dc`.
    static void DrawFrame(HDC dc) {
        const GLuint texture = known_frame::MakeTexture();
        known_frame::Draw(texture);
        ASSERT_TRUE(SwapBuffers(dc));
        glDeleteTextures(1, &texture);
    }

    // The X subwindow's parent.
    ::Window ParentOf(uintptr_t window) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display, static_cast<::Window>(window), &root, &parent, &children, &count);
        if (children != nullptr) {
            XFree(children);
        }
        return parent;
    }

    Display* display = nullptr;
};

// The known frame in a top-level X window: the server shows what the offscreen frame is, and
// CaptureWindow agrees; after a resize the subwindow follows.
TEST_F(WglX11Test, KnownFrameInATopLevelWindow) {
    GlScene scene(kWidth, kHeight, 1, 100, 80);
    ASSERT_TRUE(scene.made);
    ASSERT_NE(gl::test::Subwindow(scene.dc), 0u) << "the window draws into a pbuffer";
    DrawFrame(scene.dc);
    std::string report;
    const std::vector<uint8_t> shown = Shown(100, 80, kWidth, kHeight);
    EXPECT_EQ(known_frame::CountDifferences(shown.data(), true, 1, report), 0) << report;
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> picture = Picture(scene.window, width, height);
    ASSERT_EQ(width, kWidth);
    EXPECT_EQ(known_frame::CountDifferences(picture.data(), true, 1, report), 0) << report;

    ASSERT_TRUE(SetWindowPos(scene.window, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, static_cast<::Window>(gl::test::Subwindow(scene.dc)),
                         &attributes);
    EXPECT_EQ(attributes.width, 120);
    EXPECT_EQ(attributes.height, 90);
    glViewport(0, 0, 120, 90);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(scene.dc));
    const std::vector<uint8_t> green = Shown(100, 80, 120, 90);
    EXPECT_EQ(green[1], 255);
    EXPECT_EQ(green[green.size() - 3], 255);
}

// A child window with a pixel format is an X subwindow of its top-level window at its client
// area: the frame shows there, the parent's GDI picture around it, and it follows a move.
TEST_F(WglX11Test, ChildWindowIsASubwindowOfItsTopLevel) {
    HWND top = CreateWindowExA(0, GlWindowClass(), "top", WS_POPUP | WS_VISIBLE, 300, 200, 200, 150,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HDC topDc = GetDC(top);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    const RECT all{0, 0, 200, 150};
    FillRect(topDc, &all, blue);
    DeleteObject(blue);
    FlushWindowSurfaces();
    HWND child = CreateWindowExA(0, GlWindowClass(), "child", WS_CHILD | WS_VISIBLE, 30, 20, kWidth,
                                 kHeight, top, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    HDC dc = GetDC(child);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    HGLRC context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    const uintptr_t subwindow = gl::test::Subwindow(dc);
    ASSERT_NE(subwindow, 0u);
    ::Window topWindow = ParentOf(subwindow);
    EXPECT_NE(topWindow, DefaultRootWindow(display));
    DrawFrame(dc);
    std::string report;
    std::vector<uint8_t> shown = Shown(330, 220, kWidth, kHeight);
    EXPECT_EQ(known_frame::CountDifferences(shown.data(), true, 1, report), 0) << report;
    const std::vector<uint8_t> beside = Shown(310, 210, 1, 1);
    EXPECT_EQ(beside[0], 200) << "the parent's picture shows around the child";

    ASSERT_TRUE(SetWindowPos(child, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    DrawFrame(dc);
    shown = Shown(400, 280, kWidth, kHeight);
    report.clear();
    EXPECT_EQ(known_frame::CountDifferences(shown.data(), true, 1, report), 0) << report;

    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    DestroyWindow(top);
}

} // namespace
