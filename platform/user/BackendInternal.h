#pragma once

// The window layer's backend: where top-level windows are shown and where input comes from.
// Headless (the default, BackendHeadless.cpp) shows nothing: surfaces stay in the process and
// input comes from the test driver. The X11 backend (VORPANE_UI=x11, the library platform/x11)
// makes each top-level client area an X window fed with XPutImage and turns the X server's events
// into input, which it tells the layer through its listener (X11Backend.cpp). Backend.cpp chooses
// between them. The window layer's own: the layers above ask Screen.h.
//
// This header names no X11 type, so the window layer never sees X11's names (Window, Bool,
// None, ...); native windows travel as numbers. Every call comes from the window layer with its
// mutex held, except ProcessEvents, which injects input and so must run without it, and the
// clipboard's calls, which come from the clipboard (Clipboard.cpp) without it.

#include "platform/gdi/UiTypes.h"
#include "platform/x11/X11Backend.h"

#include <cstdint>
#include <string>
#include <vector>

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
/// window under X11); other threads' windows stay in the process (WindowsShowOnServer, Screen.h,
/// for the layers above).
[[nodiscard]] bool IsEventThread() noexcept;

/// An X window at the screen rectangle (width and height at least 1) for a top-level client
/// area; 0 when there is no backend or the server refuses.
uintptr_t CreateNative(int x, int y, int width, int height) noexcept;

/// Tells the server (before the window is first shown) how to treat it, and its owner's X window
/// (0 for none), which a managed window stays above.
void DescribeNative(uintptr_t native, NativeKind kind, uintptr_t owner) noexcept;

/// Asks for the state; nothing when it is the one asked for last.
void StateNative(uintptr_t native, const NativeState& state) noexcept;

/// The window's icons: for each, its width, its height and its pixels (0xAARRGGBB, top row
/// first), one after the other; empty: none.
void IconNative(uintptr_t native, const std::vector<uint32_t>& icons) noexcept;

void DestroyNative(uintptr_t native) noexcept;
/// Moves the X window's client area to the screen rectangle; nothing when it is there already
/// or was last asked to go there.
void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept;
/// Minimises the window: the window manager iconifies it; without one it is unmapped.
void MinimiseNative(uintptr_t native) noexcept;
void ShowNative(uintptr_t native, bool show) noexcept;
void RaiseNative(uintptr_t native) noexcept;
/// Raises the window as soon as the server has given it the focus (now, when it has it): a window
/// manager may restack the program's windows as the focus moves (one that keeps a full-screen
/// window above the others of its program while one of them has the focus), and the raise comes
/// after that.
void RaiseOnFocusNative(uintptr_t native) noexcept;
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

/// Whether the server shows a screen of `width` x `height`, which SetScreenSize can choose.
[[nodiscard]] bool ScreenSizeOffered(int width, int height) noexcept;

/// Gives the screen the size (one ScreenSizeOffered answers true for), or back the size it had
/// when the backend started (0 x 0). False when the server refuses.
bool SetScreenSize(int width, int height) noexcept;

/// The work area the window manager leaves to windows and the frame it puts round them
/// (ScreenArea); false without a manager that says (headless, no manager, no _NET_WORKAREA): the
/// whole screen is the work area then. The event thread asks each manager for its frame once,
/// waiting a second at most; an answer that comes later is taken when it comes. Until the manager
/// has answered (and on other threads before the event thread asks) the frame is none.
bool WorkArea(ScreenArea& area) noexcept;

/// How the window manager's title bar holds a caption (TitleBar): the resolution of its font, and
/// the width of a bar its caption's label does not get, read from the widest of the frames it
/// drew round windows of ours (0 before it framed one, or when it draws a bar in one window);
/// false without an X server.
bool TitleBarOf(TitleBar& bar) noexcept;

/// The process's clipboard changed: the backend takes the server's CLIPBOARD selection and
/// serves what the clipboard holds (ClipboardContents) to other programs that ask.
void ClaimClipboard() noexcept;

/// Whether another program holds the server's CLIPBOARD selection (the process's own clipboard
/// then is not the current one).
[[nodiscard]] bool ClipboardIsForeign() noexcept;

/// What another program holds on the CLIPBOARD selection in the clipboard format (CF_DIB: a
/// picture of PNG, BMP or JPEG as a packed 32-bit bitmap; CF_TEXT: text in the Windows code page
/// with its terminator). Event thread only, without the window layer's mutex; false when nobody
/// holds the selection, it has no such data, or the owner does not answer within a few seconds.
bool FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept;

/// Reads the X events that are waiting and turns them into input. Event thread only, without
/// the window layer's mutex.
void ProcessEvents() noexcept;

/// The headless backend (BackendHeadless.cpp).
Backend& HeadlessBackend() noexcept;

} // namespace ui::backend
