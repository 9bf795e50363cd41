#pragma once

// The colours of the picture and pass tests: red, green and blue with the palette indices 1 to 3,
// and white with none.

#include "system/colours/LZdvXColor.h"
#include "tests/conversion/picture/PicTesting.h"

inline const LZdvXColor kRed = Rgb(255, 0, 0, 1);
inline const LZdvXColor kGreen = Rgb(0, 255, 0, 2);
inline const LZdvXColor kBlue = Rgb(0, 0, 255, 3);
inline const LZdvXColor kWhite = Rgb(255, 255, 255);
