#pragma once

// The root of the bit archives: values of any width from 0 to 32 bits, packed most significant
// bit first, with an error record. The Huffman tables and the coded images of the laser-preview
// stream are written and read through it.
//
//   class family              bits go to / come from
//   LBitArchive               nowhere: writes do nothing, reads give 0
//   LBitArchiveBytes          bytes: WriteByte / ReadByte (here: dropped / 0)
//   LBitLArchive              the bytes of an LArchiveBase
//
// Field forms built on WriteBits and ReadBits:
//
//   unsigned variable-length   5-bit count n, then the value in n bits (0 is the count 0 alone;
//                              n is the value's bit length)
//   signed variable-length     5-bit count n, then the low n bits of the value (0 is the count 0
//                              alone; n is the least width whose two's complement holds it)
//   version pair               the data's version, then the oldest reader version that can read
//                              it, each unsigned variable-length
//
// Invariants:
// - The error record keeps the first error; every text is recorded with code 0. Bits go on being
//   written and read after an error.
// - The count field of a variable-length value holds at most 31: values that need 32 bits are
//   refused with an error and nothing is written for them.
//
// A bit archive belongs to one thread at a time.

#include "system/archive/CError.h"

#include <cstdint>

class LBitArchive {
public:
    LBitArchive() noexcept = default;
    virtual ~LBitArchive() = default;

    LBitArchive(const LBitArchive&) = delete;
    LBitArchive& operator=(const LBitArchive&) = delete;

    // The error record.

    /// The error record this archive reports into: its own here.
    [[nodiscard]] virtual const CError& GetError() const noexcept { return m_error; }

    /// Records `text` with code 0 unless an error stands.
    virtual void SetError(const char* text) noexcept { m_error.SetError(text, 0); }

    /// Takes over `error` unless an error stands (CError::Merge).
    virtual void MergeError(const CError& error) noexcept { m_error.Merge(error); }

    /// True when the error record holds an error (state 2 or 3; a notice does not count).
    [[nodiscard]] bool HasError() const noexcept { return GetError().IsError(); }

    // Bits.

    /// Writes the low `count` bits of `value` (0 to 32), the highest of them first. Here: does
    /// nothing.
    virtual void WriteBits(uint32_t value, int32_t count) noexcept;

    /// Reads `count` bits (0 to 32) as an unsigned value, the first bit read the highest; a
    /// count of 0 or less gives 0. Here: gives 0.
    [[nodiscard]] virtual uint32_t ReadBits(int32_t count) noexcept;

    /// True when `bits` more bits can still be read and a block of `allocate` bytes may be made
    /// for what they announce; otherwise records why and returns false. A reader of sizes taken
    /// from the data asks before it allocates. Here nothing can arrive: only 0 bits pass.
    [[nodiscard]] virtual bool CanArrive(uint64_t bits, uint64_t allocate) noexcept;

    // Fields.

    /// Reads `count` bits and sign-extends them from bit count - 1; a count of 0 or less gives 0.
    [[nodiscard]] int32_t ReadSignedBits(int32_t count) noexcept;

    /// Writes `value` as an unsigned variable-length field. A value of 2^31 or more records
    /// "LBitArchive: <value> does not fit in 31 bits!" and writes nothing.
    void WriteUnsignedVar(uint32_t value) noexcept;

    /// Writes `value` as a signed variable-length field. A value outside -2^30 .. 2^30 - 1
    /// records "LBitArchive: <value> does not fit in 31 bits!" and writes nothing.
    void WriteSignedVar(int32_t value) noexcept;

    /// Reads an unsigned variable-length field (0 to 2^31 - 1).
    [[nodiscard]] uint32_t ReadUnsignedVar() noexcept;

    /// Reads a signed variable-length field (-2^30 to 2^30 - 1).
    [[nodiscard]] int32_t ReadSignedVar() noexcept;

    /// Writes the version pair: the data's `version`, then `oldest`, the oldest reader version
    /// that can read it (both 0 to 2^31 - 1).
    void WriteVersionPair(int32_t version, int32_t oldest) noexcept;

    /// Reads a version pair into `version` and `oldest`. Records "Cannot handle incompatible
    /// (newer) format!" when `own` is older than the data's oldest reader, else "Cannot handle
    /// incompatible (old) format!" when the data is older than `oldestAccepted`. Returns true
    /// when the archive holds no error afterwards.
    [[nodiscard]] bool ReadVersionPair(int32_t own, int32_t oldestAccepted, int32_t& version,
                                       int32_t& oldest) noexcept;

    /// ReadVersionPair without the oldest reader version.
    [[nodiscard]] bool ReadVersionPair(int32_t own, int32_t oldestAccepted,
                                       int32_t& version) noexcept;

protected:
    /// Records "LBitArchive: <bits> bits announced, but only <left> left!" and returns false.
    bool RefuseBits(uint64_t bits, int32_t left) noexcept;

private:
    // Writes the count `n` and the low `n` bits of `bits`; refuses `n` above 31, naming `value`.
    void WriteVar(uint32_t bits, int32_t n, int64_t value) noexcept;

    CError m_error;
};
