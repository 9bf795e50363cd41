/*
 * Narrows a large heap block to its whole pages and passes that range to madvise.
 */
#include "platform/win/HugePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void AdviseHugePages(void* block, size_t bytes) noexcept {
    if (block == nullptr || bytes < kHugePageBlockBytes) {
        return;
    }
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block);
    // Start rounds up and end rounds down, keeping neighbouring memory out: with 4096-byte pages,
    // 0x1010 becomes 0x2000.
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    if (end > first) {
        static_cast<void>(madvise(reinterpret_cast<void*>(first), static_cast<size_t>(end - first),
                                  MADV_HUGEPAGE));
    }
}
