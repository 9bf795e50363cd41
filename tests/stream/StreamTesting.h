#pragma once

// Bytes in and out of memory archives, for the tests of the stream's records.

#include "system/defines/LArchiveXString.h"
#include "system/defines/XAString.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace stream_testing {

using Bytes = std::vector<uint8_t>;
using MemoryArchive = LArchiveXString<XAString<char>>;

inline Bytes BytesOf(const XAString<char>& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.CStr());
    return Bytes(p, p + text.GetLength());
}

inline XAString<char> StringOf(const Bytes& bytes) {
    XAString<char> text;
    if (!bytes.empty()) {
        std::memcpy(text.GetBuffer(static_cast<int32_t>(bytes.size())), bytes.data(), bytes.size());
    }
    return text;
}

/// What `write` writes into a memory archive.
template <class Write>
Bytes Written(const Write& write) {
    MemoryArchive archive(0);
    write(archive);
    return BytesOf(archive.GetString());
}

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
