#pragma once

// The clipboard, one per process. A thread opens it, changes or reads it, and closes it; while
// one thread holds it open every other thread's OpenClipboard fails. The clipboard owns the
// global-memory blocks put on it and frees them when they are replaced or emptied.
//
// Under the X11 backend it is the X server's clipboard: closing it after a change makes what it
// holds the server's CLIPBOARD selection, which other programs read (a CF_DIB picture as PNG or
// BMP, CF_TEXT as UTF-8) for as long as the program runs; once another program has copied, the
// event thread's next opening finds the clipboard emptied, and GetClipboardData there asks that
// program for the format (a PNG, BMP or JPEG picture as a 32-bit CF_DIB; text).

#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

/// Text of the Windows code page, ended by a NUL.
inline constexpr UINT CF_TEXT = 1;

/// A packed device-independent bitmap: a BITMAPINFOHEADER, its colour table and the pixels in
/// one global-memory block.
inline constexpr UINT CF_DIB = 8;

/// Opens the clipboard for the calling thread. `owner` must be null (no window exists here).
/// Fails with ERROR_ACCESS_DENIED while another thread holds it open; opening it again on the
/// thread that holds it succeeds (one CloseClipboard closes it).
BOOL OpenClipboard(HWND owner) noexcept;

/// Closes the clipboard; FALSE with ERROR_CLIPBOARD_NOT_OPEN when the calling thread does not
/// hold it open.
BOOL CloseClipboard() noexcept;

/// Frees every block on the clipboard. FALSE with ERROR_CLIPBOARD_NOT_OPEN when the calling
/// thread does not hold it open.
BOOL EmptyClipboard() noexcept;

/// Puts `memory`, a global-memory block, on the clipboard under `format`; the block of the same
/// format it replaces is freed, and the clipboard now owns `memory` (the caller must not free
/// it). Returns `memory`, or null: ERROR_CLIPBOARD_NOT_OPEN when the calling thread does not
/// hold the clipboard open, ERROR_INVALID_HANDLE when `memory` names no live block (data
/// rendered on request does not exist here); the caller then still owns the block.
HANDLE SetClipboardData(UINT format, HANDLE memory) noexcept;

/// The block on the clipboard under `format`, still owned by the clipboard; null when there is
/// none (ERROR_SUCCESS) or when the calling thread does not hold the clipboard open
/// (ERROR_CLIPBOARD_NOT_OPEN).
HANDLE GetClipboardData(UINT format) noexcept;

#pragma GCC visibility pop
