#pragma once

// Nearest-colour lookups through cubes of precomputed palette indices.
//
// A cube is a byte array of palette indices indexed red-major (red, then green, then blue):
// - the two 16-cubes of the 64-colour palette (one per value of the hue-only flag) have
//   16 x 16 x 16 cells; cell (i, j, k) stands for the colour 17i, 17j, 17k, and a component c
//   selects cell min(15, (c + 8) / 16);
// - the cubes of the 256-colour and the 65-row palette have 32 x 32 x 32 cells; cell (i, j, k)
//   stands for (33i) / 4, (33j) / 4, (33k) / 4, and a component c selects min(31, (c + 4) / 8).
// Each cell holds the result of a palette search for the colour it stands for, scanning the rows
// in order with `ColorDistanceHSV` and keeping the first row with the smallest distance.
//
// The global cubes are built on first use, by whichever thread asks first, and published through
// their `LColorCubeSlot`; every later lookup is one lock-free table read.

#include "system/base/XRef.h"
#include "system/colours/LColorCubeSlot.h"

#include <cstdint>

/// The four cubes.
enum class ColorCubeKind : int32_t {
    /// 64-colour palette, nearest base colour at the nearest brightness level.
    Nearest16,
    /// 64-colour palette, nearest base colour only (an index 0 to 15).
    Nearest16HueOnly,
    /// 256-colour palette.
    Nearest256,
    /// 65-row palette, with near-greys going to white (index 56).
    Nearest65,
};

/// Builds a new cube of the given kind without publishing it. Returns a null holder when memory
/// is short.
[[nodiscard]] XRef<uint8_t> BuildColorCube(ColorCubeKind kind) noexcept;

/// The palette index that the cube of `kind` in `slot` holds for the colour; builds the cube and
/// installs it in the slot when the slot is empty. Components outside 0 to 255 are clamped.
/// Returns 0, and leaves the slot empty so that a later call tries again, when memory is short.
[[nodiscard]] int32_t LookUpColorCube(ColorCubeKind kind, LColorCubeSlot& slot, int32_t r,
                                      int32_t g, int32_t b) noexcept;

/// Row of the 64-colour palette nearest to the colour: with `hueOnly` the base colour (0 to 15)
/// whose hue is nearest at full brightness; otherwise that base colour at the brightness level
/// nearest to the colour (the brighter level on a tie). Black gives 0 with `hueOnly`, 48 without.
/// 0 when memory is short.
[[nodiscard]] int32_t NearestPaletteIndex16(int32_t r, int32_t g, int32_t b, bool hueOnly) noexcept;

/// Row of the 256-colour palette nearest to the colour; 0 when memory is short.
[[nodiscard]] int32_t NearestPaletteIndex256(int32_t r, int32_t g, int32_t b) noexcept;

/// Palette index of the 65-row palette's row nearest to the colour; near-greys and colours nearest
/// to black give 56 (white). 0 when memory is short.
[[nodiscard]] int32_t NearestPaletteIndex65(int32_t r, int32_t g, int32_t b) noexcept;
