#pragma once

// Byte vectors in and out of the memory archive's strings, for tests that check byte formats.

#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"

#include <cstdint>
#include <cstring>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace archive_bytes {

using MemoryArchive = LArchiveXString<XAString<char>>;

/// The bytes of `text`.
inline Bytes BytesOf(const XAString<char>& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.CStr());
    return Bytes(p, p + text.GetLength());
}

/// A string holding `bytes`, for a memory archive to read.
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

} // namespace archive_bytes
