#pragma once

// Drawing with the software GDI: pens and brushes, lines and shapes, single pixels, the focus
// rectangle, the context's saved states and its colours and modes. Every call draws through the
// context's origin and clip (a window's context reaches only the visible part of its window,
// Paint.h) and is checked like the calls of Gdi.h: a handle that names no context or object
// fails with ERROR_INVALID_HANDLE.
//
// Pens are 1 pixel wide (width 0 and 1; a wider pen draws a square nib of its width); lines
// leave out their last point, rectangles their right and bottom edges, as GDI does.

#include "platform/gdi/Gdi.h"

#pragma GCC visibility push(default)

// Pen styles (CreatePen).
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;

// Background modes (SetBkMode).
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

/// The failure value of SetTextColor and SetBkColor.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

/// A pen of `style` (PS_SOLID or PS_NULL), `width` pixels (0 and 1 draw one pixel) and
/// `colour`. Null with ERROR_INVALID_PARAMETER for another style or a negative width,
/// ERROR_NOT_ENOUGH_MEMORY when the heap refuses.
HPEN CreatePen(int style, int width, COLORREF colour) noexcept;

/// A brush of one colour. Null with ERROR_NOT_ENOUGH_MEMORY when the heap refuses.
HBRUSH CreateSolidBrush(COLORREF colour) noexcept;

/// A brush that repeats the pixels of `bitmap` (copied: the bitmap may be deleted afterwards)
/// from the context's point (0, 0). A monochrome bitmap (CreateBitmap with 1 bit) paints its
/// black pixels in the context's text colour and its white ones in its background colour, so
/// an 8 x 8 checkerboard makes the halftone brush. Null with ERROR_INVALID_HANDLE for a handle
/// that names no bitmap, ERROR_NOT_ENOUGH_MEMORY when the heap refuses.
HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept;

/// Moves the current position to (x, y) and stores the old one in `previous` (when not null).
/// FALSE with ERROR_INVALID_HANDLE for a handle that names no context.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) noexcept;

/// Draws a line with the selected pen from the current position to (x, y), that point left out,
/// and makes (x, y) the current position. FALSE with ERROR_INVALID_HANDLE as above.
BOOL LineTo(HDC dc, int x, int y) noexcept;

/// Draws the `count` - 1 lines joining `points` with the selected pen, the last point left out;
/// the current position does not move. FALSE for fewer than 2 points (ERROR_INVALID_PARAMETER)
/// or a handle that names no context.
BOOL Polyline(HDC dc, const POINT* points, int count) noexcept;

/// Draws the rectangle's outline with the selected pen (its pixels from left to right - 1 and
/// top to bottom - 1) and fills its inside with the selected brush. Corners given in either
/// order. FALSE with ERROR_INVALID_HANDLE as above.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) noexcept;

/// Inverts (XOR with white) every other pixel of the rectangle's 1-pixel outline, the pixels
/// whose x + y is even, so that drawing the same rectangle twice removes it. FALSE with
/// ERROR_INVALID_HANDLE as above, ERROR_INVALID_PARAMETER for a null rectangle.
BOOL DrawFocusRect(HDC dc, const RECT* rect) noexcept;

/// Sets the pixel at (x, y) to `colour` and returns the colour set; -1 (CLR_INVALID) when the
/// point lies outside what the context may draw on or the handle names no context.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) noexcept;

/// The colour of the pixel at (x, y); CLR_INVALID outside the context's bitmap or for a handle
/// that names no context.
COLORREF GetPixel(HDC dc, int x, int y) noexcept;

/// Pushes the context's state (selected pen, brush, font and bitmap, colours, modes, current
/// position) and returns its level (1 for the first). 0 with ERROR_INVALID_HANDLE as above.
int SaveDC(HDC dc) noexcept;

/// Takes back the state saved at `level` (a negative level counts back from the last one; -1 is
/// the last), dropping the levels above it. Objects deleted since stay deselected (the context
/// keeps what it has for them). FALSE with ERROR_INVALID_PARAMETER for a level that was not
/// saved, ERROR_INVALID_HANDLE as above.
BOOL RestoreDC(HDC dc, int level) noexcept;

/// Sets the colour of text (and of the black pixels of monochrome pattern brushes) and returns
/// the previous one; CLR_INVALID with ERROR_INVALID_HANDLE as above.
COLORREF SetTextColor(HDC dc, COLORREF colour) noexcept;
COLORREF GetTextColor(HDC dc) noexcept;

/// Sets the background colour (behind opaque text, and the white pixels of monochrome pattern
/// brushes) and returns the previous one; CLR_INVALID with ERROR_INVALID_HANDLE as above.
COLORREF SetBkColor(HDC dc, COLORREF colour) noexcept;
COLORREF GetBkColor(HDC dc) noexcept;

/// Sets TRANSPARENT or OPAQUE (text fills its cell with the background colour) and returns the
/// previous mode; 0 with ERROR_INVALID_PARAMETER for another mode, ERROR_INVALID_HANDLE as above.
int SetBkMode(HDC dc, int mode) noexcept;
int GetBkMode(HDC dc) noexcept;

#pragma GCC visibility pop
