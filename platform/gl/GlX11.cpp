#include "platform/gl/GlX11.h"

#include <X11/Xlib.h>

namespace gl::x11 {

namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

// Called by Xlib in place of exit() once the connection is lost (the window layer's I/O error
// handler has marked the loss): the call that met it returns, and the caller lets go of the
// layer's lock. An exit() from here would run the program's exit handlers with that lock held,
// and those that release a context wait for it for ever.
void ReturnToCaller(Display*, void*) {}

} // namespace

void* OpenDisplay() noexcept {
    Display* display = XOpenDisplay(nullptr);
    if (display != nullptr) {
        XSetIOErrorExitHandler(display, ReturnToCaller, nullptr);
    }
    return display;
}

int DefaultVisualId(void* display) noexcept {
    Display* x = AsDisplay(display);
    return static_cast<int>(XVisualIDFromVisual(DefaultVisual(x, DefaultScreen(x))));
}

uintptr_t CreateSubwindow(void* display, uintptr_t parent, int x, int y, int width,
                          int height) noexcept {
    Display* d = AsDisplay(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    const ::Window window =
        XCreateWindow(d, static_cast<::Window>(parent), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixmap, &attributes);
    if (window == 0) {
        return 0;
    }
    XMapWindow(d, window);
    XSync(d, False);
    return static_cast<uintptr_t>(window);
}

void PlaceSubwindow(void* display, uintptr_t window, int x, int y, int width, int height) noexcept {
    Display* d = AsDisplay(display);
    XMoveResizeWindow(d, static_cast<::Window>(window), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(d, False);
}

void Sync(void* display) noexcept {
    XSync(AsDisplay(display), False);
}

void DestroySubwindow(void* display, uintptr_t window) noexcept {
    Display* d = AsDisplay(display);
    XDestroyWindow(d, static_cast<::Window>(window));
    XSync(d, False);
}

} // namespace gl::x11
