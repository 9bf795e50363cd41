#pragma once

// Handles of kernel objects (events, mutexes, threads).

#include "platform/win/Win32Types.h"

/// Closes a handle. The object lives on while other handles name it, a thread waits on it or,
/// for a thread object, the thread runs. Fails with ERROR_INVALID_HANDLE for a handle that names
/// no object (null, INVALID_HANDLE_VALUE, closed).
BOOL CloseHandle(HANDLE handle) noexcept;
