#pragma once

// File handles, shared by File.cpp and Handle.cpp. Not for use outside platform/win.
//
// A file handle names a slot of the kernel handle table (KernelInternal.h) that holds the file's
// descriptor, so like every handle of the layer a closed file handle is refused for good and
// never names a later file.

#include "platform/win/Win32Types.h"

/// Closes the file behind a file handle; ERROR_INVALID_HANDLE when it names no open file. Called
/// without the kernel lock.
BOOL CloseFileHandle(HANDLE handle) noexcept;
