#pragma once

// Input as the test driver and the X11 backend hand it to the window layer (Input.cpp turns it
// into queued messages). Screen coordinates; the calling thread owns the windows that take it.
// Called without the window layer's mutex.

#include "platform/gdi/UiTypes.h"
#include "platform/x11/X11Backend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// MouseButton and KeySync: platform/x11/X11Backend.h, whose listener hands them over.

/// The pointer moved to `screen`: WM_MOUSEMOVE (or WM_NCMOUSEMOVE) when it changed.
void InjectMouseMove(POINT screen) noexcept;

/// A button went down or up at `screen`.
void InjectMouseButton(MouseButton button, bool down, POINT screen) noexcept;

/// The wheel turned by `delta` (120 a notch, positive away from the user) at `screen`.
void InjectWheel(int delta, POINT screen) noexcept;

/// A key went down or up; `character` is its Windows-1252 character (0: none).
void InjectKey(int virtualKey, bool down, uint8_t character) noexcept;

/// The character the US keyboard gives for a virtual key with these modifiers (Control with a
/// letter gives its control code); 0 for a key without one.
[[nodiscard]] uint8_t UsKeyCharacter(int virtualKey, bool shift, bool capsLock,
                                     bool control) noexcept;

/// The X window of a top-level window was asked to close: WM_CLOSE is posted to it.
void InjectClose(uintptr_t native) noexcept;

/// Part of an X window lost its picture: it is shown again from the surface.
void InjectExpose(uintptr_t native) noexcept;

/// Part of a picture another layer shows over the client area of an X window's top-level window
/// (the GL layer's) was lost: the rectangle of the client area is invalidated, with the windows
/// in it, so that the window that draws there paints it again.
void InjectExposeBelow(uintptr_t native, const RECT& area) noexcept;

/// The window manager put the X window's client area at the screen rectangle: the top-level
/// window moves and sizes there as SetWindowPos does (WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE, the
/// GL layer's watcher), without asking the server again.
void InjectPlaced(uintptr_t native, int x, int y, int width, int height) noexcept;

/// Makes the top-level window of `handle` (nullptr: none) the active window of its thread, as
/// SetActiveWindow does; the server is asked for the keyboard focus only when `askServer` holds.
/// A window activated because the server gave it the focus asks nothing: by the time the program
/// reads that, the server may have given the focus on to another window, which a request would
/// take it from again.
HWND Activate(HWND handle, bool askServer) noexcept;

/// The X window got the focus from the window manager or another program (a click on its frame):
/// its top-level window becomes the active window of its thread (WM_ACTIVATE, the focus to the
/// window in it that had it last), without asking the server again.
void InjectActivated(uintptr_t native) noexcept;

/// The window manager minimised (or restored) the X window's top-level window: it takes the
/// state as ShowWindow gives it (WM_SIZE with SIZE_MINIMIZED or SIZE_RESTORED), without asking
/// the server again.
void InjectMinimised(uintptr_t native, bool minimised) noexcept;

/// The modifier keys follow the server's keyboard (keys pressed or released while another
/// program had the keyboard never reached the layer).
void SyncModifierKeys(bool shift, bool control, bool alt, KeySync sync) noexcept;

/// While it lives, pointer input of the calling thread is placed by the X window it arrived in:
/// `point` is the screen point of (x, y) of that window's client area (`root`, the server's own,
/// for a window the layer does not know), and hit tests look into that window's tree first.
class PointerArrival {
public:
    PointerArrival(uintptr_t native, int x, int y, POINT root) noexcept;
    ~PointerArrival();
    PointerArrival(const PointerArrival&) = delete;
    PointerArrival& operator=(const PointerArrival&) = delete;
    POINT point;

private:
    HWND m_previous;
};

/// The window that takes files dropped at (x, y) of the client area of the X window `native`:
/// the window there or its nearest ancestor with WS_EX_ACCEPTFILES, with the point in its client
/// area in `client`. Null when none takes files.
HWND DropTargetAt(uintptr_t native, int x, int y, POINT& client) noexcept;

/// The window that takes files dropped on `window` at its client point (`client` becomes the
/// target's client point): it or its nearest ancestor with WS_EX_ACCEPTFILES; null when none.
HWND DropTargetOf(HWND window, POINT& client) noexcept;

/// Posts WM_DROPFILES with the files (names of the system) to `target` at its client point.
/// FALSE when memory is short or the post fails.
BOOL PostDrop(HWND target, const std::vector<std::string>& files, POINT client) noexcept;

} // namespace ui
