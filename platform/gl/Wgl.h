#pragma once

// The pixel-format and WGL calls the system makes to draw with OpenGL into a window. OpenGL and
// GLU themselves are Mesa's, called directly.
//
// A window gets a pixel format once (SetPixelFormat on its device context); a context made for
// it (wglCreateContext) draws, while current on a thread, into a pbuffer of the window's client
// size that EGL keeps on Mesa's surfaceless platform. The pbuffer follows the client size (it is
// remade as the window is resized, at once on the thread where the context is current, else the
// next time the context is made current there); SwapBuffers copies its back buffer into the
// window's surface, which CaptureWindow reads and the X11 backend shows.
//
// Under the X11 backend the driver runs on the X server instead, and a window shown there draws
// into an EGL window surface on an X subwindow at its client area (of its top-level window's X
// window), which follows the client area; SwapBuffers also copies its back buffer into the
// window's surface, so that CaptureWindow and the server agree.
//
// Every format of the fixed list renders through one EGL config of 8-bit red, green and blue
// without alpha, with a 24-bit depth and an 8-bit stencil buffer; the format number changes only
// what DescribePixelFormat says.
//
// Rules (the WGL ones where WGL has one):
// - A context is current on at most one thread, and a thread has at most one current context.
// - Contexts are named by handles of the layer's own table, so a deleted context's handle is
//   refused however many contexts come after it.
// - A device context or a GL context of a destroyed window is refused (ERROR_INVALID_HANDLE);
//   a context current on another thread can be neither made current here nor deleted
//   (ERROR_BUSY).
// - No call throws: a failure of EGL or of memory is FALSE or null with the last error set.
//
// The driver (Mesa with llvmpipe) starts at the first wglCreateContext.

#include "platform/gdi/Gdi.h"
#include "platform/gdi/UiTypes.h"
#include "platform/win/Win32Types.h"

#include <cstdint>

#pragma GCC visibility push(default)

/// An OpenGL rendering context.
struct HGLRC__;
using HGLRC = HGLRC__*;

/// An entry point of the driver, as wglGetProcAddress gives it: a function of no arguments and
/// no result, the type a caller may cast to the entry point's own without a warning.
using PROC = void (*)();

// Errors of the layer's calls.
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;
inline constexpr DWORD ERROR_INVALID_OPERATION = 4317;

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
using LPPIXELFORMATDESCRIPTOR = PIXELFORMATDESCRIPTOR*;
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

// PIXELFORMATDESCRIPTOR::dwFlags.
inline constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001u;
inline constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004u;
inline constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020u;
inline constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040u;

// PIXELFORMATDESCRIPTOR::iPixelType and iLayerType.
inline constexpr BYTE PFD_TYPE_RGBA = 0;
inline constexpr BYTE PFD_TYPE_COLORINDEX = 1;
inline constexpr BYTE PFD_MAIN_PLANE = 0;

/// The number (from 1) of the first format with every flag of the request but
/// PFD_GENERIC_FORMAT, of its pixel type, and with the colour bits nearest to the request's
/// (earlier formats winning ties). 0 with ERROR_INVALID_HANDLE for a context that is no window's,
/// ERROR_INVALID_PARAMETER for a null request, ERROR_INVALID_PIXEL_FORMAT when no format fits.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) noexcept;

/// Fills `description` (when not null and `bytes` holds one) with format `format` and returns the
/// number of formats; a null description only counts. 0 with ERROR_INVALID_HANDLE for a context
/// that is no window's, ERROR_INVALID_PARAMETER for a format out of range.
int DescribePixelFormat(HDC dc, int format, UINT bytes,
                        LPPIXELFORMATDESCRIPTOR description) noexcept;

/// The format set for the context's window; 0 when none (or ERROR_INVALID_HANDLE).
int GetPixelFormat(HDC dc) noexcept;

/// Gives the context's window its pixel format, once: a second call fails with
/// ERROR_INVALID_PIXEL_FORMAT (the format stays), as does a format out of range.
/// ERROR_INVALID_HANDLE for a context that is no window's.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) noexcept;

/// Copies the back buffer of the context current on this thread into the window of `dc`, which
/// must be the window that context draws into. FALSE with ERROR_INVALID_HANDLE for a context that
/// is no window's, ERROR_INVALID_PIXEL_FORMAT for a window without a pixel format, and
/// ERROR_INVALID_OPERATION when no context of the calling thread draws into that window.
BOOL SwapBuffers(HDC dc) noexcept;

/// A new context for the window of `dc` (which needs a pixel format: ERROR_INVALID_PIXEL_FORMAT
/// otherwise). Null with ERROR_INVALID_HANDLE for a context that is no window's, or with the
/// driver's failure (ERROR_NOT_SUPPORTED when EGL cannot start).
HGLRC wglCreateContext(HDC dc) noexcept;

/// Makes `context` current on the calling thread, drawing into the window of `dc`; releases the
/// thread's current context first. Null `context` releases the current one (TRUE). FALSE with
/// ERROR_INVALID_HANDLE for a handle that names no context or a context or `dc` of a destroyed
/// window, ERROR_INVALID_PIXEL_FORMAT when the window's format is not the context's, ERROR_BUSY
/// for a context current on another thread, or the driver's failure (the thread then has none).
BOOL wglMakeCurrent(HDC dc, HGLRC context) noexcept;

/// The context current on the calling thread; null when none.
HGLRC wglGetCurrentContext() noexcept;

/// The device context the calling thread's current context draws into; null when none.
HDC wglGetCurrentDC() noexcept;

/// Deletes a context (released first when it is current on the calling thread). FALSE with
/// ERROR_INVALID_HANDLE for a handle that names no context, ERROR_BUSY while it is current on
/// another thread.
BOOL wglDeleteContext(HGLRC context) noexcept;

/// The address of an OpenGL function as the driver gives it; null when the calling thread has no
/// current context (ERROR_INVALID_HANDLE) or the driver knows no such name (ERROR_PROC_NOT_FOUND).
PROC wglGetProcAddress(LPCSTR name) noexcept;

namespace gl::test {

/// Makes the next `count` ChoosePixelFormat calls fail (0, ERROR_GEN_FAILURE).
void FailChoosePixelFormat(int count) noexcept;

/// Makes the next SetPixelFormat fail (FALSE, ERROR_GEN_FAILURE) when `fail`.
void FailSetPixelFormat(bool fail) noexcept;

/// The size of the surface the window of `dc` draws into; false when it has none.
bool SurfaceSize(HDC dc, int& width, int& height) noexcept;

/// The X subwindow the window of `dc` draws into; 0 when it draws into a pbuffer or has no
/// surface.
uintptr_t Subwindow(HDC dc) noexcept;

/// Makes wglGetProcAddress of `name` give `address` in place of the driver's entry point (null:
/// as a driver that has no such function); a null name ends the override.
void OverrideProcAddress(const char* name, PROC address) noexcept;

/// The largest surface the driver makes; 0 before the driver has started.
void MaxSurfaceSize(int& width, int& height) noexcept;

} // namespace gl::test

#pragma GCC visibility pop
