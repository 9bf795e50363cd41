#include "platform/gl/GlInternal.h"
#include "platform/gl/GlX11.h"
#include "platform/user/ClientWatch.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace gl {

namespace {

constexpr uint8_t kContextKind = 1;

// The context current on this thread, as the layer made it.
thread_local Context* t_current = nullptr;

void OnResized(HWND window, int width, int height) noexcept;
void OnDestroyed(HWND window) noexcept;

constexpr ui::ClientWatcher kWatcher{OnResized, OnDestroyed};

// The Win32 error for EGL's last one.
DWORD ErrorFromEgl() noexcept {
    switch (eglGetError()) {
    case EGL_BAD_ALLOC:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EGL_BAD_ACCESS:
        return ERROR_BUSY;
    case EGL_NOT_INITIALIZED:
    case EGL_BAD_DISPLAY:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Opens the EGL display: on the X server through a connection of the layer's own when the
// window layer shows there (`x11` is then set), else on Mesa's surfaceless platform.
EGLDisplay OpenDisplay(void*& x11) noexcept {
    const auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) {
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (std::strcmp(UiBackendName(), "x11") == 0) {
        x11 = x11::OpenDisplay();
        EGLDisplay display =
            x11 != nullptr ? getDisplay(EGL_PLATFORM_X11_EXT, x11, nullptr) : EGL_NO_DISPLAY;
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) != EGL_FALSE) {
            return display;
        }
        x11 = nullptr; // The surfaceless platform draws; the X windows show the copies.
    }
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) != EGL_FALSE) {
        return display;
    }
    return EGL_NO_DISPLAY;
}

// Starts the driver with the one config every format renders through. False with the last
// error set. The mutex is held.
bool StartDriver(State& state) noexcept {
    if (state.started) {
        return true;
    }
    void* x11 = nullptr;
    EGLDisplay display = OpenDisplay(x11);
    if (display == EGL_NO_DISPLAY) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    const EGLint surfaces = x11 != nullptr ? EGL_PBUFFER_BIT | EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
    const EGLint wanted[] = {EGL_SURFACE_TYPE, surfaces, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,        EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,        EGL_ALPHA_SIZE,      0,
                             EGL_NONE};
    std::array<EGLConfig, 256> configs{};
    EGLint count = 0;
    eglChooseConfig(display, wanted, configs.data(), static_cast<EGLint>(configs.size()), &count);
    // Exactly 8 bits a colour and no alpha (the driver also offers deeper colour), in the X
    // server's default visual, with the largest depth and stencil buffers so that every
    // format's are there.
    const EGLint visual = x11 != nullptr ? x11::DefaultVisualId(x11) : 0;
    EGLConfig chosen = nullptr;
    EGLint chosenBits = -1;
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0;
        EGLint green = 0;
        EGLint blue = 0;
        EGLint alpha = 0;
        EGLint depth = 0;
        EGLint stencil = 0;
        EGLint visualId = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(display, configs[i], EGL_STENCIL_SIZE, &stencil);
        eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &visualId);
        const EGLint bits = std::min(depth, 24) + stencil;
        if (red == 8 && green == 8 && blue == 8 && alpha == 0 && bits > chosenBits &&
            (x11 == nullptr || visualId == visual)) {
            chosen = configs[i];
            chosenBits = bits;
        }
    }
    if (chosen == nullptr) {
        eglTerminate(display);
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    eglGetConfigAttrib(display, chosen, EGL_MAX_PBUFFER_WIDTH, &state.maxWidth);
    eglGetConfigAttrib(display, chosen, EGL_MAX_PBUFFER_HEIGHT, &state.maxHeight);
    state.display = display;
    state.config = chosen;
    state.x11 = x11;
    state.started = true;
    return true;
}

// The context `handle` names, or null with ERROR_INVALID_HANDLE. The mutex is held.
Context* FindContext(State& state, HGLRC handle) noexcept {
    auto* context = static_cast<Context*>(state.handles.Find(handle, kContextKind));
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return context;
}

// Whether a context current on a thread other than the calling one draws into the window. The
// mutex is held.
bool BoundElsewhere(const State& state, HWND window) noexcept {
    const DWORD self = GetCurrentThreadId();
    return std::any_of(state.contexts.begin(), state.contexts.end(), [&](const Context* c) {
        return c->window == window && c->thread != 0 && c->thread != self;
    });
}

// A pbuffer of `width` x `height`; EGL_NO_SURFACE when the driver refuses.
EGLSurface MakePbuffer(State& state, int width, int height) noexcept {
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return eglCreatePbufferSurface(state.display, state.config, size);
}

// Makes the window's surface: a window surface on an X subwindow at its client area when the
// driver runs on the X server and the window is shown there, else a pbuffer of its client size.
// EGL_NO_SURFACE with the last error set. The mutex is held.
EGLSurface MakeSurface(State& state, HWND window, Drawable& drawable) noexcept {
    const int width = drawable.clientWidth;
    const int height = drawable.clientHeight;
    if (state.x11 != nullptr) {
        POINT origin{0, 0};
        const uintptr_t parent = ui::NativeClientOf(window, origin);
        if (parent != 0) {
            // The window layer's connection has sent the parent before it is used here.
            FlushWindowSurfaces();
            const uintptr_t subwindow =
                x11::CreateSubwindow(state.x11, parent, origin.x, origin.y, width, height);
            EGLSurface surface =
                subwindow != 0
                    ? eglCreateWindowSurface(state.display, state.config,
                                             static_cast<EGLNativeWindowType>(subwindow), nullptr)
                    : EGL_NO_SURFACE;
            if (surface != EGL_NO_SURFACE) {
                drawable.subwindow = subwindow;
                drawable.origin = origin;
                return surface;
            }
            if (subwindow != 0) {
                x11::DestroySubwindow(state.x11, subwindow);
            }
        }
    }
    EGLSurface pbuffer = MakePbuffer(state, width, height);
    if (pbuffer == EGL_NO_SURFACE) {
        SetLastError(ErrorFromEgl());
    }
    return pbuffer;
}

// Brings the window's surface to its client size, making it when there is none; `current` (the
// calling thread's context drawing into it, or null) is moved to a new pbuffer. Left as it is
// when a context of another thread draws into a pbuffer, or the size is beyond the driver's
// maximum (then false only when there is no surface at all). The mutex is held.
bool FitSurface(State& state, HWND window, Drawable& drawable, Context* current) noexcept {
    const int width = drawable.clientWidth;
    const int height = drawable.clientHeight;
    const bool tooLarge = width > state.maxWidth || height > state.maxHeight;
    if (drawable.surface == EGL_NO_SURFACE) {
        if (tooLarge) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        drawable.surface = MakeSurface(state, window, drawable);
        drawable.width = width;
        drawable.height = height;
        return drawable.surface != EGL_NO_SURFACE;
    }
    if (drawable.subwindow != 0) {
        // The X subwindow follows the client area; the driver takes its size from the server.
        POINT origin = drawable.origin;
        ui::NativeClientOf(window, origin);
        if (!tooLarge && (width != drawable.width || height != drawable.height ||
                          origin.x != drawable.origin.x || origin.y != drawable.origin.y)) {
            // The top-level window's X window has its new size on the server first, so that
            // none of the subwindow's picture is cut off by the old one.
            FlushWindowSurfaces();
            x11::PlaceSubwindow(state.x11, drawable.subwindow, origin.x, origin.y, width, height);
            drawable.width = width;
            drawable.height = height;
            drawable.origin = origin;
            // The driver reads the window's size when the surface is made current again, so that
            // the next frame is drawn at the new size.
            if (current != nullptr) {
                eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, current->egl);
                eglMakeCurrent(state.display, drawable.surface, drawable.surface, current->egl);
            }
        }
        return true;
    }
    if ((width == drawable.width && height == drawable.height) || tooLarge ||
        BoundElsewhere(state, window)) {
        return true;
    }
    EGLSurface pbuffer = MakePbuffer(state, width, height);
    if (pbuffer == EGL_NO_SURFACE) {
        return true;
    }
    if (current != nullptr &&
        eglMakeCurrent(state.display, pbuffer, pbuffer, current->egl) == EGL_FALSE) {
        eglDestroySurface(state.display, pbuffer);
        return true;
    }
    eglDestroySurface(state.display, drawable.surface);
    drawable.surface = pbuffer;
    drawable.width = width;
    drawable.height = height;
    return true;
}

// Takes the calling thread's current context out of use. The mutex is held.
void ReleaseCurrent(State& state) noexcept {
    if (t_current == nullptr) {
        return;
    }
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_current->thread = 0;
    t_current->window = nullptr;
    t_current->dc = nullptr;
    t_current = nullptr;
}

void OnResized(HWND window, int width, int height) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const auto it = state.drawables.find(window);
    if (it == state.drawables.end()) {
        return;
    }
    Drawable& drawable = it->second;
    drawable.clientWidth = std::max(width, 1);
    drawable.clientHeight = std::max(height, 1);
    if (t_current != nullptr && t_current->window == window) {
        FitSurface(state, window, drawable, t_current);
    }
}

void OnDestroyed(HWND window) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    for (Context* context : state.contexts) {
        if (context->creator == window) {
            context->creatorGone = true;
        }
        if (context->window == window) {
            // It stays current without a surface and draws nothing; a context of another
            // thread keeps the pbuffer alive in EGL until it is no longer current there.
            if (context == t_current) {
                eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl);
            }
            context->window = nullptr;
            context->dc = nullptr;
        }
    }
    const auto it = state.drawables.find(window);
    if (it == state.drawables.end()) {
        return;
    }
    if (it->second.surface != EGL_NO_SURFACE) {
        eglDestroySurface(state.display, it->second.surface);
    }
    if (it->second.subwindow != 0) {
        x11::DestroySubwindow(state.x11, it->second.subwindow);
    }
    state.drawables.erase(it);
}

// The window's record with its client size; null with ERROR_INVALID_PIXEL_FORMAT when it has no
// pixel format. The mutex is held.
Drawable* FindDrawable(State& state, HWND window) noexcept {
    const auto it = state.drawables.find(window);
    if (it == state.drawables.end()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    return &it->second;
}

// Whether the context's driver turns read-backs top row first (GL_MESA_pack_invert), asked of
// the driver once per context. The context is current; the mutex is held.
bool PackInverts(Context& context) noexcept {
    if (context.packInvert == Context::Ask::kUnknown) {
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const bool inverts =
            extensions != nullptr && std::strstr(extensions, "GL_MESA_pack_invert") != nullptr;
        context.packInvert = inverts ? Context::Ask::kYes : Context::Ask::kNo;
    }
    return context.packInvert == Context::Ask::kYes;
}

// The current context's back buffer, `width` x `height` from its lower left corner, read
// straight into a window's surface (ui::WriteClientPicture's writer): top row first only where
// the driver turns rows (`invert`).
struct DirectRead {
    int width;
    int height;
    bool invert;
};

bool ReadIntoSurface(uint8_t* first, int stride, bool topFirst, void* context) noexcept {
    const auto& read = *static_cast<const DirectRead*>(context);
    if ((topFirst && !read.invert) || stride % 4 != 0) {
        return false;
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
    glPixelStorei(GL_PACK_INVERT_MESA, topFirst ? GL_TRUE : GL_FALSE);
    glReadPixels(0, 0, read.width, read.height, GL_BGRA, GL_UNSIGNED_BYTE, first);
    return true;
}

} // namespace

State& GetState() noexcept {
    static State* state = [] {
        ui::SetClientWatcher(&kWatcher);
        return new State;
    }();
    return *state;
}

} // namespace gl

using gl::Context;
using gl::Drawable;
using gl::State;

int GetPixelFormat(HDC dc) noexcept {
    HWND window = gl::WindowOf(dc);
    if (window == nullptr) {
        return 0;
    }
    State& state = gl::GetState();
    std::lock_guard lock(state.mutex);
    const auto it = state.drawables.find(window);
    return it != state.drawables.end() ? it->second.format : 0;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* /*request*/) noexcept {
    HWND window = gl::WindowOf(dc);
    if (window == nullptr) {
        return FALSE;
    }
    RECT client{};
    GetClientRect(window, &client);
    State& state = gl::GetState();
    std::lock_guard lock(state.mutex);
    if (state.failSet) {
        state.failSet = false;
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    if (gl::FormatAt(format) == nullptr || state.drawables.count(window) != 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    try {
        Drawable& drawable = state.drawables[window];
        drawable.format = format;
        drawable.clientWidth = std::max<int>(client.right - client.left, 1);
        drawable.clientHeight = std::max<int>(client.bottom - client.top, 1);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

HGLRC wglCreateContext(HDC dc) noexcept {
    HWND window = gl::WindowOf(dc);
    if (window == nullptr) {
        return nullptr;
    }
    State& state = gl::GetState();
    std::lock_guard lock(state.mutex);
    const Drawable* drawable = gl::FindDrawable(state, window);
    if (drawable == nullptr || !gl::StartDriver(state)) {
        return nullptr;
    }
    auto* context = new (std::nothrow) Context;
    if (context == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    eglBindAPI(EGL_OPENGL_API);
    context->egl = eglCreateContext(state.display, state.config, EGL_NO_CONTEXT, nullptr);
    if (context->egl == EGL_NO_CONTEXT) {
        SetLastError(gl::ErrorFromEgl());
        delete context;
        return nullptr;
    }
    context->format = drawable->format;
    context->creator = window;
    context->handle = static_cast<HGLRC>(state.handles.Insert(context, gl::kContextKind));
    bool listed = false;
    if (context->handle != nullptr) {
        try {
            state.contexts.push_back(context);
            listed = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!listed) {
        state.handles.Remove(context->handle, gl::kContextKind);
        eglDestroyContext(state.display, context->egl);
        delete context;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return context->handle;
}

BOOL wglMakeCurrent(HDC dc, HGLRC handle) noexcept {
    State& state = gl::GetState();
    if (handle == nullptr) {
        std::lock_guard lock(state.mutex);
        gl::ReleaseCurrent(state);
        return TRUE;
    }
    HWND window = gl::WindowOf(dc);
    std::lock_guard lock(state.mutex);
    Context* context = gl::FindContext(state, handle);
    if (context == nullptr || window == nullptr) {
        return FALSE;
    }
    if (context->creatorGone) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (context->thread != 0 && context->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    Drawable* drawable = gl::FindDrawable(state, window);
    if (drawable == nullptr) {
        return FALSE;
    }
    if (drawable->format != context->format) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (context == gl::t_current && context->window == window) {
        gl::FitSurface(state, window, *drawable, context);
        return TRUE;
    }
    gl::ReleaseCurrent(state);
    if (!gl::FitSurface(state, window, *drawable, nullptr)) {
        return FALSE;
    }
    eglBindAPI(EGL_OPENGL_API);
    if (eglMakeCurrent(state.display, drawable->surface, drawable->surface, context->egl) ==
        EGL_FALSE) {
        SetLastError(gl::ErrorFromEgl());
        return FALSE;
    }
    context->thread = GetCurrentThreadId();
    context->window = window;
    context->dc = dc;
    gl::t_current = context;
    return TRUE;
}

HGLRC wglGetCurrentContext() noexcept {
    return gl::t_current != nullptr ? gl::t_current->handle : nullptr;
}

HDC wglGetCurrentDC() noexcept {
    State& state = gl::GetState();
    std::lock_guard lock(state.mutex);
    return gl::t_current != nullptr ? gl::t_current->dc : nullptr;
}

BOOL wglDeleteContext(HGLRC handle) noexcept {
    State& state = gl::GetState();
    std::lock_guard lock(state.mutex);
    Context* context = gl::FindContext(state, handle);
    if (context == nullptr) {
        return FALSE;
    }
    if (context->thread != 0 && context->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    if (context == gl::t_current) {
        gl::ReleaseCurrent(state);
    }
    eglDestroyContext(state.display, context->egl);
    state.handles.Remove(handle, gl::kContextKind);
    state.contexts.erase(std::find(state.contexts.begin(), state.contexts.end(), context));
    delete context;
    return TRUE;
}

PROC wglGetProcAddress(LPCSTR name) noexcept {
    if (gl::t_current == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PROC address = nullptr;
    bool overridden = false;
    {
        State& state = gl::GetState();
        std::lock_guard lock(state.mutex);
        overridden = !state.overriddenProc.empty() && state.overriddenProc == name;
        address = state.overriddenAddress;
    }
    if (!overridden) {
        address = reinterpret_cast<PROC>(eglGetProcAddress(name));
    }
    if (address == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    return address;
}

BOOL SwapBuffers(HDC dc) noexcept {
    HWND window = gl::WindowOf(dc);
    if (window == nullptr) {
        return FALSE;
    }
    State& state = gl::GetState();
    std::lock_guard lock(state.mutex);
    Drawable* drawable = gl::FindDrawable(state, window);
    if (drawable == nullptr) {
        return FALSE;
    }
    Context* current = gl::t_current;
    if (current == nullptr || current->window != window) {
        SetLastError(ERROR_INVALID_OPERATION);
        return FALSE;
    }
    const int width = drawable->width;
    const int height = drawable->height;
    const ui::PictureShown shown =
        drawable->subwindow != 0 ? ui::PictureShown::kElsewhere : ui::PictureShown::kBySurface;
    // The back buffer, without disturbing the caller's read and pack state: straight into the
    // window's surface when the whole picture lands there (top row first by the driver's pack
    // inversion, where the surface runs top-down), else bottom row first into the drawable's
    // picture, which the window layer copies.
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glReadBuffer(GL_BACK);
    gl::DirectRead direct{width, height, gl::PackInverts(*current)};
    BOOL put = TRUE;
    bool outOfMemory = false;
    if (!ui::WriteClientPicture(window, width, height, shown, gl::ReadIntoSurface, &direct)) {
        try {
            drawable->picture.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        if (!outOfMemory) {
            glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, drawable->picture.data());
            put = ui::PutClientPicture(window, drawable->picture.data(), width, height, shown);
        }
    }
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glPopClientAttrib();
    if (outOfMemory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // What the window layer has for the server goes first: an X subwindow shows on top of it.
    FlushWindowSurfaces();
    // Once the connection to the X server is lost the subwindow shows nowhere: the driver's
    // picture is not sent (on a dead connection it is sent in pieces of no size, for ever).
    if (drawable->subwindow != 0 && !UiBackendFailed()) {
        eglSwapBuffers(state.display, drawable->surface);
        gl::x11::Sync(state.x11);
    }
    // A resize that came while another thread drew into the window is taken up now.
    gl::FitSurface(state, window, *drawable, current);
    return put;
}

namespace gl::test {

bool SurfaceSize(HDC dc, int& width, int& height) noexcept {
    HWND window = WindowOf(dc);
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const auto it = state.drawables.find(window);
    if (window == nullptr || it == state.drawables.end() || it->second.surface == EGL_NO_SURFACE) {
        return false;
    }
    width = it->second.width;
    height = it->second.height;
    return true;
}

uintptr_t Subwindow(HDC dc) noexcept {
    HWND window = WindowOf(dc);
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const auto it = state.drawables.find(window);
    return window != nullptr && it != state.drawables.end() ? it->second.subwindow : 0;
}

void OverrideProcAddress(const char* name, PROC address) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.overriddenProc = name != nullptr ? name : "";
    state.overriddenAddress = address;
}

void MaxSurfaceSize(int& width, int& height) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    width = state.maxWidth;
    height = state.maxHeight;
}

} // namespace gl::test
