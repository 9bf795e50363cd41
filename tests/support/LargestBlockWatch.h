#pragma once

// A watch on the shared-block allocator: while one is in scope, every shared block is allocated
// through it and the largest size asked for is kept, so that a test can hold a reader or a cache
// to what its input or its bounds allow.

#include "system/base/XRef.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

/// Records the largest shared block asked for while it is in scope (from any thread).
class LargestBlockWatch {
public:
    LargestBlockWatch() : m_previous(XRefSetAllocator(&Allocate)) { s_largest = 0; }
    ~LargestBlockWatch() { XRefSetAllocator(m_previous); }
    LargestBlockWatch(const LargestBlockWatch&) = delete;
    LargestBlockWatch& operator=(const LargestBlockWatch&) = delete;

    /// The largest block so far.
    [[nodiscard]] static size_t Largest() { return s_largest; }

private:
    static void* Allocate(size_t bytes) {
        size_t seen = s_largest;
        while (bytes > seen && !s_largest.compare_exchange_weak(seen, bytes)) {
        }
        return std::malloc(bytes);
    }

    static inline std::atomic<size_t> s_largest{0};
    XRefAllocFn m_previous;
};
