#pragma once

// The system's message texts for Win32 error numbers.

#include "platform/win/Win32Types.h"

#include <cstdarg>

#pragma GCC visibility push(default)

inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;

/// A language identifier from a primary language and a sublanguage.
[[nodiscard]] constexpr DWORD MAKELANGID(WORD primary, WORD sub) noexcept {
    return (static_cast<DWORD>(sub) << 10) | primary;
}

/// Copies the system's English text for the Win32 error `messageId`, with its trailing CR LF and
/// a terminating NUL, into `buffer` (room for `size` characters) and returns its length without
/// the NUL. The layer keeps the texts of the errors it produces itself; any other number fails
/// with ERROR_MR_MID_NOT_FOUND. Only FORMAT_MESSAGE_FROM_SYSTEM, optionally with
/// FORMAT_MESSAGE_IGNORE_INSERTS, is supported (other flags, a source or arguments fail with
/// ERROR_INVALID_PARAMETER); the language is not looked at. A buffer too small for the text
/// fails with ERROR_INSUFFICIENT_BUFFER. Failures return 0.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments) noexcept;

/// The message of the calling thread's last error (GetLastError) into `buffer`, as
/// FormatMessageA gives it, except that an error which came from a Linux call
/// (SetLastErrorFromErrno) says the reason the C library gives for its errno ("Not a directory",
/// as the program's console says it), with the CR LF of the system's texts. Returns the length;
/// 0 as FormatMessageA fails, the last error kept as it was.
DWORD FormatLastErrorMessageA(LPSTR buffer, DWORD size) noexcept;

#pragma GCC visibility pop
