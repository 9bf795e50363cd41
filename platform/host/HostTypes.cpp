#include "platform/host/HostTypes.h"

#include <cstdlib>

// The host's heap is the C heap: every host object and every block a plug-in allocates for the
// host comes from malloc and goes back through free, in whichever module it is freed.

void* MaxHeapOperators::operator new(size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* MaxHeapOperators::operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void* MaxHeapOperators::operator new[](size_t size) {
    return operator new(size);
}

void* MaxHeapOperators::operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void MaxHeapOperators::operator delete(void* block) noexcept {
    std::free(block);
}

void MaxHeapOperators::operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void MaxHeapOperators::operator delete[](void* block) noexcept {
    std::free(block);
}

void MaxHeapOperators::operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
