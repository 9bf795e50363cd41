#include "system/base/XArray.h"

int32_t XArrayGrowCapacity(int32_t n, int32_t reserve) noexcept {
    // Half the reserve beyond the need keeps reallocations rare; a block is never smaller than
    // the reserve itself.
    int64_t capacity = static_cast<int64_t>(n) + (static_cast<int64_t>(reserve) + 1) / 2;
    if (capacity < reserve) {
        capacity = reserve;
    }
    return capacity > INT32_MAX ? -1 : static_cast<int32_t>(capacity);
}
