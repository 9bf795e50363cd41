#pragma once

// The window layer's backend: where top-level windows are shown and where input comes from.
// Headless (the default) shows nothing: surfaces stay in the process and input comes from the
// test driver. The X11 backend (VORPANE_UI=x11) makes each top-level client area an X window fed
// with XPutImage and turns the X server's events into input (BackendX11.cpp).
//
// This header names no X11 type, so the window layer never sees X11's names (Window, Bool,
// None, ...); native windows travel as numbers. Every call comes from the window layer with its
// mutex held, except ProcessEvents, which injects input and so must run without it.

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <string>

namespace ui::backend {

/// Starts the backend chosen by VORPANE_UI on the first call ("x11"; unset or anything else:
/// headless) and gives the screen's size. Under X11 a display that cannot be opened leaves the
/// layer headless with a line on stderr, and X11Failed answers true from then on.
void Start(int& screenWidth, int& screenHeight) noexcept;

/// Whether the X11 backend runs (a lost connection turns it off).
[[nodiscard]] bool IsX11() noexcept;

/// Whether VORPANE_UI asked for X11 and the display could not be opened or was lost.
[[nodiscard]] bool X11Failed() noexcept;

/// Whether the calling thread reads the X connection (the first thread that made a top-level
/// window under X11); other threads' windows stay in the process.
[[nodiscard]] bool IsEventThread() noexcept;

/// An X window at the screen rectangle (width and height at least 1) for a top-level client
/// area; 0 when there is no backend or the server refuses.
uintptr_t CreateNative(int x, int y, int width, int height) noexcept;
void DestroyNative(uintptr_t native) noexcept;
void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept;
void ShowNative(uintptr_t native, bool show) noexcept;
void RaiseNative(uintptr_t native) noexcept;
void FocusNative(uintptr_t native) noexcept;
void TitleNative(uintptr_t native, const std::string& windows1252) noexcept;

/// Puts `area` of the surface (32-bit rows, top first, `width` x `height`) to the X window.
void Present(uintptr_t native, const uint8_t* pixels, int width, int height,
             const RECT& area) noexcept;

/// Moves the X pointer to the screen point.
void WarpPointer(int x, int y) noexcept;

/// Shows the pointer in the shape of a system cursor id (IDC_*; 0 for a resource cursor, drawn
/// as the arrow) or hides it.
void SetPointer(uintptr_t cursorId, bool visible) noexcept;

/// The X connection's descriptor for the event thread's waits; -1 when there is none.
[[nodiscard]] int ConnectionFd() noexcept;

/// Whether events already read from the connection wait in the client's queue: a wait on the
/// connection's descriptor would not see them (a round trip reads what arrives with it).
[[nodiscard]] bool HasQueuedEvents() noexcept;

/// Sends what is buffered to the server; `wait` also waits until the server has done it.
void Flush(bool wait = false) noexcept;

/// Reads the X events that are waiting and turns them into input. Event thread only, without
/// the window layer's mutex.
void ProcessEvents() noexcept;

} // namespace ui::backend
