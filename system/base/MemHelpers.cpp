/*
 * Wraps the C library's block functions, turning away lengths of 0 or less before the cast to
 * size_t, which would make a negative length huge.
 */
#include "system/base/MemHelpers.h"

#include <cstring>

void MemCopy(const void* source, ptrdiff_t length, void* destination) noexcept {
    if (length <= 0 || source == nullptr || destination == nullptr) {
        return;
    }
    // memcpy would be undefined for overlapping ranges.
    std::memmove(destination, source, static_cast<size_t>(length));
}

void MemFill(uint8_t value, ptrdiff_t length, void* destination) noexcept {
    if (length <= 0 || destination == nullptr) {
        return;
    }
    std::memset(destination, value, static_cast<size_t>(length));
}

int32_t MemEqual(const void* first, ptrdiff_t length, const void* second) noexcept {
    // The length is tested before the nulls, so a null and a non-null block still compare equal
    // over 0 bytes.
    if (length <= 0 || first == second) {
        return -1;
    }
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    return std::memcmp(first, second, static_cast<size_t>(length)) == 0 ? -1 : 0;
}

void MemWipe(ptrdiff_t length, void* destination) noexcept {
    if (length <= 0 || destination == nullptr) {
        return;
    }
    // Storing single bytes leaves the destination free of any alignment requirement.
    volatile auto* bytes = static_cast<volatile uint8_t*>(destination);
    for (ptrdiff_t i = 0; i < length; ++i) {
        bytes[i] = 0;
    }
}
