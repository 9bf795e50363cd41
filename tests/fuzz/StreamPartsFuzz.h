#pragma once

// The input side shared by the fuzz targets of the laser-preview stream's records: the data
// after the settings byte, read through a memory archive or through one that cannot seek.

#include "system/archive/LArchiveXString.h"
#include "tests/support/StreamArchive.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

/// Runs `read` on an archive over the `size` bytes at `data`: a memory archive, or, with
/// `sizeless`, an archive that cannot seek, hands out `chunk` bytes a time and allows blocks of
/// `ceiling` bytes. Returns whether the archive ended with an error.
template <class Read>
bool ReadFrom(const uint8_t* data, size_t size, bool sizeless, const Read& read, int32_t chunk = 7,
              int32_t ceiling = LArchiveBase::kDefaultReadCeiling) {
    const auto length = static_cast<int32_t>(size);
    if (sizeless) {
        StreamArchive archive(data, length, chunk);
        archive.SetReadCeiling(ceiling);
        read(static_cast<LArchiveBase&>(archive));
        return archive.HasError();
    }
    LArchiveXString<XAString<char>> archive(data, length, false);
    read(static_cast<LArchiveBase&>(archive));
    return archive.HasError();
}

} // namespace fuzz
