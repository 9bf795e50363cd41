#include "platform/win/Handle.h"

#include "platform/win/FileInternal.h"
#include "platform/win/KernelInternal.h"
#include "platform/win/LastError.h"

#include <cstdlib>

namespace win32_kernel {

namespace {

constinit std::mutex g_kernelLock;

// The handle table. Slot i holds the object named by handle value (i + 1) * 4, or null when the
// slot is free; free slots are chained through `g_free` by index. Handle values are multiples of
// 4, as in Win32, so that null and INVALID_HANDLE_VALUE never name an object. The table is plain
// memory that is never returned, so that threads still running at process exit find it intact.
// Guarded by the kernel lock.
struct HandleTable {
    Object** slots;
    uint32_t* freeList;
    uint32_t capacity;
    uint32_t used;
    uint32_t freeCount;
};
constinit HandleTable g_table = {nullptr, nullptr, 0, 0, 0};

constexpr uint32_t kFirstCapacity = 64;
constexpr uint32_t kMaxCapacity = 1u << 24;

bool GrowTable() noexcept {
    if (g_table.capacity >= kMaxCapacity) {
        return false;
    }
    const uint32_t capacity = g_table.capacity == 0 ? kFirstCapacity : g_table.capacity * 2;
    auto* slots = static_cast<Object**>(std::realloc(g_table.slots, capacity * sizeof(Object*)));
    if (slots == nullptr) {
        return false;
    }
    g_table.slots = slots;
    auto* freeList =
        static_cast<uint32_t*>(std::realloc(g_table.freeList, capacity * sizeof(uint32_t)));
    if (freeList == nullptr) {
        return false;
    }
    g_table.freeList = freeList;
    g_table.capacity = capacity;
    return true;
}

} // namespace

std::mutex& KernelLock() noexcept {
    return g_kernelLock;
}

HANDLE InsertHandle(Object* object) noexcept {
    uint32_t index;
    if (g_table.freeCount > 0) {
        index = g_table.freeList[--g_table.freeCount];
    } else {
        if (g_table.used == g_table.capacity && !GrowTable()) {
            return nullptr;
        }
        index = g_table.used++;
    }
    g_table.slots[index] = object;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(index + 1) * 4);
}

Object* LookupHandle(HANDLE handle) noexcept {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || value % 4 != 0 || value / 4 > g_table.used) {
        return nullptr;
    }
    return g_table.slots[value / 4 - 1];
}

void RemoveHandle(HANDLE handle) noexcept {
    const uint32_t index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) / 4 - 1);
    g_table.slots[index] = nullptr;
    g_table.freeList[g_table.freeCount++] = index;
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
    for (WaitLink* link = object->waiters.next; link != &object->waiters; link = link->next) {
        link->waiter->wake.notify_one();
    }
}

} // namespace win32_kernel

BOOL CloseHandle(HANDLE handle) noexcept {
    using namespace win32_kernel;
    // File handles carry their descriptor and never enter the handle table.
    if (IsFileHandle(handle)) {
        return CloseFileHandle(handle);
    }
    std::lock_guard lock(KernelLock());
    Object* object = LookupHandle(handle);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RemoveHandle(handle);
    ReleaseObject(object);
    return TRUE;
}
