#pragma once

// The Win32 base types, constants and wait results that the layer's calls use. Names and values
// are the Win32 ones, so code written against Win32 reads the same here.

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using PLONG = LONG*;
using LPDWORD = DWORD*;
using UINT = unsigned int;
using SIZE_T = size_t;
using WCHAR = char16_t;
using HANDLE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;

/// A loaded module: the host program or a shared library. Null names the host program.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

/// A window. No window exists in the layers yet: every call takes null as "no window".
struct HWND__;
using HWND = HWND__*;

// Macros, as in Win32, so that other C headers that define them too (libjpeg) do not clash.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/// The handle value that names no object; returned by calls that fail with a handle result.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

/// A security descriptor; the layer accepts only null (objects have no security on Linux).
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

/// Overlapped I/O; the layer accepts only null (every transfer is synchronous).
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

/// A time-out without limit, in milliseconds.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

/// The most handles one multiple-object wait takes.
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Results of the waits: WAIT_OBJECT_0 + i (object i signalled), WAIT_ABANDONED_0 + i (mutex i
// taken after its owner ended without releasing it), the time-out and the failure.
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

/// The exit code of a thread that is still running.
inline constexpr DWORD STILL_ACTIVE = 259;

#pragma GCC visibility pop
