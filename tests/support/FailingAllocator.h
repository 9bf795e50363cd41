#pragma once

// Simulates an exhausted heap for shared blocks: while a limit is in scope, only the given number
// of block allocations succeed and every later one returns null.

#include <cstddef>
#include <cstdint>

#include "system/defines/XRef.h"

class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(int32_t allowed);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    XRefAllocFn m_previous;
};
