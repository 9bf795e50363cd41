#pragma once

// What the palette searches need of one colour to compute `ColorDistanceHSV`, worked out once per
// colour. `ColorDistanceHSV` itself is built from these helpers, so a search over precomputed keys
// gives exactly its results.

#include "system/colours/ColorHsv.h"

#include <cstdint>
#include <cstdlib>

/// A component limited to 0 to 255.
[[nodiscard]] inline int32_t ClampComponent(int32_t c) noexcept {
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

/// The scratch record of a colour, each component clamped to 0 to 255.
[[nodiscard]] inline LRgb MakeClampedRgb(int32_t r, int32_t g, int32_t b) noexcept {
    LRgb rgb{};
    rgb.red = static_cast<uint8_t>(ClampComponent(r));
    rgb.green = static_cast<uint8_t>(ClampComponent(g));
    rgb.blue = static_cast<uint8_t>(ClampComponent(b));
    return rgb;
}

/// One colour prepared for the distance: components 0 to 255, the hue truncated to whole degrees
/// (0 to 359), and 8 times saturation and value in single precision.
struct HsvDistanceKey {
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t hue;
    float saturation8;
    float value8;
};

/// Prepares a colour; components outside 0 to 255 are clamped first.
[[nodiscard]] HsvDistanceKey MakeHsvDistanceKey(int32_t r, int32_t g, int32_t b) noexcept;

/// The squared RGB distance of two keys.
[[nodiscard]] inline int32_t RgbDistanceSq(const HsvDistanceKey& a,
                                           const HsvDistanceKey& b) noexcept {
    const int32_t dr = b.r - a.r;
    const int32_t dg = b.g - a.g;
    const int32_t db = b.b - a.b;
    return dr * dr + dg * dg + db * db;
}

/// The hue penalty of matching `matched` against `row`: 4 * truncate(dh^2 * (8 s) * (8 v)) with dh
/// the shorter way around the circle in whole degrees and s, v those of `matched`; never negative.
[[nodiscard]] inline int32_t HuePenalty(const HsvDistanceKey& matched,
                                        const HsvDistanceKey& row) noexcept {
    int32_t dh = std::abs(matched.hue - row.hue);
    if (360 - dh < dh) {
        dh = 360 - dh;
    }
    // Left to right in single precision: (dh^2 * 8s) * 8v. At most 180^2 * 64, so it fits.
    const float penalty = static_cast<float>(dh * dh) * matched.saturation8 * matched.value8;
    return 4 * static_cast<int32_t>(penalty);
}

/// `ColorDistanceHSV` of two prepared colours.
[[nodiscard]] inline int32_t HsvDistance(const HsvDistanceKey& matched,
                                         const HsvDistanceKey& row) noexcept {
    return RgbDistanceSq(matched, row) + HuePenalty(matched, row);
}
