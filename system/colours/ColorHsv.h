#pragma once

// HSV conversions of the colour code and the colour distance that every palette search uses.
//
// Two hue scales are in use: degrees as floats (0 to below 360) for the distance, and the
// controller's integer scale of 0 to 239 (red 0, green 80, blue 160) for palette indices by hue.
// `LRgb` and `LHsv240` are the four-byte scratch records these conversions read and write.

#include <cstdint>

/// A colour as three bytes behind a first byte that the conversions neither read nor write.
struct LRgb {
    uint8_t unused;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

/// A colour as hue 0 to 239, saturation 0 to 255 and value 0 to 255, behind a first byte that the
/// conversions neither read nor write.
struct LHsv240 {
    uint8_t unused;
    uint8_t hue;
    uint8_t saturation;
    uint8_t value;

    /// Stores `RgbToHsv240` of the colour; components outside 0 to 255 are clamped first.
    void SetRGB(int32_t r, int32_t g, int32_t b) noexcept;

    /// The hue's index in 48 steps of 5 on the laser palette's hue scale:
    /// (hue * 48 / 240 + 16) & 63, that is 16 + hue / 5; 0 when saturation or value is 0.
    [[nodiscard]] int32_t PaletteIndex64() const noexcept;
};

/// Converts to hue in degrees [0, 360), saturation and value in [0, 1], all in single precision.
/// Black and greys have saturation 0 and hue 0.
void RgbToHsvFloat(const LRgb& rgb, float& hue, float& saturation, float& value) noexcept;

/// Converts to hue 0 to 239, saturation and value 0 to 255 with truncating integer divisions.
/// Black and greys have saturation 0 and hue 0.
void RgbToHsv240(const LRgb& rgb, int32_t& hue, int32_t& saturation, int32_t& value) noexcept;

/// Converts hue 0 to 239, saturation and value 0 to 255 back to red, green and blue. A hue of 240
/// or more, or a negative hue, counts as 0; saturation and value are clamped to 0 to 255; a
/// saturation of 0 gives the grey value, value, value.
void HsvToRgb240(int32_t hue, int32_t saturation, int32_t value, LRgb& rgb) noexcept;

/// The distance of the palette searches: the squared RGB distance plus a penalty for the hue
/// difference, weighted by the saturation and value of the first colour. Not symmetric: the colour
/// being matched comes first, so a grey or black one is compared by RGB alone. Components outside
/// 0 to 255 are clamped first.
[[nodiscard]] int32_t ColorDistanceHSV(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                                       int32_t b2) noexcept;

/// The hue 0 to 239 of a palette index by hue (the inverse of `LHsv240::PaletteIndex64`):
/// 0 for indices below 16, else 5 * index - 80.
[[nodiscard]] int32_t PaletteIndexToHue(int32_t index) noexcept;
