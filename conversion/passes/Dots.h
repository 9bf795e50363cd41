#pragma once

// Dots (`LPic::ToDot`, declared in LPic.h): strokes so small that the laser would draw them as a
// point become dots, and dots are deleted again by the delete rules.
//
// A dot is two points at one position, the first lit and the second blank, both with repeat count
// 1 and the mark (`softBlankOffMark`) set; the second mark (`softBlankOnMark`) is set on a dot
// that a stroke's noise-filter level made, and such dots are always deleted.
//
// The noise-filter level of a stroke is the largest level (bits 12 to 15 of the attribute word)
// among its points. Level c from 1 to 15 makes a stroke a dot when `o_to_dot_size` times the
// factor of c reaches the stroke's extent:
//
//     level   1    2     3    4     5    6    7    8    9    10   11   12    13    14    15
//     factor  0.1  0.25  0.5  0.75  1.0  1.5  2.0  3.0  4.0  5.0  7.0  10.0  15.0  20.0  40.0

#include <cstdint>

/// The factor of noise-filter level `level`; 0 for level 0 (no filter) and for a level outside
/// 0 .. 15.
[[nodiscard]] double NoiseFilterFactor(int32_t level) noexcept;
