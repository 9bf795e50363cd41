#include "stream/LBitArchiveBytes.h"

#include <algorithm>

namespace {

// The low `n` bits set, for n from 0 to 32.
constexpr uint64_t LowBits(int32_t n) noexcept {
    return (uint64_t{1} << n) - 1;
}

} // namespace

void LBitArchiveBytes::WriteBits(uint32_t value, int32_t count) noexcept {
    int32_t n = std::min(count, 32);
    uint64_t bits = value & LowBits(std::max(n, 0));
    while (n > 0) {
        if (m_writeFree > n) {
            // The remaining bits go in just below those already there.
            m_writeFree -= n;
            m_writeByte = static_cast<uint8_t>(m_writeByte | (bits << m_writeFree));
            return;
        }
        // The free bits take the highest remaining bits and complete the byte.
        n -= m_writeFree;
        m_writeByte = static_cast<uint8_t>(m_writeByte | (bits >> n));
        bits &= LowBits(n);
        m_writeFree = 0;
        FlushBits();
    }
}

uint32_t LBitArchiveBytes::ReadBits(int32_t count) noexcept {
    int32_t n = std::min(count, 32);
    uint64_t result = 0;
    while (n > 0) {
        if (m_readLeft >= n) {
            m_readLeft -= n;
            return static_cast<uint32_t>(result | ((m_readByte >> m_readLeft) & LowBits(n)));
        }
        // All unread bits become the next higher part of the result.
        n -= m_readLeft;
        result |= (m_readByte & LowBits(m_readLeft)) << n;
        m_readByte = ReadByte();
        m_readLeft = 8;
    }
    return static_cast<uint32_t>(result);
}

bool LBitArchiveBytes::CanArrive(uint64_t bits, uint64_t) noexcept {
    return bits <= static_cast<uint64_t>(m_readLeft) || RefuseBits(bits, m_readLeft);
}

void LBitArchiveBytes::FlushBits() noexcept {
    if (m_writeFree < 8) {
        WriteByte(m_writeByte);
    }
    m_readByte = 0;
    m_readLeft = 0;
    m_writeByte = 0;
    m_writeFree = 8;
}
