#pragma once

// File handles, shared by File.cpp and Handle.cpp. Not for use outside platform/win.
//
// A file handle carries its open file descriptor: the value is (descriptor + 1) * 4 + 2. It is
// never a multiple of 4, so it cannot be mistaken for null, INVALID_HANDLE_VALUE or a handle of
// the kernel objects, whose values are multiples of 4. Like a Win32 handle value, a closed file
// handle's value may name a later file again.

#include "platform/win/Win32Types.h"

/// True when `handle` has the form of a file handle.
[[nodiscard]] bool IsFileHandle(HANDLE handle) noexcept;

/// Closes the file behind a file handle; ERROR_INVALID_HANDLE when it is not open.
BOOL CloseFileHandle(HANDLE handle) noexcept;
