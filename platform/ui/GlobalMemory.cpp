#include "platform/ui/GlobalMemory.h"

#include "platform/win/LastError.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The live blocks: handle (the address of the bytes) to size. A handle is live exactly while it
// is in the map, so a stale or made-up handle is refused instead of dereferenced. Made on first
// use and never destroyed, so blocks may be freed during the process's exit.
struct BlockTable {
    std::mutex mutex;
    std::unordered_map<void*, SIZE_T> blocks; // Guarded by mutex.
};

BlockTable& Table() {
    static BlockTable* table = new BlockTable;
    return *table;
}

// True, with the block's size in `size`, when `memory` names a live block; otherwise records
// ERROR_INVALID_HANDLE.
bool FindBlock(HGLOBAL memory, SIZE_T& size) {
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto found = table.blocks.find(memory);
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    size = found->second;
    return true;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept {
    if ((flags & ~GMEM_ZEROINIT) != GMEM_FIXED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zero bytes still get an address of their own, so that the handle names one block.
    void* memory = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes > 0 ? bytes : 1, 1)
                                                : std::malloc(bytes > 0 ? bytes : 1);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BlockTable& table = Table();
    try {
        std::lock_guard lock(table.mutex);
        table.blocks.emplace(memory, bytes);
    } catch (const std::bad_alloc&) {
        std::free(memory);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return memory;
}

LPVOID GlobalLock(HGLOBAL memory) noexcept {
    SIZE_T size = 0;
    return FindBlock(memory, size) ? memory : nullptr;
}

BOOL GlobalUnlock(HGLOBAL memory) noexcept {
    SIZE_T size = 0;
    if (FindBlock(memory, size)) {
        SetLastError(ERROR_SUCCESS);
    }
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) noexcept {
    SIZE_T size = 0;
    return FindBlock(memory, size) ? size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) noexcept {
    if (memory == nullptr) {
        return nullptr;
    }
    BlockTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        if (table.blocks.erase(memory) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
    }
    std::free(memory);
    return nullptr;
}
