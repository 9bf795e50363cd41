#pragma once

// Field access to the command words and the time bookkeeping that GetInfo and Simulate share,
// so both report the same figures for an image.

#include "stream/LLaserPreviewImage.h"

#include <algorithm>
#include <cstdint>

namespace laser_image {

constexpr uint32_t kWordMask = 0xFFFFFFU;

// The attribute byte's blank bit and palette bits.
constexpr uint32_t kAttrBlank = 0x40;
constexpr uint32_t kAttrPaletteMask = 0x3F;

/// The word of `opcode` with its other bits clear.
[[nodiscard]] constexpr uint32_t Op(LLaserPreviewOpcode opcode) noexcept {
    return static_cast<uint32_t>(opcode);
}

/// The signed 16-bit value in bits 8-23 (x, y, value).
[[nodiscard]] constexpr int16_t Signed16(uint32_t word) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(word >> 8));
}

/// The byte at bits `shift` .. `shift` + 7.
[[nodiscard]] constexpr uint8_t ByteAt(uint32_t word, int shift) noexcept {
    return static_cast<uint8_t>(word >> shift);
}

/// The count of Hold and ColorHold (bits 8-15).
[[nodiscard]] constexpr int32_t HoldCount(uint32_t word) noexcept {
    return ByteAt(word, 8);
}

/// The 48-bit time of two words (bits 24-47, bits 0-23), in units of 48 microseconds.
[[nodiscard]] constexpr uint64_t TimeUnits(uint32_t high, uint32_t low) noexcept {
    return (uint64_t{high & kWordMask} << 24) | (low & kWordMask);
}

/// The rate field of a scan setup (word 1) in points per second, clamped to what readers take.
[[nodiscard]] constexpr double DecodeScanRate(uint32_t word) noexcept {
    const double rate = static_cast<double>(word & kWordMask) / 8388608.0 * 256000.0;
    return std::clamp(rate, LLaserPreviewImage::kMinScanRate, LLaserPreviewImage::kMaxScanRate);
}

/// The points a command outputs.
[[nodiscard]] constexpr int32_t PointsOf(uint32_t firstWord) noexcept {
    switch (static_cast<LLaserPreviewOpcode>(LaserPreviewOpcodeOf(firstWord))) {
    case LLaserPreviewOpcode::Hold:
    case LLaserPreviewOpcode::ColorHold:
        return HoldCount(firstWord);
    case LLaserPreviewOpcode::Point:
    case LLaserPreviewOpcode::ColorPoint:
    case LLaserPreviewOpcode::SoftBlankSwitch:
        return 1;
    default:
        // Setup, channel, time and data commands, and opcodes no reader knows.
        return 0;
    }
}

// The statistics of a walk over the commands: masks, times and the points not yet turned into
// time. Without a record (null) it keeps nothing.
//
// The pending points are turned into time at the scan rate in force (single precision) when a
// scan setup changes the rate while a time is known, and at the end in any case; a time command
// sets the end time and drops them.
class ImageTimeline {
public:
    /// Clears `info` (when given): masks 0, times 0, no time, mean speed 1.0.
    explicit ImageTimeline(LLaserPreviewImageInfo* info) noexcept : m_info(info) {
        if (m_info != nullptr) {
            *m_info = LLaserPreviewImageInfo{};
        }
    }

    void AddPoints(int32_t points) noexcept { m_pending += points; }

    /// A scan setup: the pending points at the old rate (when a time is known), then the new
    /// rate (already clamped).
    void SetScanRate(double rate) noexcept {
        if (m_info != nullptr && m_info->hasTime && m_pending > 0) {
            FlushPending();
        }
        m_rate = static_cast<float>(rate);
    }

    /// The mask bits of a server group and a channel.
    void Select(uint8_t serverGroup, uint8_t channel) noexcept {
        if (m_info != nullptr) {
            m_info->serverGroupMask |= 1U << (serverGroup % 32U);
            m_info->channelMask |= 1U << (channel % 32U);
        }
    }

    /// An explicit time (in units of 48 microseconds).
    void SetTime(uint64_t units) noexcept {
        if (m_info != nullptr) {
            const uint64_t time = units * LLaserPreviewImage::kTimeUnitUs;
            m_info->endTime = time;
            if (!m_info->hasTime) {
                m_info->firstTime = time;
                m_info->hasTime = true;
            }
        }
        m_pending = 0;
    }

    /// A data entry's duration field, counted when a time is known.
    void AddDuration(uint32_t word) noexcept {
        if (m_info != nullptr && m_info->hasTime) {
            m_info->endTime += uint64_t{word & kWordMask} * LLaserPreviewImage::kTimeUnitUs;
        }
    }

    /// The pending points into time, whether or not a time is known, and the mean speed.
    void Finish(float meanSpeed) noexcept {
        if (m_info != nullptr) {
            FlushPending();
            m_info->meanSpeed = meanSpeed;
        }
    }

private:
    void FlushPending() noexcept {
        const float us = 1000000.0F / m_rate * static_cast<float>(m_pending);
        m_info->endTime += static_cast<uint64_t>(us);
        m_pending = 0;
    }

    LLaserPreviewImageInfo* m_info;
    float m_rate = static_cast<float>(LLaserPreviewImage::kInitialScanRate);
    int64_t m_pending = 0;
};

} // namespace laser_image
