#include "system/base/XRef.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Blocks from this size on ask the kernel for huge pages: a picture of several hundred thousand
// points is written into fresh memory pass after pass, and with 4 KiB pages a large part of that
// time goes to page faults.
constexpr size_t kHugePageBlockBytes = size_t{4} << 20;

// Advises huge pages for the whole pages inside a block of `bytes` at `block` (the kernel backs
// the 2 MiB-aligned stretches among them with huge pages where it can). Only advice: when the
// kernel refuses it, the block works as it is.
void AdviseHugePages(void* block, size_t bytes) noexcept {
    if (block == nullptr || bytes < kHugePageBlockBytes) {
        return;
    }
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    if (end > first) {
        static_cast<void>(madvise(reinterpret_cast<void*>(first), static_cast<size_t>(end - first),
                                  MADV_HUGEPAGE));
    }
}

void* DefaultAlloc(size_t bytes) {
    void* block = std::malloc(bytes);
    AdviseHugePages(block, bytes);
    return block;
}

std::atomic<XRefAllocFn> g_allocator{&DefaultAlloc};

// Payloads are rounded up to whole 32-bit words, as every block of the system is.
constexpr size_t kPayloadGranule = 4;

} // namespace

XRefAllocFn XRefSetAllocator(XRefAllocFn allocator) noexcept {
    return g_allocator.exchange(allocator != nullptr ? allocator : &DefaultAlloc);
}

namespace {

// Bytes taken from the heap for a payload of `payloadBytes`, or 0 when that would overflow.
size_t BlockBytes(size_t payloadBytes) {
    if (payloadBytes > SIZE_MAX - kXRefHeaderSize - kPayloadGranule) {
        return 0;
    }
    return kXRefHeaderSize + ((payloadBytes + kPayloadGranule - 1) & ~(kPayloadGranule - 1));
}

} // namespace

void* XRefAllocBlock(size_t payloadBytes, XRefDestroyFn destroy, int32_t elementCount) noexcept {
    const size_t bytes = BlockBytes(payloadBytes);
    if (bytes == 0) {
        return nullptr;
    }
    void* raw = g_allocator.load(std::memory_order_relaxed)(bytes);
    if (raw == nullptr) {
        return nullptr;
    }
    auto* header = ::new (raw) XRefBlockHeader;
    header->refCount.store(1, std::memory_order_relaxed);
    header->elementCount = elementCount;
    header->destroy = destroy;
    return static_cast<char*>(raw) + kXRefHeaderSize;
}

void XRefFreeBlock(void* payload) noexcept {
    XRefBlockHeader* header = XRefHeaderOf(payload);
    if (header->destroy != nullptr) {
        header->destroy(payload, header->elementCount);
    }
    header->~XRefBlockHeader();
    std::free(header);
}

void* XRefResizeBlock(void* payload, size_t payloadBytes, int32_t elementCount) noexcept {
    const size_t bytes = BlockBytes(payloadBytes);
    // A replacement allocator (an exhausted heap in tests) must see every allocation.
    if (bytes == 0 || g_allocator.load(std::memory_order_relaxed) != &DefaultAlloc) {
        return nullptr;
    }
    void* raw = std::realloc(XRefHeaderOf(payload), bytes);
    if (raw == nullptr) {
        return nullptr;
    }
    AdviseHugePages(raw, bytes);
    auto* header = static_cast<XRefBlockHeader*>(raw);
    header->elementCount = elementCount;
    return static_cast<char*>(raw) + kXRefHeaderSize;
}
