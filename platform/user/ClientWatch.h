#pragma once

// For a layer that draws a window's client area by itself (the GL layer): what it hears of the
// windows it draws into, and how its picture reaches the window's surface.
//
// One watcher at a time. It is called on the thread that resizes or destroys the window, without
// the window layer's mutex, so it may call the layer; it must not keep the window's record.

#include "platform/user/Window.h"

#include <cstdint>

#pragma GCC visibility push(default)

namespace ui {

struct ClientWatcher {
    /// The window's client area is now `width` x `height` (either may be 0); called just before
    /// its WM_SIZE, so that the window's handler already sees the new size.
    void (*resized)(HWND window, int width, int height) noexcept;
    /// The window is being destroyed; called just before its WM_NCDESTROY (children first), while
    /// its handle still names it.
    void (*destroyed)(HWND window) noexcept;
};

/// Installs the watcher (null: none). The watcher must outlive its installation.
void SetClientWatcher(const ClientWatcher* watcher) noexcept;

/// Who shows a picture put into a window's surface on the X server.
enum class PictureShown {
    kBySurface, // the window layer, with what the thread drew (FlushWindowSurfaces)
    kElsewhere, // the caller's own X window over the client area; the surface only keeps it
};

/// Copies a picture of `width` x `height` 32-bit pixels (blue, green, red, unused), bottom row
/// first, into the window's client area on its surface, from the client's top-left corner; what
/// lies outside the client or the window's visible part is cut off. FALSE with
/// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window, ERROR_INVALID_PARAMETER for a
/// null picture or a negative size.
BOOL PutClientPicture(HWND window, const uint8_t* pixels, int width, int height,
                      PictureShown shown) noexcept;

/// Writes a picture into a window's surface in place (WriteClientPicture): `first` is the
/// lowest-addressed of the picture's rows, `stride` the bytes from one row to the next, and
/// `topFirst` whether that row is the picture's top one (else its bottom one). Returns whether it
/// wrote every row.
using ClientPictureWriter = bool (*)(uint8_t* first, int stride, bool topFirst,
                                     void* context) noexcept;

/// Has `write` (with `context`) put a picture of `width` x `height` 32-bit pixels (blue, green,
/// red, unused) straight into the window's client area on its surface, from the client's
/// top-left corner, while the window layer holds the surface; afterwards the fourth byte of each
/// pixel is cleared and, with kBySurface, the area is marked for the server. Only when the whole
/// picture lands there: it fits the client area, which lies inside the surface, and no other
/// window covers any of it. FALSE, with nothing written, otherwise, for a handle that names no
/// window or a window without surface, and when the writer declines: the caller then puts the
/// picture through PutClientPicture.
[[nodiscard]] bool WriteClientPicture(HWND window, int width, int height, PictureShown shown,
                                      ClientPictureWriter write, void* context) noexcept;

/// The X window that shows the window's top-level window (0 when there is none: headless, or a
/// window of a thread that does not read the X connection), with the position of the window's
/// client area in its top-level window's client area in `origin`. 0 with
/// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window.
uintptr_t NativeClientOf(HWND window, POINT& origin) noexcept;

/// Called by the window layer (ClientWatch.cpp).
void NotifyResized(HWND window, int width, int height) noexcept;
void NotifyDestroyed(HWND window) noexcept;

} // namespace ui

#pragma GCC visibility pop
