/*
 * Converts picture points to the packed records and HSV colour values of the export form and
 * writes both to an archive. LPic::MakePicRecords drives the conversion: it first finds one scale
 * for the whole picture, then converts each point with that scale, so the proportions between
 * points are kept. The two write functions run later on the finished arrays and do no scaling of
 * their own.
 */
#include "conversion/picture/PicRecord.h"

#include "conversion/picture/LPic.h"
#include "system/archive/LArchiveBase.h"
#include "system/base/XAString.h"
#include "system/colours/ColorHsv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Coordinates within this bound export at the scale they have.
constexpr double kExportBound = 1.01;
// The full scale of an exported coordinate, and the range of its 16-bit word.
constexpr double kExportFullScale = 32767.0;
constexpr double kExportMin = -32768.0;
constexpr double kExportMax = 32767.0;

} // namespace

// For example, palette index 200 (0xC8) with repeat 3 and both flags clear gives 0x0008 from the
// low index bits, 0x0080 for the clear second flag, 0x0600 for the repeat and 0x6000 for the high
// index bits, together 0x6688.
uint16_t MakePicStatus(const LPicPoint& point) noexcept {
    // Only the low 8 bits of the index are exported, so -1 goes out as 255.
    const auto index = static_cast<uint32_t>(point.color.paletteIndex) & 0xFFu;
    uint32_t status = index & PicRecord::kStatusIndexLowMask;
    if (point.blank) {
        status |= PicRecord::kStatusBlank;
    }
    if (!point.secondFlag) {
        status |= PicRecord::kStatusNotSecond;
    }
    // The mask keeps a large repeat out of the index bits above it: 17 is exported as 1.
    status |= (static_cast<uint32_t>(point.repeat) << PicRecord::kStatusRepeatShift) &
              PicRecord::kStatusRepeatMask;
    // The index was cut to 8 bits above, so this shift leaves 0 to 3 and needs no mask.
    status |= (index >> 6) << PicRecord::kStatusIndexHighShift;
    return static_cast<uint16_t>(status);
}

// With scale 1, 0.5 gives 16383.5 and so 16383, -0.5 gives -16383, and 1.005 is clamped to 32767.
int16_t ScalePicCoordinate(double coordinate, double scale) noexcept {
    const double v = coordinate * scale * kExportFullScale;
    // The NaN test on the product catches a finite coordinate meeting an unusable scale, such as 0
    // times infinity; std::clamp would let a NaN through to the integer conversion.
    if (!std::isfinite(coordinate) || std::isnan(v)) {
        return 0;
    }
    // Clamped while still a double: converting a value outside the range is undefined. The
    // conversion to an integer truncates toward zero.
    return static_cast<int16_t>(static_cast<int32_t>(std::clamp(v, kExportMin, kExportMax)));
}

PicRecord MakePicRecord(const LPicPoint& point, double scale) noexcept {
    PicRecord record;
    record.status = MakePicStatus(point);
    record.x = ScalePicCoordinate(point.x, scale);
    record.y = ScalePicCoordinate(point.y, scale);
    record.z = ScalePicCoordinate(point.z, scale);
    return record;
}

PicColorValue MakePicColorValue(const LZdvXColor& color) noexcept {
    LRgb rgb{};
    // The casts keep the low 8 bits, so 256 counts as 0 and -1 as 255.
    rgb.red = static_cast<uint8_t>(color.r);
    rgb.green = static_cast<uint8_t>(color.g);
    rgb.blue = static_cast<uint8_t>(color.b);
    int32_t hue = 0;
    int32_t saturation = 0;
    int32_t value = 0;
    RgbToHsv240(rgb, hue, saturation, value);
    PicColorValue result;
    result.hue = static_cast<uint8_t>(hue);
    result.saturation = static_cast<uint8_t>(saturation);
    result.value = static_cast<uint8_t>(value);
    return result;
}

// The scale only ever shrinks, so coordinates already passed stay in range and one pass is enough.
// A coordinate of 25 takes two steps, to 0.25, and leaves s at about 0.01.
double PicExportScale(const LPicPoint* points, int32_t n) noexcept {
    double s = 1.0;
    int32_t steps = 0;
    for (int32_t i = 0; i < n; ++i) {
        for (const double coordinate : {points[i].x, points[i].y, points[i].z}) {
            // An infinite coordinate would never come into range, and a NaN never compares.
            if (!std::isfinite(coordinate)) {
                continue;
            }
            double v = coordinate * s;
            // The bound lies a little above 1 so that a slight overshoot is clamped later instead
            // of shrinking the whole picture tenfold. The step count is shared by all coordinates.
            while ((v > kExportBound || v < -kExportBound) && steps < kMaxPicScaleSteps) {
                v *= 0.1;
                s *= 0.1;
                ++steps;
            }
        }
    }
    return s;
}

void WritePicRecords(LArchiveBase& archive, const PicRecord* records, int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i) {
        archive.WriteU16(records[i].status);
        // The cast keeps the bit pattern of a negative coordinate: -1 is written as 0xFFFF.
        archive.WriteU16(static_cast<uint16_t>(records[i].x));
        archive.WriteU16(static_cast<uint16_t>(records[i].y));
        archive.WriteU16(static_cast<uint16_t>(records[i].z));
    }
}

void WritePicColorValues(LArchiveBase& archive, const PicColorValue* colors, int32_t n) noexcept {
    for (int32_t i = 0; i < n; ++i) {
        archive.WriteU8(0);
        archive.WriteU8(colors[i].hue);
        archive.WriteU8(colors[i].saturation);
        archive.WriteU8(colors[i].value);
    }
}

int32_t LPic::MakePicRecords(CError& r_error, XRef<PicRecord>& r_records,
                             XRef<PicColorValue>* r_colors) const noexcept {
    // Points past the limit are left out here, so they do not influence the scale either.
    const int32_t n = std::min(m_count, kMaxPicRecords);
    const double scale = PicExportScale(m_data, n);
    // The exact comparison works because s is still the literal 1.0 when no step was taken. The
    // message is a notice; the conversion goes on.
    if (scale != 1.0) {
        r_error.SetMessage(
            XAString<char>::Format("Image scaled down by %^u.\n", 1.0 / scale).CStr(), 0);
    }

    const int32_t records = std::max(n, 1);
    PicRecord* out = r_records.NewArray(records);
    PicColorValue* colors = nullptr;
    if (r_colors != nullptr) {
        colors = r_colors->NewArray(records);
    }
    // If either array is missing both are released, so the caller gets the full set or nothing.
    if (out == nullptr || (r_colors != nullptr && colors == nullptr)) {
        r_records.Reset();
        if (r_colors != nullptr) {
            r_colors->Reset();
        }
        r_error.SetOutOfMemory();
        return 0;
    }

    if (n == 0) {
        // New records and colour values are all zeros: the record lies at the origin.
        out[0].status = PicRecord::kStatusEmpty;
        // Returning 1 for an empty picture keeps 0 free as the sign of failure.
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        out[i] = MakePicRecord(m_data[i], scale);
    }
    if (colors != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            colors[i] = MakePicColorValue(m_data[i].color);
        }
    }
    return n;
}
