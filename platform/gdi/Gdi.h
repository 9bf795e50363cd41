#pragma once

// The software GDI: memory device contexts drawing into 32-bit bitmaps held in the process.
// There is no screen: a context "compatible with the screen" is a memory context like any other,
// and every bitmap has 32 bits per pixel (blue, green, red and a fourth byte). Fonts are in
// Font.h.
//
// Objects (bitmaps, brushes, fonts) and device contexts are named by handles that the layer
// checks on every call: a deleted or made-up handle is refused with ERROR_INVALID_HANDLE, never
// dereferenced. Stock objects exist once, are never deleted and may be selected into any number
// of contexts; a bitmap of the caller's is selected into at most one context at a time, and an
// object selected into a context cannot be deleted. Every call takes the layer's one lock, so
// handles may be used from several threads, though a context's drawing state belongs to the
// thread that uses it.

#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

/// A device context.
struct HDC__;
using HDC = HDC__*;

/// Any drawing object: a bitmap, a brush, a pen or a font.
using HGDIOBJ = void*;

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HPEN__;
using HPEN = HPEN__*;

/// The 40-byte header of a device-independent bitmap. A positive height stores the rows bottom
/// row first, a negative one top row first.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr int MM_TEXT = 1;

// Stock objects (GetStockObject).
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

/// The failure value of the calls that return a count or a size.
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

/// A memory device context compatible with `reference` (null: the screen). It starts with the
/// stock 1 x 1 bitmap and the stock system font selected and the mapping mode MM_TEXT. Null with
/// ERROR_INVALID_HANDLE for a reference that names no context, ERROR_NOT_ENOUGH_MEMORY when the
/// heap refuses.
HDC CreateCompatibleDC(HDC reference) noexcept;

/// Deletes the context; the objects selected into it are free again. FALSE with
/// ERROR_INVALID_HANDLE for a handle that names no context.
BOOL DeleteDC(HDC dc) noexcept;

/// A device-dependent bitmap of `width` x `height` pixels, initialised from `bits` (rows top row
/// first) or cleared to 0 when `bits` is null. One plane of 32 bits (4 bytes per pixel) or of 1
/// bit (a monochrome bitmap: rows of whole 16-bit words, the highest bit the leftmost pixel, 1
/// white and 0 black; kept as 32-bit black and white pixels) is made: other formats and sizes
/// below 1 fail with ERROR_INVALID_PARAMETER; a bitmap beyond 2^28 pixels, or one the heap
/// refuses, fails with ERROR_NOT_ENOUGH_MEMORY.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept;

/// A device-independent bitmap whose pixels the caller reaches through `*bits`, valid until the
/// bitmap is deleted: rows bottom row first for a positive height, top row first for a negative
/// one, 4 bytes per pixel, cleared to 0. `dc` is not used (colour tables of DIB_PAL_COLORS are
/// not made). Only 32-bit BI_RGB headers, DIB_RGB_COLORS and no section handle are taken:
/// anything else fails with ERROR_INVALID_PARAMETER; sizes as CreateBitmap. `*bits` is null
/// after a failure.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) noexcept;

/// Selects a bitmap, brush, pen or font into the context and returns the one of its kind it
/// replaces. Null with ERROR_INVALID_HANDLE for a handle that names no context or object,
/// ERROR_BUSY for a bitmap that is selected into another context, ERROR_INVALID_PARAMETER for a
/// bitmap given to a window's context (a window draws into its own surface).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) noexcept;

/// Deletes the object. TRUE for a stock object, which stays. FALSE with ERROR_INVALID_HANDLE for
/// a handle that names no object, ERROR_BUSY while the object is selected into a context.
BOOL DeleteObject(HGDIOBJ object) noexcept;

/// The stock object `kind`: the brushes WHITE_BRUSH to NULL_BRUSH, the pens WHITE_PEN, BLACK_PEN
/// and NULL_PEN, SYSTEM_FONT (no font file: text in it is drawn with the default face) and
/// DEFAULT_GUI_FONT (the default face at a character height of 11 pixels); null with
/// ERROR_INVALID_PARAMETER for the others.
HGDIOBJ GetStockObject(int kind) noexcept;

/// Sets the mapping mode and returns the previous one. Only MM_TEXT (one logical unit is one
/// pixel, y grows downwards) exists: other modes give 0 with ERROR_INVALID_PARAMETER, and so
/// does a handle that names no context (ERROR_INVALID_HANDLE).
int SetMapMode(HDC dc, int mode) noexcept;

/// Fills `rect` (left and top included, right and bottom excluded), clipped to what the context
/// may draw on, with the brush (a solid brush's colour, a pattern brush's pixels) and a fourth
/// byte of 0. Nonzero on success (an empty rectangle and the null brush included); 0 with
/// ERROR_INVALID_HANDLE for a handle that names no context or brush, ERROR_INVALID_PARAMETER for
/// a null rectangle.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) noexcept;

/// Reads the pixels of `bitmap`.
/// - With `bits` null and biBitCount 0, fills `info`'s header with the bitmap's format (its
///   width, its height as a positive number, 1 plane, 32 bits, BI_RGB, the image size) and
///   returns the bitmap's height.
/// - Otherwise the header must ask for 32 bits, BI_RGB, the bitmap's width and its height
///   (negative: rows top row first, positive: bottom row first); the scan lines `start` to
///   `start` + `lines` - 1, counted in that order and clipped to the bitmap, are copied to `bits`
///   (when not null) and their count is returned; biSizeImage is set.
/// 0 with ERROR_INVALID_HANDLE for a handle that names no context or bitmap, with
/// ERROR_INVALID_PARAMETER for a null or short header, DIB_PAL_COLORS, another format or size,
/// or no line in range. The bitmap may be selected into a context.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage) noexcept;

#pragma GCC visibility pop
