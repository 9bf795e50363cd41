#pragma once

// The export form of a laser picture: one 8-byte record per point, and optionally one 4-byte HSV
// colour value per point. The same records go to the laser controller and into picture files;
// `LPic::MakePicRecords` makes them.
//
// Record, four 16-bit words, big-endian whenever stored or sent (`WritePicRecords`):
//
//     offset 0   status   uint16   bits below
//     offset 2   x        int16    coordinate x scale x 32767, truncated, clamped
//     offset 4   y        int16    the same for y
//     offset 6   z        int16    the same for z
//
// Status word:
//
//     bits 0-5    bits 0-5 of the point's palette index
//     bit 6       the point's blank flag
//     bit 7       set when the point's second flag is clear
//     bit 8       0
//     bits 9-12   the point's repeat count AND 15
//     bits 13-14  bits 6-7 of the palette index (higher bits are dropped; -1 goes out as 255)
//     bit 15      0
//
// Colour value, four bytes in this order: 0, hue 0..240, saturation 0..255, value 0..255
// (`RgbToHsv240` of the low 8 bits of the point's red, green and blue).
//
// In memory a record holds its words in the machine's byte order; only the writers produce the
// big-endian form. A picture exports at most kMaxPicRecords records.

#include "conversion/picture/LPicPoint.h"
#include "system/colours/LZdvXColor.h"

#include <cstdint>
#include <type_traits>

class LArchiveBase;

/// The most records one picture exports; points after them are not exported.
inline constexpr int32_t kMaxPicRecords = 32767;

/// The export record of one picture point.
struct PicRecord {
    static constexpr uint16_t kStatusIndexLowMask = 0x003F;
    static constexpr uint16_t kStatusBlank = 0x0040;
    /// Set when the point's second flag is clear.
    static constexpr uint16_t kStatusNotSecond = 0x0080;
    static constexpr int kStatusRepeatShift = 9;
    static constexpr uint16_t kStatusRepeatMask = 0x1E00;
    static constexpr int kStatusIndexHighShift = 13;
    static constexpr uint16_t kStatusIndexHighMask = 0x6000;
    /// The status of the one record of an empty picture: blank, second flag clear, index 0.
    static constexpr uint16_t kStatusEmpty = kStatusBlank | kStatusNotSecond;

    uint16_t status = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
};

static_assert(sizeof(PicRecord) == 8 && std::is_trivially_copyable_v<PicRecord>);

/// The HSV colour value of one picture point; `zero` is always 0.
struct PicColorValue {
    uint8_t zero = 0;
    uint8_t hue = 0;
    uint8_t saturation = 0;
    uint8_t value = 0;
};

static_assert(sizeof(PicColorValue) == 4 && std::is_trivially_copyable_v<PicColorValue>);

/// The status word of `point` (see the table above).
[[nodiscard]] uint16_t MakePicStatus(const LPicPoint& point) noexcept;

/// One exported coordinate: `coordinate` x `scale` x 32767, truncated toward zero and clamped to
/// -32768 .. 32767 in double before it is converted (a product beyond the range, infinite
/// included, gives the nearer end); a NaN or infinite coordinate, and a NaN product, give 0.
[[nodiscard]] int16_t ScalePicCoordinate(double coordinate, double scale) noexcept;

/// The record of `point`: its status and its coordinates scaled by `scale`.
[[nodiscard]] PicRecord MakePicRecord(const LPicPoint& point, double scale) noexcept;

/// The colour value of `color`, from the low 8 bits of its red, green and blue.
[[nodiscard]] PicColorValue MakePicColorValue(const LZdvXColor& color) noexcept;

/// The export scale of `n` points at `points`: starting from s = 1, for each point and each axis
/// x, y, z in turn, v = coordinate x s is multiplied by 0.1, and s with it, while v lies outside
/// -1.01 .. 1.01. So s is the largest power of 0.1 that brings every coordinate into that range.
/// NaN and infinite coordinates take no part (they export as 0), and the steps stop after
/// kMaxPicScaleSteps in all, more than the largest finite double needs.
[[nodiscard]] double PicExportScale(const LPicPoint* points, int32_t n) noexcept;

/// The bound of `PicExportScale`: 1.8e308, the largest double, needs 309 steps.
inline constexpr int32_t kMaxPicScaleSteps = 330;

/// Writes `n` records (none for n <= 0) to `archive` as big-endian words: status, x, y, z.
void WritePicRecords(LArchiveBase& archive, const PicRecord* records, int32_t n) noexcept;

/// Writes `n` colour values (none for n <= 0) to `archive`: for each the byte 0, then hue,
/// saturation and value.
void WritePicColorValues(LArchiveBase& archive, const PicColorValue* colors, int32_t n) noexcept;
