#pragma once

// The layer's state, shared by PixelFormat.cpp and Wgl.cpp.
//
// Invariants:
// - Every field of State is reached only while State::mutex is held. The window layer's mutex may
//   be taken while it is held (the window layer calls the layer's watcher without its own), never
//   the other way round.
// - A window is in `drawables` from its SetPixelFormat to its destruction. Its surface, once made,
//   is at least 1 x 1 and at most the driver's maximum: an EGL window surface on its X subwindow
//   when the driver runs on the X server and the window's top-level window is shown there, else
//   a pbuffer. It is destroyed only with the window; a pbuffer is also replaced by a resize, on
//   the one thread where a context draws into it.
// - A context is in the handle table and in `contexts` from wglCreateContext to wglDeleteContext.
//   `thread` is the thread it is current on (0: none); `window` is the window it draws into
//   while current, null when it is not current or its window is gone (it is then current
//   without a surface, and draws nothing).

#include "platform/gl/Wgl.h"
#include "platform/win/HandleTable.h"

// EGL's types without X11's names (the X windows are GlX11.cpp's).
#define EGL_NO_X11
#include <EGL/egl.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace gl {

/// The formats of the fixed list: accelerated ones first, then generic ones.
[[nodiscard]] int FormatCount() noexcept;
/// Format `format` (from 1); null when out of range.
[[nodiscard]] const PIXELFORMATDESCRIPTOR* FormatAt(int format) noexcept;

struct Drawable {
    int format = 0;
    EGLSurface surface = EGL_NO_SURFACE;
    uintptr_t subwindow = 0; // The X subwindow of a window surface; 0 for a pbuffer.
    int width = 0;           // The surface's size.
    int height = 0;
    POINT origin{0, 0};  // Where the subwindow lies in the top-level window's client area.
    int clientWidth = 1; // The size the pbuffer should have (the client's, at least 1 x 1).
    int clientHeight = 1;
    std::vector<uint8_t> picture; // SwapBuffers' read-back when it cannot go straight into the
                                  // window's surface, kept between frames.
};

struct Context {
    /// A question asked of the driver once.
    enum class Ask { kUnknown, kYes, kNo };

    EGLContext egl = EGL_NO_CONTEXT;
    HGLRC handle = nullptr;
    int format = 0;
    HWND creator = nullptr; // The window it was made for.
    bool creatorGone = false;
    DWORD thread = 0;
    HWND window = nullptr;
    HDC dc = nullptr;
    Ask packInvert = Ask::kUnknown; // Whether the driver reads back top row first.
};

struct State {
    std::mutex mutex;
    HandleTable handles{HandleSpace::GlContext};
    std::unordered_map<HWND, Drawable> drawables;
    std::vector<Context*> contexts;

    // The driver, started by the first wglCreateContext: on the X server (`x11` is the layer's
    // own connection) when the window layer shows there, else on the surfaceless platform.
    bool started = false;
    void* x11 = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    int maxWidth = 0;
    int maxHeight = 0;

    // Test hooks.
    int failChoose = 0;
    bool failSet = false;
    std::string overriddenProc; // empty: none
    PROC overriddenAddress = nullptr;
};

/// The layer's state, made on first use and never destroyed; the first call also installs the
/// layer's window watcher.
State& GetState() noexcept;

/// The window a device context draws into, or null with ERROR_INVALID_HANDLE (a context that is
/// no window's or whose window is gone).
HWND WindowOf(HDC dc) noexcept;

} // namespace gl
