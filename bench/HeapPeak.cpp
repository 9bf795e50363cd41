/*
 * Replaces the C library's allocation functions with wrappers that forward to glibc's and, while
 * counting is on, keep a byte total, its peak and a block count in shared atomics. Allocating
 * wrappers report a new block after glibc returns it, and free reports the old one before handing
 * it back. The scope's constructor and destructor switch the counting on and off, and its getters
 * read the totals.
 */
#include "bench/HeapPeak.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

// glibc's own allocation functions, which the ones below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_current{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_allocations{0};

// Failed allocations arrive here as null and count for nothing.
void Taken(void* block) noexcept {
    if (block == nullptr || !g_counting.load(std::memory_order_relaxed)) {
        return;
    }
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto size = static_cast<int64_t>(malloc_usable_size(block));
    const int64_t now = g_current.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has recorded more: with
    // now 300 and peak 200, a rival's 350 stops it.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Must run before the block is released, because its usable size is read from the block itself.
void Given(void* block) noexcept {
    if (block == nullptr || !g_counting.load(std::memory_order_relaxed)) {
        return;
    }
    g_current.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    Taken(block);
    return block;
}

void free(void* block) {
    Given(block);
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    Taken(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // Counted as a free of the old block and an allocation of the new one; a failed realloc
    // keeps the old block.
    const bool counting = g_counting.load(std::memory_order_relaxed);
    // Read first, since the old block may be gone after the call.
    const auto before =
        counting && block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    // With size 0 glibc frees the block and returns null, so the old bytes still come off.
    if (counting && (moved != nullptr || size == 0)) {
        g_current.fetch_sub(before, std::memory_order_relaxed);
        Taken(moved);
    }
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    Taken(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    // memalign does the counting; another Taken here would count the block twice.
    return memalign(alignment, size);
}

int posix_memalign(void** r_block, std::size_t alignment, std::size_t size) {
    // The second test rejects multiples that are no power of two: 24 & 23 is 16.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *r_block = block;
    return 0;
}

void* valloc(std::size_t size) {
    void* block = __libc_valloc(size);
    Taken(block);
    return block;
}

void* pvalloc(std::size_t size) {
    void* block = __libc_pvalloc(size);
    Taken(block);
    return block;
}

} // extern "C"

HeapPeakScope::HeapPeakScope() noexcept {
    // Cleared before counting starts, so no other thread's new block is wiped out.
    g_current.store(0, std::memory_order_relaxed);
    g_peak.store(0, std::memory_order_relaxed);
    g_allocations.store(0, std::memory_order_relaxed);
    g_counting.store(true, std::memory_order_seq_cst);
}

HeapPeakScope::~HeapPeakScope() {
    g_counting.store(false, std::memory_order_seq_cst);
}

int64_t HeapPeakScope::GetPeakBytes() const noexcept {
    return g_peak.load(std::memory_order_relaxed);
}

int64_t HeapPeakScope::GetAllocationCount() const noexcept {
    return g_allocations.load(std::memory_order_relaxed);
}
