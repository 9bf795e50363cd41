#pragma once

// The three built-in palettes of the laser colours.
//
// A palette is a table of rows; a row carries the palette index it stands for and its colour.
// In every table the row's index equals its position, except the last row of the 65-row palette
// (black, which carries index 56, the index of white). The tables are constant data, read without
// locks from any thread.
//
// - `kPalette64`: the laser palette, 16 base colours (white, three pastels, twelve hues) in four
//   brightness levels 255, 191, 127 and 63; row 16 * level + base colour.
// - `kPalette256`: black, white, the six corner colours, three hue rings of 66 rows (light, full,
//   dark), the corner colours lightened and darkened, one extra light red and a 25-step grey ramp.
// - `kPalette65`: a hue ring from red through yellow, green, blue and magenta to white, a few
//   light reds, and black.

#include <array>
#include <cstdint>

/// One palette row: the palette index it stands for and its colour, each component 0 to 255.
struct LPaletteRow {
    int32_t index;
    int32_t r;
    int32_t g;
    int32_t b;
};

inline constexpr int32_t kPalette64Rows = 64;
inline constexpr int32_t kPalette256Rows = 256;
inline constexpr int32_t kPalette65Rows = 65;

/// The 65-row palette's index of white, which greys and black map to.
inline constexpr int32_t kPalette65White = 56;

/// The 64-colour laser palette: base colour c at brightness level l is row 16 * l + c.
extern const std::array<LPaletteRow, kPalette64Rows> kPalette64;

/// The 256-colour palette.
extern const std::array<LPaletteRow, kPalette256Rows> kPalette256;

/// The 65-row palette; rows 0 to 63 carry their position as index, row 64 (black) carries 56.
extern const std::array<LPaletteRow, kPalette65Rows> kPalette65;
