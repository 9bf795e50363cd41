#pragma once

// Simulates an exhausted heap for shared blocks: while a limit is in scope, only the given number
// of block allocations succeed and every later one returns null. A failure in scope makes one
// allocation fail, the one with the given index (0 is the first), and lets all others succeed, as
// a heap that is short for a moment does.

#include "system/base/XRef.h"

#include <cstddef>
#include <cstdint>

class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(int32_t allowed);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    XRefAllocFn m_previous;
};

class ScopedAllocationFailure {
public:
    explicit ScopedAllocationFailure(int32_t index);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    /// True once the allocation with the index was asked for (and failed).
    [[nodiscard]] bool Failed() const;

private:
    XRefAllocFn m_previous;
};
