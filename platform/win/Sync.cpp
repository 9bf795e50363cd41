/*
 * Implements events, mutexes and waits over objects whose state is guarded by KernelLock. A wait
 * tests its objects under that lock; if they do not satisfy it, it links itself into each object's
 * waiter list and sleeps on the calling thread's `wake`. SetEvent and the last ReleaseMutex change
 * the state and then notify. The woken thread tests again and takes the objects itself, so a
 * notification alone never completes a wait. The helpers and TakeMutex run with the lock already
 * held, except CreateObject, which takes it.
 */
#include "platform/win/Sync.h"

#include "platform/win/KernelInternal.h"
#include "platform/win/LastError.h"

#include <chrono>
#include <new>

using win32_kernel::KernelLock;
using win32_kernel::Object;
using win32_kernel::ObjectKind;
using win32_kernel::ThreadState;
using win32_kernel::WaitLink;

namespace {

// Returns null with the last error set on failure. `owner` is non-null only for a mutex that
// starts out owned.
HANDLE CreateObject(ObjectKind kind, LPSECURITY_ATTRIBUTES attributes, LPCSTR name,
                    ThreadState* owner, bool manualReset, bool signalled) noexcept {
    if (attributes != nullptr || name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto* object = new (std::nothrow) Object(kind);
    if (object == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    object->manualReset = manualReset;
    object->signalled = signalled;
    std::lock_guard lock(KernelLock());
    HANDLE handle = win32_kernel::InsertHandle(object);
    if (handle == nullptr) {
        delete object;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Taken under the same lock as the handle's insertion, so no other thread can get the mutex
    // before its creator does.
    if (owner != nullptr) {
        win32_kernel::TakeMutex(object, *owner);
    }
    return handle;
}

// The object of `handle` when it is of `kind`; else null with ERROR_INVALID_HANDLE.
Object* LookupKind(HANDLE handle, ObjectKind kind) noexcept {
    Object* object = win32_kernel::LookupHandle(handle);
    if (object == nullptr || object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

// Tests without changing anything, so a wait can look at several objects before it takes one. A
// mutex counts as ready for the thread that already owns it, which makes recursive waits succeed
// at once.
bool IsReady(const Object* object, const ThreadState& self) noexcept {
    switch (object->kind) {
    case ObjectKind::Event:
    case ObjectKind::Thread:
        return object->signalled;
    case ObjectKind::Mutex:
        return object->owner == 0 || object->owner == self.id;
    case ObjectKind::Process:
        break;
    }
    return false;
}

// Takes a ready object for the caller; returns whether it was an abandoned mutex.
bool Take(Object* object, ThreadState& self) noexcept {
    switch (object->kind) {
    case ObjectKind::Event:
        if (!object->manualReset) {
            object->signalled = false;
        }
        return false;
    case ObjectKind::Thread:
        return false;
    case ObjectKind::Mutex:
        return win32_kernel::TakeMutex(object, self);
    case ObjectKind::Process:
        break;
    }
    return false;
}

// One test of a wait: takes what it can and returns the wait's result, or WAIT_TIMEOUT when the
// wait is not satisfied yet.
DWORD TrySatisfy(Object* const* objects, DWORD count, bool waitAll, ThreadState& self) noexcept {
    // The lowest ready index wins and later objects stay untouched: with objects 1 and 2 both
    // ready, the result is WAIT_OBJECT_0 + 1 and an auto-reset event at 2 stays signalled.
    if (!waitAll) {
        for (DWORD i = 0; i < count; ++i) {
            if (IsReady(objects[i], self)) {
                return (Take(objects[i], self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
            }
        }
        return WAIT_TIMEOUT;
    }
    // Every object is tested before the first is taken, so a wait for all that cannot finish yet
    // consumes nothing. The lock keeps the answers true until the second loop.
    for (DWORD i = 0; i < count; ++i) {
        if (!IsReady(objects[i], self)) {
            return WAIT_TIMEOUT;
        }
    }
    DWORD result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < count; ++i) {
        // Take stands first in the condition because it must run for each object, even once an
        // abandoned mutex was found. The first such index is reported: abandoned mutexes at 1 and
        // 3 give WAIT_ABANDONED_0 + 1.
        if (Take(objects[i], self) && result == WAIT_OBJECT_0) {
            result = WAIT_ABANDONED_0 + i;
        }
    }
    return result;
}

// Appends at the tail of a circular list whose head is `object->waiters` itself; an empty list
// must therefore point to itself, not to null.
void LinkWaiter(Object* object, WaitLink& link, ThreadState& self) noexcept {
    link.waiter = &self;
    link.next = &object->waiters;
    link.prev = object->waiters.prev;
    object->waiters.prev->next = &link;
    object->waiters.prev = &link;
}

void UnlinkWaiter(WaitLink& link) noexcept {
    link.prev->next = link.next;
    link.next->prev = link.prev;
}

} // namespace

namespace win32_kernel {

// The caller must have found the mutex free or owned by `self`, as no other owner is checked for
// here. A first acquisition also puts the mutex at the head of the thread's owned list.
bool TakeMutex(Object* mutex, ThreadState& self) noexcept {
    if (mutex->owner == self.id) {
        ++mutex->recursion;
        return false;
    }
    mutex->owner = self.id;
    mutex->recursion = 1;
    mutex->ownerState = &self;
    mutex->ownedPrev = nullptr;
    mutex->ownedNext = self.ownedHead;
    if (self.ownedHead != nullptr) {
        self.ownedHead->ownedPrev = mutex;
    }
    self.ownedHead = mutex;
    // Reading and clearing the flag together reports an abandonment to one acquisition only.
    const bool abandoned = mutex->abandoned;
    mutex->abandoned = false;
    return abandoned;
}

} // namespace win32_kernel

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name) noexcept {
    return CreateObject(ObjectKind::Event, attributes, name, nullptr, manualReset != FALSE,
                        initialState != FALSE);
}

BOOL SetEvent(HANDLE event) noexcept {
    std::lock_guard lock(KernelLock());
    Object* object = LookupKind(event, ObjectKind::Event);
    if (object == nullptr) {
        return FALSE;
    }
    object->signalled = true;
    // The signal is set first and persists: with nobody waiting, the next wait finds it.
    win32_kernel::NotifyWaiters(object);
    return TRUE;
}

BOOL ResetEvent(HANDLE event) noexcept {
    std::lock_guard lock(KernelLock());
    Object* object = LookupKind(event, ObjectKind::Event);
    if (object == nullptr) {
        return FALSE;
    }
    object->signalled = false;
    return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) noexcept {
    ThreadState* owner = initialOwner != FALSE ? &win32_kernel::Self() : nullptr;
    // Both flags are false because a mutex's readiness comes from its owner, not from `signalled`.
    return CreateObject(ObjectKind::Mutex, attributes, name, owner, false, false);
}

BOOL ReleaseMutex(HANDLE mutex) noexcept {
    ThreadState& self = win32_kernel::Self();
    std::lock_guard lock(KernelLock());
    Object* object = LookupKind(mutex, ObjectKind::Mutex);
    if (object == nullptr) {
        return FALSE;
    }
    if (object->owner != self.id) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Each acquisition needs its own release: a mutex created owned and then waited on once has a
    // recursion of 2, so only the second release frees it and wakes waiters.
    if (--object->recursion == 0) {
        win32_kernel::UnlinkOwned(object);
        win32_kernel::NotifyWaiters(object);
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) noexcept {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    ThreadState& self = win32_kernel::Self();
    Object* objects[MAXIMUM_WAIT_OBJECTS];
    std::unique_lock lock(KernelLock());
    // All checks come before the first hold is taken, so these early returns have nothing to undo.
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = win32_kernel::LookupHandle(handles[i]);
        if (objects[i] == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (objects[i]->kind == ObjectKind::Process) {
            // Opened only to ask whether the process runs: no right to wait.
            SetLastError(ERROR_ACCESS_DENIED);
            return WAIT_FAILED;
        }
        if (waitAll != FALSE) {
            for (DWORD j = 0; j < i; ++j) {
                // Compares objects rather than handles, so two handles to one object are also
                // refused. Waiting for any of them permits duplicates, since each entry gets its
                // own link.
                if (objects[j] == objects[i]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }
    // Holds keep the objects alive should another thread close their handles meanwhile.
    for (DWORD i = 0; i < count; ++i) {
        ++objects[i]->refs;
    }
    // Fixed once, so wake-ups that do not satisfy the wait cannot lengthen it. INFINITE never
    // consults it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DWORD result;
    for (;;) {
        // Testing comes before the time check, so a timeout of 0 still polls once and a signal
        // that arrives as the deadline passes still counts.
        result = TrySatisfy(objects, count, waitAll != FALSE, self);
        if (result != WAIT_TIMEOUT || milliseconds == 0) {
            break;
        }
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        // The links live on this stack frame and must leave the lists before the scope ends. The
        // lock is held from the test until the sleep releases it, so no signal can slip in between
        // unnoticed.
        WaitLink links[MAXIMUM_WAIT_OBJECTS];
        for (DWORD i = 0; i < count; ++i) {
            LinkWaiter(objects[i], links[i], self);
        }
        if (milliseconds == INFINITE) {
            self.wake.wait(lock);
        } else {
            self.wake.wait_until(lock, deadline);
        }
        for (DWORD i = 0; i < count; ++i) {
            UnlinkWaiter(links[i]);
        }
    }
    for (DWORD i = 0; i < count; ++i) {
        win32_kernel::ReleaseObject(objects[i]);
    }
    return result;
}
