/*
 * Loads a compressor's option record and parameter bytes from an archive section without
 * interpreting them. Read clears the old state, lets ReadRecord take the part of varying size,
 * then consumes the closing counts and clears again if the archive reports an error.
 */
#include "stream/LAviCompressOptions.h"

#include "stream/AnnouncedItems.h"
#include "system/archive/LArchiveBase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

constexpr int32_t kOptionsVersion = 0;

// Skips a block of `bytes` bytes (none for 0 or less) when the archive holds them; false after
// an error of the archive.
bool SkipBlock(LArchiveBase& archive, int32_t bytes) noexcept {
    // The final 0 is the memory needed per item: skipped bytes are not stored.
    if (archive.HasError() || !CanArriveItems(archive, bytes, 1, 0)) {
        return false;
    }
    SkipItems(archive, bytes, 1);
    return !archive.HasError();
}

} // namespace

void LAviCompressOptions::Clear() noexcept {
    m_parameters = XAString<char>();
    std::fill(std::begin(m_record), std::end(m_record), uint8_t{0});
}

void LAviCompressOptions::Read(LArchiveBase& archive) noexcept {
    Clear();
    if (ReadRecord(archive)) {
        static_cast<void>(archive.ReadCount());
        static_cast<void>(archive.ReadCount());
    }
    if (archive.HasError()) {
        Clear();
    }
}

bool LAviCompressOptions::ReadRecord(LArchiveBase& archive) noexcept {
    if (!archive.ReadSubVersion(kOptionsVersion, kOptionsVersion) || archive.HasError()) {
        return false;
    }
    const int32_t recordBytes = archive.ReadCount();
    // The order matters: the second count lies behind the first block, so it is read only once
    // that block is skipped. The options then stay cleared, yet the section counts as read.
    if (recordBytes != kRecordBytes) {
        // A record of another size: skipped with its block.
        return SkipBlock(archive, recordBytes) && SkipBlock(archive, archive.ReadCount());
    }
    static_cast<void>(archive.ReadRaw(m_record, kRecordBytes, kRecordBytes));
    const int32_t parameterBytes = archive.ReadCount();
    // A count of 0 or less is a normal end without parameters, so Read still goes on to the
    // closing counts.
    if (archive.HasError() || parameterBytes <= 0) {
        return !archive.HasError();
    }
    if (!CanArriveItems(archive, parameterBytes, 1, 1)) {
        SkipItems(archive, parameterBytes, 1);
        return false;
    }
    char* block = m_parameters.GetBuffer(parameterBytes);
    if (block == nullptr) {
        archive.SetError("Out of memory!");
        SkipItems(archive, parameterBytes, 1);
        return false;
    }
    static_cast<void>(archive.ReadRaw(block, parameterBytes, parameterBytes));
    return !archive.HasError();
}
