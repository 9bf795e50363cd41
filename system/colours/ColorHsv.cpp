#include "system/colours/ColorHsv.h"

#include "system/colours/ColorHsvInternal.h"

namespace {

// The controller's hue scale has 240 steps; its conversions work on doubled hues in six sectors
// of 80, so that one sector of the doubled hue is 80 * 255 = 20400 in the products below.
constexpr int32_t kHueSteps = 240;
constexpr int32_t kSectorWidth = 80;
constexpr int32_t kSectorScale = kSectorWidth * 255;

} // namespace

void RgbToHsvFloat(const LRgb& rgb, float& hue, float& saturation, float& value) noexcept {
    const float r = static_cast<float>(rgb.red) / 255.0f;
    const float g = static_cast<float>(rgb.green) / 255.0f;
    const float b = static_cast<float>(rgb.blue) / 255.0f;

    // The maximum is red's unless green is strictly greater, and blue's when blue is strictly
    // greater still; that choice picks the hue formula.
    enum class Channel { Red, Green, Blue };
    Channel top = Channel::Red;
    float max = r;
    if (g > max) {
        top = Channel::Green;
        max = g;
    }
    if (b > max) {
        top = Channel::Blue;
        max = b;
    }
    float min = r;
    if (g < min) {
        min = g;
    }
    if (b < min) {
        min = b;
    }

    value = max;
    hue = 0.0f;
    saturation = 0.0f;
    if (max == 0.0f) {
        return;
    }
    const float delta = max - min;
    saturation = delta / max;
    if (saturation == 0.0f) {
        return;
    }
    float h = 0.0f;
    switch (top) {
    case Channel::Red:
        h = (g - b) / delta;
        break;
    case Channel::Green:
        h = (b - r) / delta + 2.0f;
        break;
    case Channel::Blue:
        h = (r - g) / delta + 4.0f;
        break;
    }
    h *= 60.0f;
    while (h < 0.0f) {
        h += 360.0f;
    }
    while (h >= 360.0f) {
        h -= 360.0f;
    }
    hue = h;
}

void RgbToHsv240(const LRgb& rgb, int32_t& hue, int32_t& saturation, int32_t& value) noexcept {
    const int32_t r = rgb.red;
    const int32_t g = rgb.green;
    const int32_t b = rgb.blue;
    int32_t max = r > g ? r : g;
    if (b > max) {
        max = b;
    }
    int32_t min = r < g ? r : g;
    if (b < min) {
        min = b;
    }

    value = max;
    hue = 0;
    saturation = 0;
    const int32_t delta = max - min;
    if (max == 0 || delta < 1) {
        return;
    }
    saturation = delta * 255 / max;
    if (saturation == 0) {
        return;
    }
    // Red is tested first, then green, so ties go to red.
    int32_t h = 0;
    if (r == max) {
        h = (g - b) * kSectorWidth / (2 * delta);
    } else if (g == max) {
        h = (b - r) * kSectorWidth / (2 * delta) + kSectorWidth;
    } else {
        h = (r - g) * kSectorWidth / (2 * delta) + 2 * kSectorWidth;
    }
    if (h < 0) {
        h += kHueSteps;
    }
    if (h >= kHueSteps) {
        h -= kHueSteps;
    }
    hue = h;
}

void HsvToRgb240(int32_t hue, int32_t saturation, int32_t value, LRgb& rgb) noexcept {
    const int32_t s = ClampComponent(saturation);
    const int32_t v = ClampComponent(value);
    if (s == 0) {
        rgb.red = rgb.green = rgb.blue = static_cast<uint8_t>(v);
        return;
    }
    // A negative hue would give a negative sector; it counts as 0, like a hue past the scale.
    const int32_t h = (hue < 0 || hue >= kHueSteps) ? 0 : hue;
    const int32_t sector = 2 * h / kSectorWidth;
    const int32_t f = 2 * h - kSectorWidth * sector;
    const int32_t p = (255 - s) * v / 255;
    const int32_t q = (kSectorScale - s * f) * v / kSectorScale;
    const int32_t t = (kSectorScale - (kSectorWidth - f) * s) * v / kSectorScale;
    int32_t r = v;
    int32_t g = v;
    int32_t b = v;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default: // sector 5
        r = v, g = p, b = q;
        break;
    }
    rgb.red = static_cast<uint8_t>(r);
    rgb.green = static_cast<uint8_t>(g);
    rgb.blue = static_cast<uint8_t>(b);
}

void LHsv240::SetRGB(int32_t r, int32_t g, int32_t b) noexcept {
    int32_t h = 0;
    int32_t s = 0;
    int32_t v = 0;
    RgbToHsv240(MakeClampedRgb(r, g, b), h, s, v);
    hue = static_cast<uint8_t>(h);
    saturation = static_cast<uint8_t>(s);
    value = static_cast<uint8_t>(v);
}

int32_t LHsv240::PaletteIndex64() const noexcept {
    if (saturation == 0 || value == 0) {
        return 0;
    }
    return (hue * 48 / kHueSteps + 16) & 63;
}

int32_t PaletteIndexToHue(int32_t index) noexcept {
    if (index < 16) {
        return 0;
    }
    // Indices past the palette give hues past the scale, which `HsvToRgb240` reads as 0; the
    // product is taken wide so that no index overflows.
    const int64_t hue = 5 * static_cast<int64_t>(index) - 80;
    return hue > INT32_MAX ? INT32_MAX : static_cast<int32_t>(hue);
}

HsvDistanceKey MakeHsvDistanceKey(int32_t r, int32_t g, int32_t b) noexcept {
    const LRgb rgb = MakeClampedRgb(r, g, b);
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    RgbToHsvFloat(rgb, hue, saturation, value);
    return HsvDistanceKey{rgb.red,           rgb.green,   rgb.blue, static_cast<int32_t>(hue),
                          8.0f * saturation, 8.0f * value};
}

int32_t ColorDistanceHSV(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2,
                         int32_t b2) noexcept {
    return HsvDistance(MakeHsvDistanceKey(r1, g1, b1), MakeHsvDistanceKey(r2, g2, b2));
}
