#pragma once

// The colour of a laser point: red, green and blue with the index of the colour in the laser
// controller's palette.
//
// Invariants:
// - Four 32-bit integers in this order: red, green, blue, palette index; copied as a whole and
//   moved bitwise in arrays.
// - Every operation that sets components leaves them in 0 to 255. Operations that convert or look
//   up components clamp them to 0 to 255 first, so a record filled by hand with other values
//   never reads outside a table.
// - The palette index names a row of one of the palettes (`ColorPalettes.h`); a negative index
//   goes with black.
// - A default-constructed colour, and every new slot of an array of colours, is white with index 0.
// - A colour has no lock; it belongs to the picture or object that holds it.

#include <cstdint>
#include <type_traits>

struct LZdvXColor {
    int32_t r = 255;
    int32_t g = 255;
    int32_t b = 255;
    int32_t paletteIndex = 0;

    /// Sets the components, each clamped to 0 to 255, and index 0.
    void SetRGB(int32_t red, int32_t green, int32_t blue) noexcept;

    /// Sets the components from fractions: each limited to [0, 1], multiplied by 256, truncated
    /// and capped at 255 (so 0.5 gives 128 and 1 gives 255); a NaN gives 0. Index 0.
    void SetRGBFloat(float red, float green, float blue) noexcept;

    /// Sets colour and index from the 64-colour palette: a negative index is kept and gives black;
    /// 0 to 63 gives that row; a larger index gives white with index 0.
    void SetPaletteIndex64(int32_t index) noexcept;

    /// Sets colour and index from the 65-row palette: -1 is kept and gives black; any other
    /// negative index counts as 0; 0 to 63 gives that row; a larger index gives white with index 0.
    void SetPaletteIndex65(int32_t index) noexcept;

    /// True when red, green and blue are all at most `threshold`.
    [[nodiscard]] bool IsBlack(int32_t threshold) const noexcept;

    /// Makes a colour that `IsBlack` accepts white; the index does not change.
    void MapBlackToWhite(int32_t threshold) noexcept;

    /// Sets the index of the 64-colour palette by hue: the base colour (0 to 15) nearest to the
    /// colour's hue at full value, or 0 for greys and black. With `mixBySaturation` the hue is
    /// taken at full saturation. With `setColor` the colour becomes that palette row, then is
    /// mixed towards white by the saturation (with `mixBySaturation`) and scaled by the value
    /// (with `scaleByValue`); the index stays.
    void MapToPalette64(bool setColor, bool scaleByValue, bool mixBySaturation) noexcept;

    /// As `MapToPalette64`, with the 65-row palette; greys and black get index 56 (white).
    void MapToPalette65(bool setColor, bool scaleByValue, bool mixBySaturation) noexcept;

    /// Sets the index straight from the hue (`LHsv240::PaletteIndex64`); with `setColor` the hue
    /// is quantised to that index's hue, keeping saturation and value.
    void MapHueToPalette(bool setColor) noexcept;

    /// Sets the index to `NearestPaletteIndex16` of the colour; with `setColor` the components
    /// become that row of the 64-colour palette.
    void SetNearestPalette16(bool hueOnly, bool setColor) noexcept;

    /// Sets the index to `NearestPaletteIndex256` of the colour; with `setColor` the components
    /// become that row of the 256-colour palette.
    void SetNearestPalette256(bool setColor) noexcept;

    /// Sets the index to `NearestPaletteIndex65` of the colour; with `setColor` the components
    /// become the 65-row palette's row of that index.
    void SetNearestPalette65(bool setColor) noexcept;

    /// Splits for red/cyan stereo: with m the largest component the colour becomes m, 0, 0 on the
    /// red side, else 0, m, m. The index does not change.
    void ToAnaglyph(bool redSide) noexcept;

    /// The squared RGB distance, ignoring the index (saturated at INT32_MAX for components far
    /// outside 0 to 255).
    [[nodiscard]] int32_t DistanceSq(const LZdvXColor& other) const noexcept;

    /// True when `DistanceSq` is at most `limit` (a tolerance squared).
    [[nodiscard]] bool IsNear(const LZdvXColor& other, int32_t limit) const noexcept;

    /// The component-wise maximum: this colour with its index when it equals this colour, else the
    /// other with its index when it equals the other, else the maximum with index 0.
    [[nodiscard]] LZdvXColor Max(const LZdvXColor& other) const noexcept;

    /// The colour at `t` from this colour to the other: t <= 0 gives this colour and t >= 1 or a
    /// NaN the other, each with its index; otherwise each component a (1 - t) + b t rounded and
    /// clamped to 0 to 255, with index 0.
    [[nodiscard]] LZdvXColor Lerp(const LZdvXColor& other, float t) const noexcept;

    /// The colour as a 32-bit value 0x00BBGGRR: its own components, or with `usePalette` the
    /// 64-colour palette's colour for its index (black for a negative index, white for an index
    /// the palette does not hold).
    [[nodiscard]] uint32_t ToColorRef(bool usePalette) const noexcept;

    /// r | g << 8 | b << 16, each component taken as its low 8 bits.
    [[nodiscard]] uint32_t PackRgb() const noexcept;
};

static_assert(sizeof(LZdvXColor) == 16);
static_assert(std::is_trivially_copyable_v<LZdvXColor>);
static_assert(!std::is_trivially_default_constructible_v<LZdvXColor>,
              "new array slots must run the constructor that makes them white");

/// Mixes three colours: each component w1 a + w2 b + w3 c rounded and clamped to 0 to 255 (a NaN
/// gives 0); index 0.
[[nodiscard]] LZdvXColor BlendColors3(const LZdvXColor& a, const LZdvXColor& b, const LZdvXColor& c,
                                      float w1, float w2, float w3) noexcept;
