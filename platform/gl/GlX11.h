#pragma once

// The X windows the GL layer draws into under the X11 backend: each window with a pixel format
// shows through an X subwindow of its top-level window's X window, at its client area, on a
// connection of the layer's own (GlX11.cpp is the only file that sees X11's headers). The
// window layer's X error handler, which ignores errors, covers this connection too.

#include <cstdint>

#pragma GCC visibility push(default)

namespace gl::x11 {

/// The layer's own connection to the X server the window layer shows on; null when it cannot be
/// opened. Once the server is gone its calls return (Xlib's exit on a lost connection is turned
/// off), so that nothing ends the program while the layer's lock is held.
void* OpenDisplay() noexcept;

/// The id of the connection's default visual.
[[nodiscard]] int DefaultVisualId(void* display) noexcept;

/// A mapped subwindow of `parent` at (x, y), `width` x `height` (at least 1 x 1), in the
/// parent's visual, selecting no input (the parent gets it); 0 when the server refuses.
uintptr_t CreateSubwindow(void* display, uintptr_t parent, int x, int y, int width,
                          int height) noexcept;

/// Moves and resizes a subwindow; waits until the server has done it.
void PlaceSubwindow(void* display, uintptr_t window, int x, int y, int width, int height) noexcept;

/// Waits until the server has done what the connection sent (the driver's pictures too).
void Sync(void* display) noexcept;

/// Destroys a subwindow (nothing when the server has already destroyed it with its parent).
void DestroySubwindow(void* display, uintptr_t window) noexcept;

} // namespace gl::x11

#pragma GCC visibility pop
