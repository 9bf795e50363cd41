#pragma once

// Input: the keyboard focus, the active window, the mouse capture, key states, the cursor and
// dropped files. Input itself comes from the test driver (UiDriver.h) or the X server (X11
// backend): both turn it into the same queued messages.
//
// - Mouse messages go to the window that has the capture as the thread takes them, else to the
//   window under the pointer as they came (hidden and disabled windows take no input);
//   WM_NCHITTEST decides between client messages (client coordinates) and non-client ones
//   (screen coordinates). A press activates its top-level window. A second press of the same
//   button on the same window of a CS_DBLCLKS class within 500 ms (499 counts, 500 does not)
//   and at most 4 pixels away on each axis is a double click.
// - Keys go to the focus window, WM_SYSKEYDOWN while Alt is held (and for F10 and Alt itself).
// - The wheel goes to the focus window (Windows 7), 120 a notch; DefWindowProcA passes it to
//   the parent.
// - Key states (GetKeyState) follow the messages as the thread takes them; GetAsyncKeyState the
//   input as it comes.

#include "platform/gdi/VirtualKeys.h"
#include "platform/user/Window.h"

#pragma GCC visibility push(default)

[[nodiscard]] constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wParam) noexcept {
    return static_cast<short>(HIWORD(wParam));
}

/// Gives the calling thread's window the keyboard focus: WM_KILLFOCUS to the old focus window,
/// WM_SETFOCUS to the new one (null takes the focus away), activating its top-level window
/// first. Returns the old focus window; null with ERROR_INVALID_WINDOW_HANDLE for a handle that
/// names no window, ERROR_ACCESS_DENIED for another thread's window.
HWND SetFocus(HWND window) noexcept;

/// The calling thread's focus window.
HWND GetFocus() noexcept;

/// Makes the top-level window active: WM_NCACTIVATE and WM_ACTIVATE (WA_INACTIVE) to the old
/// one, then WM_NCACTIVATE and WM_ACTIVATE (WA_ACTIVE) to the new one, whose default gives it
/// the focus. Returns the old active window; null as SetFocus.
HWND SetActiveWindow(HWND window) noexcept;

/// SetActiveWindow and brings the window to the top; under X11 it also takes the X keyboard
/// focus.
BOOL SetForegroundWindow(HWND window) noexcept;

/// The calling thread's active top-level window.
HWND GetActiveWindow() noexcept;

/// Sends every mouse message to the window until ReleaseCapture (WM_CAPTURECHANGED to the
/// window that loses it). Returns the previous capture window.
HWND SetCapture(HWND window) noexcept;
BOOL ReleaseCapture() noexcept;
HWND GetCapture() noexcept;

/// The state of a key as the calling thread's last message left it: the high bit while it is
/// down, the low bit toggled by each press (Caps Lock's meaning).
SHORT GetKeyState(int key) noexcept;

/// The state of a key as the input has it now: the high bit while it is down.
SHORT GetAsyncKeyState(int key) noexcept;

/// The longest time in milliseconds between two clicks that make a double click (500).
UINT GetDoubleClickTime() noexcept;

/// The pointer's screen position. FALSE with ERROR_INVALID_PARAMETER for null.
BOOL GetCursorPos(LPPOINT point) noexcept;

/// Moves the pointer (kept on the screen) and queues the WM_MOUSEMOVE the move makes for the
/// window under it (or the capture window); under X11 the X server's pointer moves too.
BOOL SetCursorPos(int x, int y) noexcept;

/// Counts a show (TRUE) or hide (FALSE) of the pointer and returns the new count; the pointer is
/// shown while the count is 0 or more (under X11: an empty X cursor otherwise).
int ShowCursor(BOOL show) noexcept;

/// The display count of ShowCursor, for tests.
[[nodiscard]] int CursorDisplayCount() noexcept;

/// Makes `cursor` the pointer's shape (null: none) and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor) noexcept;
HCURSOR GetCursor() noexcept;

// The system's cursors (LoadCursorA with a null module).
#define IDC_ARROW (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512)))
#define IDC_IBEAM (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32513)))
#define IDC_WAIT (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32514)))
#define IDC_CROSS (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32515)))
#define IDC_SIZENWSE (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32642)))
#define IDC_SIZENESW (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32643)))
#define IDC_SIZEWE (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32644)))
#define IDC_SIZENS (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32645)))
#define IDC_SIZEALL (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32646)))
#define IDC_NO (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32648)))
#define IDC_HAND (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32649)))

/// Lets the window take dropped files (WS_EX_ACCEPTFILES) or stops it.
void DragAcceptFiles(HWND window, BOOL accept) noexcept;

/// With `index` 0xFFFFFFFF the number of files of the drop; else copies file `index` (cut to
/// `size` - 1 characters) and returns its length, or with `file` null its length alone. 0 for a
/// drop that names nothing or an index beyond its files.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) noexcept;

/// The client point where the files were dropped; FALSE when it was in the frame.
BOOL DragQueryPoint(HDROP drop, LPPOINT point) noexcept;

/// Frees the drop; its handle names nothing from then on.
void DragFinish(HDROP drop) noexcept;

#pragma GCC visibility pop
