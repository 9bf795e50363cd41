/*
 * Keeps a buffer's bytes with the arithmetic for wrapping round their end, and turns a count of
 * played bytes into a ring position. Lock hands out raw pointers and records the range; the mutex
 * is held only during each call, so it is that record that makes Read give silence until Unlock.
 * SoundPlayhead stores no progress: callers pass the count since the start.
 */
#include "platform/sound/SoundInternal.h"

#include <algorithm>
#include <cstring>
#include <new>

// A failed allocation leaves m_bytes null but m_size set, so IsEmpty has to be checked before the
// bytes are used.
SoundRing::SoundRing(uint32_t size, uint32_t blockAlign)
    : m_bytes(new (std::nothrow) uint8_t[size]()), m_size(size), m_blockAlign(blockAlign) {}

void SoundRing::Read(uint32_t offset, uint32_t count, uint8_t* out) const {
    const std::lock_guard<std::mutex> guard(m_lock);
    for (uint32_t done = 0; done < count;) {
        const uint32_t at = (offset + done) % m_size;
        // Each piece ends at the ring's end or at an edge of the lock. With a size of 16 and 4
        // bytes locked from 14, reading 8 from 12 copies 2, zeroes 2, zeroes 2 after the wrap,
        // then copies 2.
        uint32_t piece = std::min(count - done, m_size - at);
        bool locked = false;
        if (m_locked) {
            // Distance from the lock's start, round the ring: inside when below its count.
            const uint32_t intoLock = (at + m_size - m_lockOffset) % m_size;
            if (intoLock < m_lockCount) {
                locked = true;
                piece = std::min(piece, m_lockCount - intoLock);
            } else {
                piece = std::min(piece, m_size - intoLock);
            }
        }
        if (locked) {
            std::memset(out + done, 0, piece);
        } else {
            std::memcpy(out + done, m_bytes.get() + at, piece);
        }
        done += piece;
    }
}

bool SoundRing::Lock(uint32_t offset, uint32_t count, uint8_t*& part1, uint32_t& bytes1,
                     uint8_t*& part2, uint32_t& bytes2) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_locked) {
        return false;
    }
    m_locked = true;
    m_lockOffset = offset;
    m_lockCount = count;
    // Needs offset below the size and count at most the size. With a size of 16, 8 bytes from 12
    // split into 4 and 4.
    bytes1 = std::min(count, m_size - offset);
    bytes2 = count - bytes1;
    part1 = m_bytes.get() + offset;
    part2 = bytes2 > 0 ? m_bytes.get() : nullptr;
    return true;
}

bool SoundRing::Unlock(const void* part1, uint32_t bytes1, const void* part2, uint32_t bytes2) {
    const std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t first = std::min(m_lockCount, m_size - m_lockOffset);
    const uint32_t second = m_lockCount - first;
    if (!m_locked || part1 != m_bytes.get() + m_lockOffset || bytes1 > first ||
        (bytes2 > 0 && (part2 != m_bytes.get() || bytes2 > second))) {
        return false;
    }
    m_locked = false;
    return true;
}

uint32_t SoundPlayhead::Cursor(uint64_t played) const noexcept {
    if (Ended(played)) {
        return 0;
    }
    // With a size of 16 and a start of 12, 8 played bytes give 4 when looping.
    return static_cast<uint32_t>((start + played) % size);
}

bool SoundPlayhead::Ended(uint64_t played) const noexcept {
    return !looping && played >= Limit();
}

uint64_t SoundPlayhead::Limit() const noexcept {
    return looping ? UINT64_MAX : uint64_t{size} - start;
}
