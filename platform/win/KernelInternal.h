#pragma once

// Kernel objects of the layer (events, mutexes, threads, processes) and the handle table they
// share with files and searches; used by Handle.cpp, Sync.cpp, Thread.cpp, File.cpp and Find.cpp.
// Not for use outside platform/win.
//
// Every object lives in the heap and is named by handles from one handle table (HandleTable.h).
// One process-wide kernel lock guards the handle table and every field below; waits block on a
// condition variable of the waiting thread, registered on each object they wait for, so that a
// change of any of them wakes exactly the threads concerned.

#include "platform/win/HandleTable.h"
#include "platform/win/Win32Types.h"

#include <condition_variable>
#include <mutex>

namespace win32_kernel {

enum class ObjectKind : uint8_t { Event, Mutex, Thread, Process };

/// What a slot of the kernel handle table holds: a kernel object (Object), an open file
/// (File.cpp) or a folder search (Find.cpp).
enum class HandleKind : uint8_t { Object = 1, File = 2, Search = 3 };

struct ThreadState;

/// One registration of a blocked thread on one object; lives on the waiting thread's stack.
struct WaitLink {
    WaitLink* next = nullptr;
    WaitLink* prev = nullptr;
    ThreadState* waiter = nullptr;
};

/// A kernel object. Guarded by the kernel lock. Invariants:
/// - `refs` counts the handles naming the object, one hold per wait in progress on it and, for a
///   thread object, one hold of the running thread; the object is freed when it reaches 0.
/// - `waiters` is the sentinel of a ring of the WaitLinks of the threads blocked on the object.
/// - A mutex is free when `owner` is 0; otherwise `recursion` >= 1, `ownerState` is the owner's
///   state and the object is linked into that state's owned list.
/// - An event or thread object is signalled when `signalled` is set; a thread object is signalled
///   from the end of its thread on, and its `exitCode` is STILL_ACTIVE until then.
/// - A process object (OpenProcess) only tells that the process ran when it was opened; it cannot
///   be waited for.
struct Object {
    explicit Object(ObjectKind objectKind) noexcept : kind(objectKind) {
        waiters.next = &waiters;
        waiters.prev = &waiters;
    }

    ObjectKind kind;
    uint32_t refs = 1;
    bool signalled = false;
    bool manualReset = false;
    bool abandoned = false;
    DWORD owner = 0;
    uint32_t recursion = 0;
    ThreadState* ownerState = nullptr;
    Object* ownedNext = nullptr;
    Object* ownedPrev = nullptr;
    DWORD exitCode = STILL_ACTIVE;
    WaitLink waiters;
};

/// What the layer keeps per thread: its id, the condition variable its waits block on, the
/// mutexes it owns and, for a thread started by CreateThread, its thread object. Made on the
/// thread's first use of the layer; when the thread ends (also through ExitThread) it abandons
/// the mutexes the thread still owns, signals the thread object with the exit code and is freed.
/// A thread that uses the layer again after that point of its end (the main thread's exit
/// handlers run after its thread-local objects are gone) gets a new state that is never freed.
struct ThreadState {
    ThreadState() noexcept;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    /// The end of the thread: gives up what it owns and signals its thread object.
    void Retire() noexcept;

    DWORD id;
    std::condition_variable wake;
    Object* thread = nullptr;    // Guarded by the kernel lock.
    DWORD exitCode = 0;          // Written by the thread itself.
    Object* ownedHead = nullptr; // Guarded by the kernel lock.
};

/// The kernel lock.
std::mutex& KernelLock() noexcept;

/// The handle table of kernel objects, files and searches. Kernel lock held.
HandleTable& KernelHandles() noexcept;

/// The calling thread's state, created on first use.
ThreadState& Self() noexcept;

/// A new thread id: unique for the life of the process, never 0 and never 0xFFFFFFFF.
DWORD NewThreadId() noexcept;

/// Names `object` with a new handle; null when the table cannot grow. Kernel lock held.
HANDLE InsertHandle(Object* object) noexcept;

/// The kernel object a handle names, or null for a handle that names none (also a file's or a
/// search's). Kernel lock held.
Object* LookupHandle(HANDLE handle) noexcept;

/// Forgets a kernel object's handle without touching its object. Kernel lock held.
void RemoveHandle(HANDLE handle) noexcept;

/// Drops one hold; frees the object when none is left. Kernel lock held.
void ReleaseObject(Object* object) noexcept;

/// Wakes every thread blocked on `object` so that it tests its wait again. Kernel lock held.
void NotifyWaiters(Object* object) noexcept;

/// Takes `mutex` out of its owner's list of owned mutexes and marks it free (owner 0, recursion
/// 0). Kernel lock held; the mutex must be owned.
void UnlinkOwned(Object* mutex) noexcept;

/// Takes a free mutex for `self` or counts one more recursion of its owner. Returns whether the
/// mutex had been abandoned (the flag is consumed). Kernel lock held; the mutex must be ready.
bool TakeMutex(Object* mutex, ThreadState& self) noexcept;

} // namespace win32_kernel
