#pragma once

// Handles of the layer's objects.

#include "platform/win/Win32Types.h"

/// Closes a handle. Fails with ERROR_INVALID_HANDLE for a handle that names no object (null,
/// INVALID_HANDLE_VALUE, closed).
BOOL CloseHandle(HANDLE handle) noexcept;
