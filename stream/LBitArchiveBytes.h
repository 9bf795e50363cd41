#pragma once

// The bit archive that packs bits into bytes, most significant bit first, and hands each byte to
// WriteByte or takes it from ReadByte. Here the bytes go nowhere and read as 0; LBitLArchive puts
// them into an LArchiveBase.
//
//   write state:  [ bits written ... | free bits, all 0 ]    a byte leaves when no bit is free
//   read state:   [ bits taken ...   | unread bits     ]    a byte comes when more are wanted
//
// Invariants:
// - 1 <= free bits <= 8 between calls, and the free low bits of the byte being filled are 0; the
//   byte is written by FlushBits as soon as it is full.
// - 0 <= unread bits <= 8; the unread bits are the low ones of the current byte.
// - FlushBits starts both states over, so the archive serves either reading or writing at a
//   time: a flush in the middle of reading drops the unread bits of the current byte.

#include "stream/LBitArchive.h"

#include <cstdint>

class LBitArchiveBytes : public LBitArchive {
public:
    LBitArchiveBytes() noexcept = default;

    /// Writes the low `count` bits of `value`, the highest first; counts of 0 or less write
    /// nothing, counts above 32 count as 32.
    void WriteBits(uint32_t value, int32_t count) noexcept override;

    /// Reads `count` bits, taking new bytes from ReadByte as needed; counts of 0 or less give 0,
    /// counts above 32 count as 32.
    [[nodiscard]] uint32_t ReadBits(int32_t count) noexcept override;

    /// True when the unread bits of the current byte hold `bits`; otherwise records
    /// "LBitArchive: <bits> bits announced, but only <unread> left!" (the bytes read here all
    /// come from nowhere).
    [[nodiscard]] bool CanArrive(uint64_t bits, uint64_t allocate) noexcept override;

    /// The next byte of the source. Here: 0.
    [[nodiscard]] virtual uint8_t ReadByte() noexcept { return 0; }

    /// Hands a complete byte to the sink. Here: drops it.
    virtual void WriteByte(uint8_t) noexcept {}

    /// Writes a partly filled byte (its free low bits 0), then starts both the read and the
    /// write state over.
    void FlushBits() noexcept;

protected:
    /// The bits of the current byte not yet read.
    [[nodiscard]] int32_t GetUnreadBits() const noexcept { return m_readLeft; }

private:
    uint8_t m_readByte = 0;
    int32_t m_readLeft = 0;
    uint8_t m_writeByte = 0;
    int32_t m_writeFree = 8;
};
