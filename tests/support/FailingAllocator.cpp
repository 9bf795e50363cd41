/*
 * Puts counting allocators in place of the shared blocks' current one through XRefSetAllocator and
 * puts the previous one back when the scope ends, so nested scopes must end in reverse order.
 */
#include "tests/support/FailingAllocator.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int32_t> g_allowed{0};
// Allocations still to go before the one that fails; below 0 once it has failed.
std::atomic<int32_t> g_untilFailure{-1};

void* LimitedAlloc(size_t bytes) {
    // With 2 allowed, the calls see 2, 1 and 0, and the third fails.
    if (g_allowed.fetch_sub(1) <= 0) {
        return nullptr;
    }
    return std::malloc(bytes);
}

void* FailingOnceAlloc(size_t bytes) {
    // Only the call that sees 0 fails; index 1 fails the second.
    if (g_untilFailure.fetch_sub(1) == 0) {
        return nullptr;
    }
    return std::malloc(bytes);
}

} // namespace

ScopedAllocationLimit::ScopedAllocationLimit(int32_t allowed) {
    g_allowed = allowed;
    m_previous = XRefSetAllocator(&LimitedAlloc);
}

ScopedAllocationLimit::~ScopedAllocationLimit() {
    XRefSetAllocator(m_previous);
}

ScopedAllocationFailure::ScopedAllocationFailure(int32_t index) {
    g_untilFailure = index;
    m_previous = XRefSetAllocator(&FailingOnceAlloc);
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
    XRefSetAllocator(m_previous);
}

bool ScopedAllocationFailure::Failed() const {
    return g_untilFailure < 0;
}
