#pragma once

// A picture as text, one line per point with every field of the point record, numbers in fixed
// precision: the form golden and regression files of pictures are kept and compared in.
//
//     # index x y z | r g b palette | repeat blank second | group pass reserved flags
//       | camera x y z | attributes soft-off soft-on | link1 link2 link3 | scratch1 scratch2
//     0 -0.250000 0.353553 0.000000 | 255 255 255 0 | 0 0 0 | 1 0 0 0x00000f01 | ...
//
// Doubles are written with six decimals ("%.6f"), flag words in hexadecimal, the rest in
// decimal. The first line is the heading above; an empty picture is that line alone.

#include "conversion/picture/LPic.h"

#include <string>

/// The text form of `picture` (see the file comment).
[[nodiscard]] std::string DumpPicture(const LPic& picture);

/// The text line of one point (without the line end), as DumpPicture writes point `index`.
[[nodiscard]] std::string DumpPicPoint(const LPicPoint& point, int32_t index);
