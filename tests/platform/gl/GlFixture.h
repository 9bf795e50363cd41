#pragma once

// Windows drawn with OpenGL for the GL layer's tests: a top-level window of a CS_OWNDC class
// with its device context, optionally with a pixel format and a context current on the calling
// thread; and the window's picture as CaptureWindow gives it.

#include "platform/gdi/Gdi.h"
#include "platform/gl/Wgl.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

#include <cstdint>
#include <vector>

/// The class of the tests' GL windows: its own device context, DefWindowProcA.
inline const char* GlWindowClass() {
    static const char* name = [] {
        WNDCLASSA registration{};
        registration.style = CS_OWNDC;
        registration.lpfnWndProc = DefWindowProcA;
        registration.lpszClassName = "GlTestWindow";
        RegisterClassA(&registration);
        return "GlTestWindow";
    }();
    return name;
}

/// A borderless top-level window whose client area is `width` x `height` at (x, y), with its
/// device context; destroyed with the object unless the test destroyed it.
class GlWindow {
public:
    GlWindow(int width, int height, int x = 0, int y = 0) {
        window = CreateWindowExA(0, GlWindowClass(), "gl", WS_POPUP | WS_VISIBLE, x, y, width,
                                 height, nullptr, nullptr, nullptr, nullptr);
        dc = window != nullptr ? GetDC(window) : nullptr;
    }
    ~GlWindow() {
        if (IsWindow(window) != FALSE) {
            DestroyWindow(window);
        }
    }
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    HWND window = nullptr;
    HDC dc = nullptr;
};

/// A GL window with format `format` and a context current on the calling thread; the context is
/// released and deleted with the object.
class GlScene : public GlWindow {
public:
    GlScene(int width, int height, int format = 1, int x = 0, int y = 0)
        : GlWindow(width, height, x, y) {
        if (dc != nullptr && SetPixelFormat(dc, format, nullptr) != FALSE) {
            context = wglCreateContext(dc);
        }
        made = context != nullptr && wglMakeCurrent(dc, context) != FALSE;
    }
    ~GlScene() {
        if (wglGetCurrentContext() == context) {
            wglMakeCurrent(nullptr, nullptr);
        }
        wglDeleteContext(context);
    }

    HGLRC context = nullptr;
    bool made = false;
};

/// The window's picture (CaptureWindow): 32-bit pixels, rows top first.
inline std::vector<uint8_t> Picture(HWND window, int& width, int& height) {
    std::vector<uint8_t> pixels;
    HBITMAP picture = CaptureWindow(window);
    if (picture == nullptr) {
        width = height = 0;
        return pixels;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, picture, 0, 0, nullptr, &info, DIB_RGB_COLORS);
    width = info.bmiHeader.biWidth;
    height = info.bmiHeader.biHeight;
    info.bmiHeader.biHeight = -height;
    pixels.resize(static_cast<size_t>(width) * height * 4);
    GetDIBits(dc, picture, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(picture);
    return pixels;
}
