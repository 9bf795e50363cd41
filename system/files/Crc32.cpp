/*
 * Computes a checksum through zlib, rejecting lengths that would turn huge when unsigned.
 */
#include "system/files/Crc32.h"

#include <zlib.h>

uint32_t Crc32(const void* data, int32_t length) noexcept {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(
        ::crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}
