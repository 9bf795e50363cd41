#include "system/defines/XRef.h"

#include <atomic>
#include <cstdlib>

namespace {

void* DefaultAlloc(size_t bytes) {
    return std::malloc(bytes);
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
    auto* header = static_cast<XRefBlockHeader*>(raw);
    header->elementCount = elementCount;
    return static_cast<char*>(raw) + kXRefHeaderSize;
}
