#include "tests/support/FailingAllocator.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int32_t> g_allowed{0};

void* LimitedAlloc(size_t bytes) {
    if (g_allowed.fetch_sub(1) <= 0) {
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
