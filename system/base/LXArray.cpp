/*
 * Doubles a capacity for LXArray::Alloc, comparing before it multiplies so that the signed product
 * cannot overflow.
 */
#include "system/base/LXArray.h"

int32_t LXArrayDoubledReserve(int32_t capacity) noexcept {
    return capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
}
