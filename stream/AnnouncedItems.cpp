/*
 * Turns item counts into 32-bit byte totals, so that the arrival check and the skip share one
 * overflow rule.
 */
#include "stream/AnnouncedItems.h"

#include "system/archive/LArchiveBase.h"
#include "system/base/XAString.h"

#include <cstdint>

namespace {

// The bytes of `count` items of `itemBytes` each, or -1 when the product does not fit 32 bits.
int32_t ItemBytes(int32_t count, int32_t itemBytes) noexcept {
    // One factor is widened before multiplying: 65536 items of 32768 bytes give 2147483648, one
    // above INT32_MAX, and so -1.
    const int64_t bytes = int64_t{count} * itemBytes;
    return bytes >= 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : -1;
}

} // namespace

bool CanArriveItems(LArchiveBase& archive, int32_t count, int32_t itemBytes,
                    int32_t allocateBytes) noexcept {
    if (count <= 0) {
        return true;
    }
    const int32_t announced = ItemBytes(count, itemBytes);
    const int32_t allocate = ItemBytes(count, allocateBytes);
    if (announced < 0 || allocate < 0) {
        // With sizes of 0 or more, the larger size has the larger product, so the message names
        // one that did not fit.
        archive.SetError(
            XAString<char>::Format("%d items of %d bytes announced, more than an archive can hold!",
                                   count, itemBytes > allocateBytes ? itemBytes : allocateBytes)
                .CStr());
        return false;
    }
    return archive.CanArrive(announced, allocate);
}

void SkipItems(LArchiveBase& archive, int32_t count, int32_t itemBytes) noexcept {
    const int32_t bytes = count > 0 ? ItemBytes(count, itemBytes) : 0;
    // Stops both the 0 of an empty count and the -1 of a product that did not fit.
    if (bytes > 0) {
        static_cast<void>(archive.SkipRaw(bytes, bytes));
    }
}
