#pragma once

// The standard CRC-32 (ISO 3309, IEEE 802.3, zlib): reflected polynomial 0xEDB88320, initial
// value all ones, final complement. The enciphered archive's header and the controller link's
// datagrams are checked with it.

#include <cstdint>

/// The CRC-32 of `length` bytes at `data`; 0 for a length of 0 or less or null data. The nine
/// ASCII digits "123456789" give 0xCBF43926.
[[nodiscard]] uint32_t Crc32(const void* data, int32_t length) noexcept;
