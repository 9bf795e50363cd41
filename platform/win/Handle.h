#pragma once

// Handles of kernel objects (events, mutexes, threads) and of files.

#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

/// Closes a handle. A kernel object lives on while other handles name it, a thread waits on it
/// or, for a thread object, the thread runs; a file is closed. Fails with ERROR_INVALID_HANDLE
/// for a handle that names no object (null, INVALID_HANDLE_VALUE, closed).
BOOL CloseHandle(HANDLE handle) noexcept;

#pragma GCC visibility pop
