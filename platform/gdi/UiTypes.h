#pragma once

// The window-system types and error numbers of the calls this layer makes. Names and values are
// the Win32 ones; the kernel types come from the Win32 layer.

#include "platform/win/Win32Types.h"

#include <cstdint>

#pragma GCC visibility push(default)

/// A table of keyboard accelerators (Accelerators.h).
struct HACCEL__;
using HACCEL = HACCEL__*;

/// A block of global memory (GlobalMemory.h).
using HGLOBAL = HANDLE;

// Message parameters and results, pointer-sized as on 64-bit Windows.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using ATOM = WORD;

/// An icon and a cursor (Resources.h, Input.h).
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;

/// A menu; windows take one as the child identifier of CreateWindowExA.
struct HMENU__;
using HMENU = HMENU__*;

/// A display monitor (Screen.h).
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

/// The files of a drop (Input.h).
struct HDROP__;
using HDROP = HDROP__*;

/// A colour: red in the low byte, then green, then blue.
using COLORREF = DWORD;

[[nodiscard]] constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) noexcept {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}
[[nodiscard]] constexpr BYTE GetRValue(COLORREF colour) noexcept {
    return static_cast<BYTE>(colour);
}
[[nodiscard]] constexpr BYTE GetGValue(COLORREF colour) noexcept {
    return static_cast<BYTE>(colour >> 8);
}
[[nodiscard]] constexpr BYTE GetBValue(COLORREF colour) noexcept {
    return static_cast<BYTE>(colour >> 16);
}

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

[[nodiscard]] constexpr WORD LOWORD(uintptr_t value) noexcept {
    return static_cast<WORD>(value & 0xFFFF);
}
[[nodiscard]] constexpr WORD HIWORD(uintptr_t value) noexcept {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
[[nodiscard]] constexpr LPARAM MAKELPARAM(WORD low, WORD high) noexcept {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
[[nodiscard]] constexpr WPARAM MAKEWPARAM(WORD low, WORD high) noexcept {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
/// The signed x and y coordinates packed into a message parameter.
[[nodiscard]] constexpr int GET_X_LPARAM(LPARAM value) noexcept {
    return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(value)));
}
[[nodiscard]] constexpr int GET_Y_LPARAM(LPARAM value) noexcept {
    return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(value)));
}

/// A resource named by its number, as Win32's MAKEINTRESOURCEA makes it.
inline LPCSTR MAKEINTRESOURCEA(WORD id) noexcept {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}

// Error numbers of this layer's calls beyond those of the Win32 layer (LastError.h).
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
inline constexpr DWORD ERROR_INVALID_HOOK_FILTER = 1426;
inline constexpr DWORD ERROR_INVALID_HOOK_HANDLE = 1404;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

#pragma GCC visibility pop
