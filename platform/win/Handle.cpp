/*
 * Ends handles and the objects behind them, under one process-wide lock and over one handle table.
 * CloseHandle takes the lock, tells files from kernel objects by the slot's kind, forgets the
 * handle and then drops its hold on the object. The helpers take no lock themselves, so their
 * callers must hold it.
 */
#include "platform/win/Handle.h"

#include "platform/win/FileInternal.h"
#include "platform/win/KernelInternal.h"
#include "platform/win/LastError.h"

#include <new>

namespace win32_kernel {

namespace {

constinit std::mutex g_kernelLock;

} // namespace

std::mutex& KernelLock() noexcept {
    return g_kernelLock;
}

HandleTable& KernelHandles() noexcept {
    // Built in static storage on first use and never destroyed.
    alignas(HandleTable) static unsigned char storage[sizeof(HandleTable)];
    static HandleTable* const table = new (storage) HandleTable(HandleSpace::Kernel);
    return *table;
}

HANDLE InsertHandle(Object* object) noexcept {
    return KernelHandles().Insert(object, static_cast<uint8_t>(HandleKind::Object));
}

Object* LookupHandle(HANDLE handle) noexcept {
    return static_cast<Object*>(
        KernelHandles().Find(handle, static_cast<uint8_t>(HandleKind::Object)));
}

void RemoveHandle(HANDLE handle) noexcept {
    static_cast<void>(KernelHandles().Remove(handle, static_cast<uint8_t>(HandleKind::Object)));
}

void ReleaseObject(Object* object) noexcept {
    if (--object->refs != 0) {
        return;
    }
    if (object->ownerState != nullptr) {
        // A mutex closed while owned leaves its owner's list.
        UnlinkOwned(object);
    }
    delete object;
}

void UnlinkOwned(Object* mutex) noexcept {
    if (mutex->ownedPrev != nullptr) {
        mutex->ownedPrev->ownedNext = mutex->ownedNext;
    } else {
        // No predecessor means the mutex heads its owner's list, so the head moves on. This needs
        // ownerState, which is cleared only below.
        mutex->ownerState->ownedHead = mutex->ownedNext;
    }
    if (mutex->ownedNext != nullptr) {
        mutex->ownedNext->ownedPrev = mutex->ownedPrev;
    }
    mutex->owner = 0;
    mutex->recursion = 0;
    mutex->ownerState = nullptr;
    mutex->ownedNext = nullptr;
    mutex->ownedPrev = nullptr;
}

void NotifyWaiters(Object* object) noexcept {
    // Only wakes: the links stay in the ring, and the held lock keeps the ring unchanged during
    // the walk.
    for (WaitLink* link = object->waiters.next; link != &object->waiters; link = link->next) {
        link->waiter->wake.notify_one();
    }
}

} // namespace win32_kernel

BOOL CloseHandle(HANDLE handle) noexcept {
    using namespace win32_kernel;
    std::unique_lock lock(KernelLock());
    uint8_t kind = 0;
    if (KernelHandles().KindOf(handle, kind) && kind == static_cast<uint8_t>(HandleKind::File)) {
        // The kernel lock is let go first, so the file's close does not start under it.
        lock.unlock();
        return CloseFileHandle(handle);
    }
    Object* object = LookupHandle(handle);
    if (object == nullptr) {
        // Also a search's handle: FindClose ends those.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The handle goes first, because ReleaseObject may free the object and the table must not name
    // freed memory.
    RemoveHandle(handle);
    ReleaseObject(object);
    return TRUE;
}
