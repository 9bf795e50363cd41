#pragma once

// The file names of loaded modules.

#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

/// Copies the full file name of `module` to `buffer`: the host program's for null (from
/// /proc/self/exe), otherwise the shared library that holds the address `module` (from dladdr),
/// as an absolute Windows path in the Windows code page ("\usr\lib\x.so"). Returns the length
/// without the terminator. A name that does not fit is cut to size - 1 characters and
/// terminated, and the call returns `size` with ERROR_INSUFFICIENT_BUFFER. Fails with 0 and
/// ERROR_MOD_NOT_FOUND for an address in no module, ERROR_NO_UNICODE_TRANSLATION for a file name
/// without a Windows-1252 form, ERROR_INSUFFICIENT_BUFFER for a null buffer or a size of 0.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) noexcept;

/// Asks that `module` hear nothing of threads starting and ending. A Linux shared library has
/// no such notifications, so there is nothing to switch off: TRUE for a module, FALSE with
/// ERROR_INVALID_HANDLE for null.
BOOL DisableThreadLibraryCalls(HMODULE module) noexcept;

#pragma GCC visibility pop
