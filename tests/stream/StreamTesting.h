#pragma once

// Bytes in and out of memory archives, for the tests of the stream's records.

#include "tests/support/ArchiveBytes.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace stream_testing {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;
using archive_bytes::Written;

/// Appends the big-endian bytes of a 32-bit value.
inline void Append32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

/// The concatenation of byte runs.
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace stream_testing
