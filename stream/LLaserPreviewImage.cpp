#include "stream/LLaserPreviewImage.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LLaserPreviewImageInternal.h"

#include <algorithm>
#include <cstdint>

namespace {

using laser_image::kAttrBlank;
using laser_image::kAttrPaletteMask;
using laser_image::kWordMask;
using laser_image::Op;

// A soft-blank value at or below this (255 / 16,384) switches its ramp off.
constexpr float kSoftBlankThreshold = 0.01556396484375F;
// The rate of a soft-blank value v is this / v (255 / 64).
constexpr float kSoftBlankRateScale = 3.984375F;
// The rates a soft-blank value gives when it is above the threshold, and the rate that stands
// for an immediate switch.
constexpr int32_t kMinSoftBlankRate = 3;
constexpr int32_t kMaxSoftBlankRate = 255;

// Point counts of a hold word: one more point, and the count at which the word is full.
constexpr uint32_t kHoldOne = 0x100;
constexpr int32_t kHoldFull = 255;

// The words of the opcodes the encoder writes with their constant bits.
constexpr uint32_t kSoftBlankOff = Op(LLaserPreviewOpcode::SoftBlankSwitch);
constexpr uint32_t kSoftBlankOn = 0x100 | Op(LLaserPreviewOpcode::SoftBlankSwitch);

// The ramp rate of a soft-blank value: 0 (no ramp) for values up to the threshold and for NaN,
// else 255 / (64 x value) truncated and clamped to 3 .. 255.
uint32_t SoftBlankRate(float value) noexcept {
    if (!(value > kSoftBlankThreshold)) {
        return 0;
    }
    // At most 256 here (the threshold's quotient), so the conversion is defined.
    const auto rate = static_cast<int32_t>(kSoftBlankRateScale / value);
    return static_cast<uint32_t>(std::clamp(rate, kMinSoftBlankRate, kMaxSoftBlankRate));
}

// A picture coordinate as a 16-bit field: clamped to -1 .. 1, times the full scale, truncated;
// NaN gives 0. Masked before it is shifted into place, so bits 24-31 of the word stay 0.
uint32_t EncodeCoordinate(double value) noexcept {
    if (value != value) {
        return 0;
    }
    const auto scaled =
        static_cast<int32_t>(std::clamp(value, -1.0, 1.0) * LLaserPreviewImage::kFullScale);
    return static_cast<uint32_t>(scaled) & 0xFFFFU;
}

// The scan rate field of a rate already clamped: rate / 256,000 x 2^23, truncated.
uint32_t EncodeScanRate(float rate) noexcept {
    return static_cast<uint32_t>(static_cast<double>(rate) / 256000.0 * 8388608.0) & kWordMask;
}

// Red << 16 | green << 8 | blue, each component clamped to 0 .. 255.
uint32_t PackColor(const LZdvXColor& color) noexcept {
    const auto component = [](int32_t value) {
        return static_cast<uint32_t>(std::clamp(value, 0, 255));
    };
    return component(color.r) << 16 | component(color.g) << 8 | component(color.b);
}

// The attribute byte of a move: palette index bits 0-5, bit 6 when blank.
uint32_t AttributeByte(const LZdvXColor& color, bool blank) noexcept {
    return (static_cast<uint32_t>(color.paletteIndex) & kAttrPaletteMask) |
           (blank ? kAttrBlank : 0U);
}

} // namespace

void LLaserPreviewImage::Clear() noexcept {
    wordCount = 0;
    header1 = 0;
}

int32_t LLaserPreviewImage::UsableWordCount() const noexcept {
    return std::clamp(wordCount, 0, kMaxWords);
}

void LLaserPreviewImage::EncodePicture(const LPic& picture, int64_t time, float scanRate,
                                       int32_t colorDelay, float softBlankUp, float softBlankDown,
                                       int32_t serverGroup, int32_t channel) noexcept {
    const int32_t pointCount = picture.GetCount();
    if (pointCount <= 0) {
        wordCount = 0;
        return;
    }

    // The set-up. A NaN rate fails the first comparison and takes the minimum.
    const float rate =
        scanRate >= kMinEncodedRate ? std::min(scanRate, kMaxEncodedRate) : kMinEncodedRate;
    const auto delay = static_cast<uint32_t>(std::clamp(colorDelay, 0, 255));
    uint32_t up = SoftBlankRate(softBlankUp);
    uint32_t down = SoftBlankRate(softBlankDown);
    const bool softBlanking = up > 0 || down > 0;
    if (softBlanking) {
        // One ramp alone: the other side switches at once.
        up = up == 0 ? kMaxSoftBlankRate : up;
        down = down == 0 ? kMaxSoftBlankRate : down;
    }
    const uint64_t units = time > 0 ? static_cast<uint64_t>(time) / kTimeUnitUs : 0;

    int32_t n = 0;
    words[n++] = Op(LLaserPreviewOpcode::Time);
    words[n++] = static_cast<uint32_t>(units >> 24) & kWordMask;
    words[n++] = static_cast<uint32_t>(units) & kWordMask;
    words[n++] = up << 16 | down << 8 | Op(LLaserPreviewOpcode::ScanSetup);
    words[n++] = EncodeScanRate(rate);
    words[n++] = delay << 16 | (static_cast<uint32_t>(serverGroup) & 0xFFU) << 8 |
                 (static_cast<uint32_t>(channel) & 0xFFU);

    // The points. A point is drawn with the attributes of the move that arrives at it, kept in
    // the point before; the first point takes its own colour, dark.
    const LPicPoint* points = picture.GetPoints();
    uint32_t lastAttr = kAttrBlank;
    uint32_t lastColor = 0;
    uint32_t lastX = 0;
    uint32_t lastY = 0;
    int32_t openHold = -1; // index of the hold word that further repeats count into
    bool softBlankOn = false;
    for (int32_t i = 0; i < pointCount && n + kEncoderReserve <= kMaxWords; ++i) {
        const LPicPoint& point = points[i];
        const LPicPoint& mover = i > 0 ? points[i - 1] : point;
        const uint32_t attr = AttributeByte(mover.color, i > 0 ? mover.blank : true);
        const uint32_t color = PackColor(mover.color);
        const uint32_t x = EncodeCoordinate(point.x);
        const uint32_t y = EncodeCoordinate(point.y);
        const bool colorChanged = attr != lastAttr || color != lastColor;
        const bool moved = x != lastX || y != lastY;

        if (colorChanged && moved) {
            words[n++] = x << 8 | Op(LLaserPreviewOpcode::ColorPoint);
            words[n++] = y << 8 | attr;
            words[n++] = color;
            openHold = -1;
        } else if (colorChanged) {
            openHold = n;
            words[n++] = attr << 16 | kHoldOne | Op(LLaserPreviewOpcode::ColorHold);
            words[n++] = color;
        } else if (moved) {
            words[n++] = x << 8 | Op(LLaserPreviewOpcode::Point);
            words[n++] = y << 8;
            openHold = -1;
        } else if (openHold < 0) {
            openHold = n;
            words[n++] = kHoldOne | Op(LLaserPreviewOpcode::Hold);
        } else {
            words[openHold] += kHoldOne;
            if (laser_image::HoldCount(words[openHold]) >= kHoldFull) {
                openHold = -1;
            }
        }
        lastAttr = attr;
        lastColor = color;
        lastX = x;
        lastY = y;

        // Soft blanking follows the marks; an off mark wins over an on mark. A switch closes the
        // open hold word: repeats after the switch must not be counted into a word before it.
        if (softBlanking) {
            if (point.softBlankOffMark) {
                if (softBlankOn) {
                    words[n++] = kSoftBlankOff;
                    softBlankOn = false;
                    openHold = -1;
                }
            } else if (point.softBlankOnMark && !softBlankOn) {
                words[n++] = kSoftBlankOn;
                softBlankOn = true;
                openHold = -1;
            }
        }
    }
    wordCount = n;
}

void LLaserPreviewImage::GetInfo(LLaserPreviewImageInfo& r_info) const noexcept {
    laser_image::ImageTimeline timeline(&r_info);
    for (LLaserPreviewImageItor it(*this); it.IsValid(); it.Next()) {
        const uint32_t* w = it.Words();
        timeline.AddPoints(laser_image::PointsOf(w[0]));
        switch (static_cast<LLaserPreviewOpcode>(it.Opcode())) {
        case LLaserPreviewOpcode::ScanSetup:
        case LLaserPreviewOpcode::ScanSetupTimed:
            timeline.SetScanRate(laser_image::DecodeScanRate(w[1]));
            timeline.Select(laser_image::ByteAt(w[2], 8), laser_image::ByteAt(w[2], 0));
            if (it.Opcode() == Op(LLaserPreviewOpcode::ScanSetupTimed)) {
                timeline.SetTime(laser_image::TimeUnits(w[3], w[4]));
            }
            break;
        case LLaserPreviewOpcode::SelectChannel:
            timeline.Select(laser_image::ByteAt(w[0], 16), laser_image::ByteAt(w[0], 8));
            break;
        case LLaserPreviewOpcode::Time:
            timeline.SetTime(laser_image::TimeUnits(w[1], w[2]));
            break;
        case LLaserPreviewOpcode::DataEntry:
            timeline.AddDuration(w[4]);
            break;
        default:
            // Points and holds counted above; opcodes no reader knows.
            break;
        }
    }
    timeline.Finish(1.0F);
}

int32_t LLaserPreviewImage::ExtractDataEntries(LLaserPreviewDataEntry* r_entries,
                                               int32_t capacity) const noexcept {
    if (r_entries == nullptr || capacity <= 0) {
        return 0;
    }
    uint8_t serverGroup = 0;
    uint8_t channel = 0;
    int32_t count = 0;
    for (LLaserPreviewImageItor it(*this); it.IsValid() && count < capacity; it.Next()) {
        const uint32_t* w = it.Words();
        switch (static_cast<LLaserPreviewOpcode>(it.Opcode())) {
        case LLaserPreviewOpcode::ScanSetup:
        case LLaserPreviewOpcode::ScanSetupTimed:
            serverGroup = laser_image::ByteAt(w[2], 8);
            channel = laser_image::ByteAt(w[2], 0);
            break;
        case LLaserPreviewOpcode::SelectChannel:
            serverGroup = laser_image::ByteAt(w[0], 16);
            channel = laser_image::ByteAt(w[0], 8);
            break;
        case LLaserPreviewOpcode::DataEntry: {
            LLaserPreviewDataEntry& entry = r_entries[count++];
            entry.serverGroup = serverGroup;
            entry.channel = channel;
            entry.red = laser_image::ByteAt(w[3], 16);
            entry.green = laser_image::ByteAt(w[3], 8);
            entry.blue = laser_image::ByteAt(w[3], 0);
            entry.value = laser_image::Signed16(w[0]);
            entry.x = laser_image::Signed16(w[1]);
            entry.y = laser_image::Signed16(w[2]);
            // At most 2^24 x 48, well inside 32 bits.
            entry.duration = static_cast<int32_t>((w[4] & kWordMask) * kTimeUnitUs);
            break;
        }
        default:
            break;
        }
    }
    return count;
}

bool LLaserPreviewImage::EqualsIgnoringTime(const LLaserPreviewImage& other) const noexcept {
    const int32_t count = UsableWordCount();
    if (count != other.UsableWordCount()) {
        return false;
    }
    const auto same = [](uint32_t a, uint32_t b) { return ((a ^ b) & kWordMask) == 0; };
    LLaserPreviewImageItor it(*this);
    for (; it.IsValid(); it.Next()) {
        // Equal first words give equal lengths, so the other image's command fits as well.
        const uint32_t* a = it.Words();
        const uint32_t* b = other.words + it.Position();
        if (!same(a[0], b[0])) {
            return false;
        }
        int32_t compared = it.Length();
        if (it.Opcode() == Op(LLaserPreviewOpcode::ScanSetupTimed)) {
            compared = 3; // words 3 and 4 hold the time
        } else if (it.Opcode() == Op(LLaserPreviewOpcode::Time)) {
            compared = 1;
        }
        for (int32_t k = 1; k < compared; ++k) {
            if (!same(a[k], b[k])) {
                return false;
            }
        }
    }
    // A cut last command of an image from outside is no command: its words are compared as
    // they stand.
    for (int32_t k = it.Position(); k < count; ++k) {
        if (!same(words[k], other.words[k])) {
            return false;
        }
    }
    return true;
}
