#pragma once

// Events, mutexes and the waits on kernel objects (events, mutexes and threads).

#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

/// Creates an unnamed event, manual-reset or auto-reset, set or not. Returns its handle, or null
/// with ERROR_NOT_SUPPORTED for a name or security attributes (objects are never shared between
/// processes here) and ERROR_NOT_ENOUGH_MEMORY when no object or handle can be made.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name) noexcept;

/// Sets an event. An auto-reset event releases one waiting thread and is reset by that wait; a
/// manual-reset event stays set. ERROR_INVALID_HANDLE for a handle that names no event.
BOOL SetEvent(HANDLE event) noexcept;

/// Resets an event. ERROR_INVALID_HANDLE for a handle that names no event.
BOOL ResetEvent(HANDLE event) noexcept;

/// Creates an unnamed recursive mutex, owned by the calling thread when `initialOwner` is set.
/// Failures as CreateEventA.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) noexcept;

/// Releases one hold of a mutex the calling thread owns; the last release frees it.
/// ERROR_NOT_OWNER when the caller does not own it, ERROR_INVALID_HANDLE for a handle that names
/// no mutex.
BOOL ReleaseMutex(HANDLE mutex) noexcept;

/// WaitForMultipleObjects with one handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept;

/// Waits until one (`waitAll` clear) or all (`waitAll` set) of `count` objects are signalled, or
/// the time-out in milliseconds has passed (INFINITE: no limit; 0: only tests). An event is
/// signalled while set, a thread once it has ended, a mutex while it is free or owned by the
/// caller. Waiting for all takes every object at once or none. A satisfied wait takes the
/// objects: an auto-reset event is reset, a mutex is owned (once more).
/// Returns WAIT_OBJECT_0 + i for the first signalled object i (0 when waiting for all),
/// WAIT_ABANDONED_0 + i when mutex i was taken after its owner ended without releasing it,
/// WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_PARAMETER (count 0 or above
/// MAXIMUM_WAIT_OBJECTS, null array, an object twice in a wait for all) or ERROR_INVALID_HANDLE.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) noexcept;

#pragma GCC visibility pop
