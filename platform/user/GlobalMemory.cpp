#include "platform/user/GlobalMemory.h"

#include "platform/win/HandleTable.h"
#include "platform/win/LastError.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr uint8_t kBlockKind = 1;

// A live block: its bytes and the size it was allocated with.
struct Block {
    void* bytes;
    SIZE_T size;
};

// The live blocks, named by handles of their table. Made on first use and never destroyed, so
// blocks may be freed during the process's exit.
struct BlockTable {
    std::mutex mutex;
    HandleTable handles{HandleSpace::GlobalMemory}; // Guarded by mutex.
};

BlockTable& GlobalBlocks() {
    static BlockTable* table = new BlockTable;
    return *table;
}

// The block `memory` names, copied into `block`; otherwise records ERROR_INVALID_HANDLE.
bool FindBlock(HGLOBAL memory, Block& block) {
    BlockTable& table = GlobalBlocks();
    std::lock_guard lock(table.mutex);
    const auto* found = static_cast<const Block*>(table.handles.Find(memory, kBlockKind));
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    block = *found;
    return true;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept {
    if ((flags & ~GMEM_ZEROINIT) != GMEM_FIXED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zero bytes still get an address of their own, so that the handle names one block.
    void* bytesMemory = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes > 0 ? bytes : 1, 1)
                                                     : std::malloc(bytes > 0 ? bytes : 1);
    auto* block = bytesMemory != nullptr ? new (std::nothrow) Block{bytesMemory, bytes} : nullptr;
    HGLOBAL handle = nullptr;
    if (block != nullptr) {
        BlockTable& table = GlobalBlocks();
        std::lock_guard lock(table.mutex);
        handle = table.handles.Insert(block, kBlockKind);
    }
    if (handle == nullptr) {
        delete block;
        std::free(bytesMemory);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory) noexcept {
    Block block{};
    return FindBlock(memory, block) ? block.bytes : nullptr;
}

BOOL GlobalUnlock(HGLOBAL memory) noexcept {
    Block block{};
    if (FindBlock(memory, block)) {
        SetLastError(ERROR_SUCCESS);
    }
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) noexcept {
    Block block{};
    return FindBlock(memory, block) ? block.size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) noexcept {
    if (memory == nullptr) {
        return nullptr;
    }
    Block* block;
    {
        BlockTable& table = GlobalBlocks();
        std::lock_guard lock(table.mutex);
        block = static_cast<Block*>(table.handles.Remove(memory, kBlockKind));
    }
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    std::free(block->bytes);
    delete block;
    return nullptr;
}
