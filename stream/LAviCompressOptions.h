#pragma once

// The options of a video compressor as a preview settings file may carry them: the 44-byte
// compression options record of Video for Windows (handler type, handler, key frame interval,
// quality, bytes per second, flags, format block and its size, parameter block and its size,
// interleave interval, in the 32-bit Windows layout) and the compressor's private parameter
// block. Nothing here hands them to a compressor, so both are kept as the opaque bytes the file
// holds; the references inside the record are never followed.
//
// Archive form:
//
//   version pair (0, 0)
//   count n                 44: the record's bytes, then a count m and m bytes of parameters
//                           (none for m <= 0); any other n: n bytes, then a counted block, both
//                           skipped
//   two counts              read and ignored
//
// Invariant: after Read either the whole section was read, or the record is cleared (44 zero
// bytes, no parameter block).

#include "system/base/XAString.h"

#include <cstdint>

class LArchiveBase;

class LAviCompressOptions {
public:
    /// The bytes of the compression options record.
    static constexpr int32_t kRecordBytes = 44;

    /// All 44 bytes 0, no parameter block.
    LAviCompressOptions() noexcept = default;

    /// Frees the parameter block.
    virtual ~LAviCompressOptions() = default;

    LAviCompressOptions(const LAviCompressOptions&) = delete;
    LAviCompressOptions& operator=(const LAviCompressOptions&) = delete;

    /// Frees the parameter block and sets the record's 44 bytes to 0.
    void Clear() noexcept;

    /// Replaces the options by the section at the archive's position (the form above). A
    /// parameter block the heap cannot hold records "Out of memory!" and is skipped; a count
    /// whose bytes cannot be in the archive records the archive's error. On any error of the
    /// archive the options end cleared.
    void Read(LArchiveBase& archive) noexcept;

    /// The record's 44 bytes.
    [[nodiscard]] const uint8_t* GetRecord() const noexcept { return m_record; }

    /// The parameter block; empty when there is none.
    [[nodiscard]] const XAString<char>& GetParameters() const noexcept { return m_parameters; }

private:
    // The version pair, then the record and its parameter block, or a record of another size
    // skipped with its block; false at the first error of the archive.
    [[nodiscard]] bool ReadRecord(LArchiveBase& archive) noexcept;

    uint8_t m_record[kRecordBytes] = {};
    XAString<char> m_parameters;
};
