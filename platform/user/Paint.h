#pragma once

// Painting: update regions, device contexts of windows, scrolling, and the pictures of windows.
//
// Each top-level window has a surface: a 32-bit bitmap of its client size, into which it and all
// its descendants draw. A window's context reaches only the visible part of its window: its
// client area cut to its parents' client areas, without the children of a WS_CLIPCHILDREN
// window and the siblings above a WS_CLIPSIBLINGS one; a painting context further only its
// update region. What a thread draws is shown (under X11: put to the X window) at EndPaint,
// ReleaseDC and whenever the thread's queue runs dry.
//
// Update regions are lists of disjoint rectangles in client coordinates. Invalidating a window
// also invalidates its children unless it has WS_CLIPCHILDREN (Win32's rule for InvalidateRect).

#include "platform/gdi/Text.h"
#include "platform/user/Window.h"

#pragma GCC visibility push(default)

class TakenFolder;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase; // TRUE when WM_ERASEBKGND did not erase: the painter must.
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// RedrawWindow.
inline constexpr UINT RDW_INVALIDATE = 0x0001u;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002u;
inline constexpr UINT RDW_ERASE = 0x0004u;
inline constexpr UINT RDW_VALIDATE = 0x0008u;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010u;
inline constexpr UINT RDW_NOERASE = 0x0020u;
inline constexpr UINT RDW_NOCHILDREN = 0x0040u;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080u;
inline constexpr UINT RDW_UPDATENOW = 0x0100u;
inline constexpr UINT RDW_ERASENOW = 0x0200u;
inline constexpr UINT RDW_FRAME = 0x0400u;
inline constexpr UINT RDW_NOFRAME = 0x0800u;

// ScrollWindowEx.
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001u;
inline constexpr UINT SW_INVALIDATE = 0x0002u;
inline constexpr UINT SW_ERASE = 0x0004u;

// Region kinds (GetUpdateRgn answers, ScrollWindowEx results).
inline constexpr int ERROR_REGION = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

/// Adds `rect` (client coordinates; null: the whole client area) to the window's update region,
/// with `erase` asking for WM_ERASEBKGND; any thread may call it (the window's thread is woken).
/// FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that names no window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) noexcept;

/// Takes `rect` (null: all) out of the window's update region. FALSE as InvalidateRect.
BOOL ValidateRect(HWND window, const RECT* rect) noexcept;

/// Invalidates or validates (RDW_INVALIDATE, RDW_VALIDATE, RDW_ERASE, RDW_NOERASE,
/// RDW_INTERNALPAINT, RDW_ALLCHILDREN, RDW_NOCHILDREN, RDW_FRAME) and paints at once
/// (RDW_UPDATENOW, RDW_ERASENOW). FALSE as InvalidateRect; ERROR_ACCESS_DENIED for painting
/// another thread's window at once.
BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags) noexcept;

/// Sends WM_PAINT at once to the window and then to its children that have an update region.
BOOL UpdateWindow(HWND window) noexcept;

/// The bounds of the update region in `rect` (when not null), and whether it is not empty;
/// `erase` sends WM_ERASEBKGND now when it is pending.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase) noexcept;

/// Starts painting: a context clipped to the update region, WM_ERASEBKGND sent when an erase is
/// pending, the update region then emptied. Null with ERROR_INVALID_WINDOW_HANDLE as above,
/// ERROR_ACCESS_DENIED off the window's thread.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) noexcept;

/// Ends painting: the context goes and what was drawn is shown.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) noexcept;

/// The window's client context (null: the screen, a memory context of the screen's size). A
/// CS_OWNDC window has one context for its life, always the same handle; others get a new one,
/// released by ReleaseDC. Null as BeginPaint.
HDC GetDC(HWND window) noexcept;

/// The window's whole context: its frame and client area, as far as they lie on a surface (a
/// child's frame does; a top-level window's does not, so its window context draws nothing
/// outside its client area).
HDC GetWindowDC(HWND window) noexcept;

/// Releases a context of GetDC or GetWindowDC and shows what was drawn; a CS_OWNDC context stays.
/// 1 on success, 0 for a context of another window or none.
int ReleaseDC(HWND window, HDC dc) noexcept;

/// The window a context of GetDC, GetWindowDC or BeginPaint belongs to; null for others.
HWND WindowFromDC(HDC dc) noexcept;

/// Scrolls the client area by (dx, dy): the pixels move within the visible part, the children
/// move with them (when `rect` is null), and the part uncovered is invalidated with an erase.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip) noexcept;

/// ScrollWindow with SW_* flags: SW_SCROLLCHILDREN moves the children, SW_INVALIDATE and SW_ERASE
/// invalidate the uncovered part, whose bounds go to `updated` when not null.
int ScrollWindowEx(HWND window, int dx, int dy, const RECT* rect, const RECT* clip, void* region,
                   LPRECT updated, UINT flags) noexcept;

/// The picture of the window's client area as it is on its surface: a new 32-bit bitmap (rows
/// top row first) of the client size. Null with ERROR_INVALID_WINDOW_HANDLE as above.
HBITMAP CaptureWindow(HWND window) noexcept;

/// Writes the picture of the window's client area as a PNG file (Windows path): its folder
/// opened, a new file made there and renamed over the name (SaveFile.h), so that a link at the
/// name is replaced, never written through, and a FIFO there is never opened. FALSE with
/// ERROR_INVALID_WINDOW_HANDLE as above, or the file's error.
BOOL CaptureWindowToPng(HWND window, LPCSTR path) noexcept;

/// CaptureWindowToPng for the file `name` (a plain name) of the held folder `folder`
/// (TakenFolder.h), made and put in place through the folder's descriptor. FALSE with
/// ERROR_INVALID_NAME for a name that is no plain name, or as CaptureWindowToPng.
BOOL CaptureWindowToPngIn(HWND window, const TakenFolder& folder, LPCSTR name) noexcept;

/// Shows what the calling thread's windows drew since they were last shown (under X11, puts the
/// changed parts to the X windows). The layer calls it itself at EndPaint, ReleaseDC and when
/// the queue runs dry.
void FlushWindowSurfaces() noexcept;

/// Draws a text in a state: `kind` DST_TEXT or DST_PREFIXTEXT ("&" underlines as in DrawTextA)
/// with `data` the text and `length` its length (0: up to the terminator), its cell's top-left
/// corner at (x, y), clipped to `width` x `height` when both are above 0. DSS_NORMAL draws in the
/// text colour; DSS_DISABLED draws embossed: the button highlight colour one pixel right and
/// down, then the button shadow colour at the place. `brush` and `callback` are not used (no
/// other kind is drawn). FALSE with ERROR_INVALID_PARAMETER for another kind, ERROR_INVALID_HANDLE
/// as above.
BOOL DrawStateA(HDC dc, HBRUSH brush, void* callback, LPARAM data, WPARAM length, int x, int y,
                int width, int height, UINT flags) noexcept;

#pragma GCC visibility pop
