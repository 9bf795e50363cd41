#include "system/colours/LZdvXColor.h"

#include "system/colours/ColorCubes.h"
#include "system/colours/ColorHsv.h"
#include "system/colours/ColorHsvInternal.h"
#include "system/colours/ColorPalettes.h"

#include <array>

namespace {

// The component for a mixed value: truncated towards zero and clamped to 0 to 255. A NaN gives 0;
// the value is clamped before it is converted, so no value is out of the integer's range.
int32_t TruncateToComponent(double x) noexcept {
    if (!(x > 0.0)) {
        return 0;
    }
    if (x >= 255.0) {
        return 255;
    }
    return static_cast<int32_t>(x);
}

// A fraction [0, 1] as a component: times 256, truncated, capped at 255. A NaN gives 0.
int32_t FractionToComponent(float x) noexcept {
    if (!(x > 0.0f)) {
        return 0;
    }
    if (x >= 1.0f) {
        return 255;
    }
    // Below 1 the product is below 256.
    const int32_t c = static_cast<int32_t>(x * 256.0f);
    return c < 255 ? c : 255;
}

void SetFromRow(LZdvXColor& color, const LPaletteRow& row) noexcept {
    color.r = row.r;
    color.g = row.g;
    color.b = row.b;
}

void SetFromRgb(LZdvXColor& color, const LRgb& rgb) noexcept {
    color.r = rgb.red;
    color.g = rgb.green;
    color.b = rgb.blue;
}

// The row of a palette index that a lookup or the record produced; an index outside the first
// `rows` rows takes row 0, so no index can read outside the table. (The 65-row palette's last row
// carries index 56, not its position, so only its first 64 rows are rows by index.)
template <size_t N>
const LPaletteRow& RowOfIndex(const std::array<LPaletteRow, N>& palette, int32_t index,
                              int32_t rows = static_cast<int32_t>(N)) noexcept {
    return palette[index >= 0 && index < rows ? static_cast<size_t>(index) : 0];
}

enum class HuePalette { Laser64, Rows65 };

// The hue mapping behind `MapToPalette64` and `MapToPalette65`.
void MapToPalette(LZdvXColor& color, HuePalette palette, bool setColor, bool scaleByValue,
                  bool mixBySaturation) noexcept {
    int32_t h = 0;
    int32_t s = 0;
    int32_t v = 0;
    RgbToHsv240(MakeClampedRgb(color.r, color.g, color.b), h, s, v);

    // Greys and black have no hue: they take the palette's white.
    if (s < 1 || v < 1) {
        color.paletteIndex = palette == HuePalette::Laser64 ? 0 : kPalette65White;
    } else {
        LRgb bright{};
        HsvToRgb240(h, mixBySaturation ? 255 : s, 255, bright);
        color.paletteIndex =
            palette == HuePalette::Laser64
                ? NearestPaletteIndex16(bright.red, bright.green, bright.blue, true)
                : NearestPaletteIndex65(bright.red, bright.green, bright.blue);
    }
    if (!setColor) {
        return;
    }
    SetFromRow(color, palette == HuePalette::Laser64
                          ? RowOfIndex(kPalette64, color.paletteIndex)
                          : RowOfIndex(kPalette65, color.paletteIndex, kPalette65Rows - 1));
    // The palette colour is fully saturated and fully bright; the colour's own saturation and
    // value are put back, in that order.
    if (mixBySaturation && s < 255) {
        color.r = (color.r * s + (255 - s) * 255) / 256;
        color.g = (color.g * s + (255 - s) * 255) / 256;
        color.b = (color.b * s + (255 - s) * 255) / 256;
    }
    if (scaleByValue && v < 255) {
        color.r = color.r * v / 256;
        color.g = color.g * v / 256;
        color.b = color.b * v / 256;
    }
}

} // namespace

void LZdvXColor::SetRGB(int32_t red, int32_t green, int32_t blue) noexcept {
    r = ClampComponent(red);
    g = ClampComponent(green);
    b = ClampComponent(blue);
    paletteIndex = 0;
}

void LZdvXColor::SetRGBFloat(float red, float green, float blue) noexcept {
    r = FractionToComponent(red);
    g = FractionToComponent(green);
    b = FractionToComponent(blue);
    paletteIndex = 0;
}

void LZdvXColor::SetPaletteIndex64(int32_t index) noexcept {
    if (index < 0) {
        r = g = b = 0;
        paletteIndex = index;
    } else if (index < kPalette64Rows) {
        SetFromRow(*this, kPalette64[static_cast<size_t>(index)]);
        paletteIndex = index;
    } else {
        r = g = b = 255;
        paletteIndex = 0;
    }
}

void LZdvXColor::SetPaletteIndex65(int32_t index) noexcept {
    if (index == -1) {
        r = g = b = 0;
        paletteIndex = -1;
        return;
    }
    if (index < 0) {
        index = 0;
    }
    // Row 64 (black) is reached only through the lookups, never by index.
    if (index < kPalette65Rows - 1) {
        SetFromRow(*this, kPalette65[static_cast<size_t>(index)]);
        paletteIndex = index;
    } else {
        r = g = b = 255;
        paletteIndex = 0;
    }
}

bool LZdvXColor::IsBlack(int32_t threshold) const noexcept {
    return r <= threshold && g <= threshold && b <= threshold;
}

void LZdvXColor::MapBlackToWhite(int32_t threshold) noexcept {
    if (IsBlack(threshold)) {
        r = g = b = 255;
    }
}

void LZdvXColor::MapToPalette64(bool setColor, bool scaleByValue, bool mixBySaturation) noexcept {
    MapToPalette(*this, HuePalette::Laser64, setColor, scaleByValue, mixBySaturation);
}

void LZdvXColor::MapToPalette65(bool setColor, bool scaleByValue, bool mixBySaturation) noexcept {
    MapToPalette(*this, HuePalette::Rows65, setColor, scaleByValue, mixBySaturation);
}

void LZdvXColor::MapHueToPalette(bool setColor) noexcept {
    LHsv240 hsv{};
    hsv.SetRGB(r, g, b);
    paletteIndex = hsv.PaletteIndex64();
    if (setColor) {
        LRgb rgb{};
        HsvToRgb240(PaletteIndexToHue(paletteIndex), hsv.saturation, hsv.value, rgb);
        SetFromRgb(*this, rgb);
    }
}

void LZdvXColor::SetNearestPalette16(bool hueOnly, bool setColor) noexcept {
    paletteIndex = NearestPaletteIndex16(r, g, b, hueOnly);
    if (setColor) {
        SetFromRow(*this, RowOfIndex(kPalette64, paletteIndex));
    }
}

void LZdvXColor::SetNearestPalette256(bool setColor) noexcept {
    paletteIndex = NearestPaletteIndex256(r, g, b);
    if (setColor) {
        SetFromRow(*this, RowOfIndex(kPalette256, paletteIndex));
    }
}

void LZdvXColor::SetNearestPalette65(bool setColor) noexcept {
    paletteIndex = NearestPaletteIndex65(r, g, b);
    if (setColor) {
        SetFromRow(*this, RowOfIndex(kPalette65, paletteIndex, kPalette65Rows - 1));
    }
}

void LZdvXColor::ToAnaglyph(bool redSide) noexcept {
    int32_t m = r > g ? r : g;
    if (b > m) {
        m = b;
    }
    if (redSide) {
        r = m;
        g = b = 0;
    } else {
        r = 0;
        g = b = m;
    }
}

int32_t LZdvXColor::DistanceSq(const LZdvXColor& other) const noexcept {
    // In double: components filled by hand can be far outside 0 to 255, and their squares overflow
    // any integer. A sum that fits 32 bits is exact, since each of its squares fits as well.
    const double dr = static_cast<double>(r) - other.r;
    const double dg = static_cast<double>(g) - other.g;
    const double db = static_cast<double>(b) - other.b;
    const double sum = dr * dr + dg * dg + db * db;
    return sum >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(sum);
}

bool LZdvXColor::IsNear(const LZdvXColor& other, int32_t limit) const noexcept {
    return DistanceSq(other) <= limit;
}

LZdvXColor LZdvXColor::Max(const LZdvXColor& other) const noexcept {
    const int32_t mr = r > other.r ? r : other.r;
    const int32_t mg = g > other.g ? g : other.g;
    const int32_t mb = b > other.b ? b : other.b;
    if (mr == r && mg == g && mb == b) {
        return *this;
    }
    if (mr == other.r && mg == other.g && mb == other.b) {
        return other;
    }
    return LZdvXColor{mr, mg, mb, 0};
}

LZdvXColor LZdvXColor::Lerp(const LZdvXColor& other, float t) const noexcept {
    if (t <= 0.0f) {
        return *this;
    }
    if (!(t < 1.0f)) {
        return other;
    }
    // 1 - t is rounded to single precision; the rest runs in double, where the products of a
    // component and a float are exact.
    const double u = static_cast<double>(1.0f - t);
    const double w = static_cast<double>(t);
    return LZdvXColor{TruncateToComponent(r * u + other.r * w + 0.5),
                      TruncateToComponent(g * u + other.g * w + 0.5),
                      TruncateToComponent(b * u + other.b * w + 0.5), 0};
}

uint32_t LZdvXColor::ToColorRef(bool usePalette) const noexcept {
    if (!usePalette) {
        return PackRgb();
    }
    LZdvXColor palette;
    palette.SetPaletteIndex64(paletteIndex);
    return palette.PackRgb();
}

uint32_t LZdvXColor::PackRgb() const noexcept {
    return (static_cast<uint32_t>(r) & 0xFFu) | (static_cast<uint32_t>(g) & 0xFFu) << 8 |
           (static_cast<uint32_t>(b) & 0xFFu) << 16;
}

LZdvXColor BlendColors3(const LZdvXColor& a, const LZdvXColor& b, const LZdvXColor& c, float w1,
                        float w2, float w3) noexcept {
    const double x = w1;
    const double y = w2;
    const double z = w3;
    return LZdvXColor{TruncateToComponent(x * a.r + y * b.r + z * c.r + 0.5),
                      TruncateToComponent(x * a.g + y * b.g + z * c.g + 0.5),
                      TruncateToComponent(x * a.b + y * b.b + z * c.b + 0.5), 0};
}
