#pragma once

// Threads: start, end, exit code, id and sleeping; processes: id and whether one runs.

#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

/// Starts a thread running `start(parameter)`, on a stack of `stackSize` bytes (0: the default
/// stack; other sizes are rounded up to whole pages and to the system's minimum). Returns a
/// handle that is signalled once the thread has ended and stores the new thread's id in
/// `threadId` when it is not null. Fails with null and ERROR_INVALID_PARAMETER (no start
/// routine), ERROR_NOT_SUPPORTED (security attributes, creation flags such as CREATE_SUSPENDED)
/// or the error of the system's thread start (ERROR_NOT_ENOUGH_MEMORY when it has no room).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    DWORD* threadId) noexcept;

/// Ends the calling thread with `exitCode`, unwinding its stack (destructors run, as on the
/// system's own thread exit); the code after the call is never reached. The thread's handles
/// become signalled and mutexes it still owns are abandoned.
[[noreturn]] void ExitThread(DWORD exitCode);

/// Stores the exit code of a thread: STILL_ACTIVE while it runs. ERROR_INVALID_HANDLE for a
/// handle that names no thread, ERROR_INVALID_PARAMETER for a null `exitCode`.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) noexcept;

/// The calling thread's id: unique among all threads the process ever had, never 0.
DWORD GetCurrentThreadId() noexcept;

/// The calling process's id.
DWORD GetCurrentProcessId() noexcept;

/// The one access right OpenProcess grants: asking whether the process runs.
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

/// Opens the running process `processId` and returns a handle to it (closed with CloseHandle); so
/// a caller learns whether a process runs. Fails with null and ERROR_INVALID_PARAMETER when no
/// process has that id (also 0), ERROR_NOT_SUPPORTED for any other access than
/// PROCESS_QUERY_LIMITED_INFORMATION or an inherited handle. The handle cannot be waited for
/// (ERROR_ACCESS_DENIED, as for a Win32 handle without the right to wait).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) noexcept;

/// Sleeps `milliseconds` (INFINITE: for ever).
void Sleep(DWORD milliseconds) noexcept;

/// Test hook: the next `count` CreateThread calls fail with ERROR_NOT_ENOUGH_MEMORY, as when the
/// system has no room for another thread; 0 ends the simulation.
void SimulateThreadStartFailures(int count) noexcept;

#pragma GCC visibility pop
